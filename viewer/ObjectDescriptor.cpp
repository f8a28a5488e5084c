// Object descriptors: life cycle, counts and sizes, record and sector reads,
// and the mappings between records, object sectors and disk sectors. Sector
// ranges are handled here; streams go to their context.
#include "viewer/ObjectDescriptor.h"

#include <algorithm>
#include <cstring>

#include "disk/PhysicalDisk.h"

namespace {

// Every operation on a descriptor is split by its kind: a sector range is answered here with
// arithmetic and disk reads, a stream by the context this returns. The context is null for another
// kind, and also for a stream whose opener has not stored one yet; the counts and sizes are then 0
// and a record read gives StatusReadError. Positions pass through NormalisePosition before a range
// is checked against its bounds, and are then shifted by FirstSector to reach the disk.
StreamContext* StreamOf(const ObjectDescriptor& d) {
  return d.Kind == ObjectKind::Stream ? d.Stream : nullptr;
}

bool IsRange(const ObjectDescriptor& d) { return d.Kind == ObjectKind::SectorRange; }

uint32_t SectorSizeOf(const PhysicalDisk* disk) { return disk ? disk->SectorSize : 0; }

constexpr ObjectPosition NoSector{-1, 0};

// ReadDiskBytes moves at most 65535 bytes per call.
constexpr uint32_t ReadPiece = 32768;

}  // namespace

ObjectPosition NormalisePosition(int64_t sector, int64_t offset, uint32_t sectorSize) {
  if (sectorSize == 0) return NoSector;
  int64_t s = sector + offset / sectorSize;
  int64_t o = offset % sectorSize;
  // Division truncates toward zero, so a negative remainder borrows one sector. Sector 5, offset
  // -10 with 512-byte sectors gives 5 and -10 first, then sector 4, offset 502.
  if (o < 0) {
    o += sectorSize;
    --s;
  }
  if (s < INT32_MIN || s > INT32_MAX) return NoSector;
  return ObjectPosition{int32_t(s), int32_t(o)};
}

void InitDescriptor(ObjectDescriptor& d, VolumeLocator* volume, PhysicalDisk* disk, ObjectKind kind) {
  // Overwrites the pointers without freeing them, so d must own nothing on entry.
  d = ObjectDescriptor{};
  d.CursorItem = -1;
  d.Kind = kind;
  d.Disk = disk;
  if (kind == ObjectKind::SectorRange) {
    d.Range.RangeDisk = disk;
    d.Range.RangeVolume = volume;
    d.Range.SectorCount = 1;
  }
  d.Capacity = SectorSizeOf(disk);
  d.RecordBuffer = static_cast<uint8_t*>(MemAlloc(int32_t(d.Capacity)));
  d.RecordLength = d.Capacity;
}

void FreeDescriptor(ObjectDescriptor& d) {
  delete d.Stream;  // a descriptor of another kind never holds one
  if (d.RecordBuffer) MemFree(d.RecordBuffer);
  // Clearing the pointers makes a second call harmless.
  d = ObjectDescriptor{};
}

bool CopyDescriptor(ObjectDescriptor& dst, const ObjectDescriptor& src) {
  // For a moment dst shares the buffer and context of src. Both pointers are replaced before any
  // return, since otherwise two descriptors would free the same objects.
  dst = src;
  dst.RecordBuffer = nullptr;
  // Without a buffer nothing is loaded, and nothing is left to save.
  dst.Loaded = 0;
  dst.Modified = 0;
  dst.Stream = nullptr;
  if (src.Stream) {
    dst.Stream = src.Stream->Clone();
    if (!dst.Stream) {
      dst = ObjectDescriptor{};
      return false;
    }
  }
  return true;
}

int32_t ObjectRecordCount(const ObjectDescriptor& d) {
  if (IsRange(d)) return std::max(d.Range.SectorCount, 0);
  if (StreamContext* s = StreamOf(d)) return std::max(s->RecordCount(), 0);
  return 0;
}

int32_t ObjectSizeInSectors(const ObjectDescriptor& d) {
  if (IsRange(d)) return std::max(d.Range.SectorCount, 0);
  if (StreamContext* s = StreamOf(d)) return std::max(s->SizeInSectors(), 0);
  return 0;
}

int32_t ObjectRecordSize(const ObjectDescriptor& d, int32_t record) {
  // Every record of a range is one disk sector, so the record number is not looked at.
  if (IsRange(d)) return int32_t(SectorSizeOf(d.Range.RangeDisk));
  if (StreamContext* s = StreamOf(d)) return std::max(s->RecordSize(record), 0);
  return 0;
}

bool ObjectHasData(const ObjectDescriptor& d) {
  if (StreamContext* s = StreamOf(d)) return s->HasData();
  return ObjectRecordCount(d) > 0;
}

bool ObjectIsSectorMapped(const ObjectDescriptor& d) {
  if (IsRange(d)) return true;
  if (StreamContext* s = StreamOf(d)) return s->IsSectorMapped();
  return false;
}

bool ObjectRecordInUse(const ObjectDescriptor& d, int32_t record) {
  if (IsRange(d)) return true;
  if (StreamContext* s = StreamOf(d)) return s->RecordInUse(record);
  return false;
}

VolumeLocator* ObjectVolume(const ObjectDescriptor& d) {
  if (IsRange(d)) return d.Range.RangeVolume;
  if (StreamContext* s = StreamOf(d)) return s->Volume();
  return nullptr;
}

ObjectPosition RecordToObjectSector(const ObjectDescriptor& d, int32_t record, int32_t offset) {
  if (StreamContext* s = StreamOf(d)) return s->RecordToObjectSector(record, offset);
  // In a range, record and object sector are the same number; the offset is not normalised here.
  return ObjectPosition{record, offset};
}

void ObjectSectorToRecord(const ObjectDescriptor& d, ObjectPosition position, int32_t& record, int32_t& offset) {
  if (StreamContext* s = StreamOf(d)) {
    s->ObjectSectorToRecord(position, record, offset);
    return;
  }
  record = position.Sector;
  offset = position.Offset;
}

ObjectPosition RecordToPhysicalSector(const ObjectDescriptor& d, int32_t record, int32_t offset) {
  if (StreamContext* s = StreamOf(d)) return s->RecordToPhysicalSector(record, offset);
  if (!IsRange(d) || record < 0) return NoSector;
  // With 512-byte sectors and FirstSector 63, record 2 offset 600 becomes object sector 3 offset
  // 88, and so disk sector 66. The bounds are tested after this step because the offset can carry
  // the position out of the range.
  const ObjectPosition p = NormalisePosition(record, offset, SectorSizeOf(d.Range.RangeDisk));
  if (p.Sector < 0 || p.Sector >= d.Range.SectorCount) return NoSector;
  const int64_t sector = int64_t(d.Range.FirstSector) + p.Sector;
  if (sector < 0 || sector > INT32_MAX) return NoSector;
  return ObjectPosition{int32_t(sector), p.Offset};
}

ObjectStatus ReadRangeRecord(const RangeContext& range, ObjectPosition position, uint8_t* dest, uint32_t count,
                             uint32_t& read) {
  read = 0;
  const uint32_t sectorSize = SectorSizeOf(range.RangeDisk);
  const ObjectPosition p = NormalisePosition(position.Sector, position.Offset, sectorSize);
  if (p.Sector < 0 || p.Sector >= range.SectorCount) return StatusOk;
  // Bytes from the position to the range's end: with 10 sectors of 512, sector 8 offset 100 leaves
  // 2 * 512 - 100 = 924, so a request for 2000 is cut to 924.
  const int64_t left = int64_t(range.SectorCount - p.Sector) * sectorSize - p.Offset;
  count = uint32_t(std::min<int64_t>(count, left));
  // Set before the disk is touched: a null dest gets its measure, and a failed read still reports
  // the full count along with its error status.
  read = count;
  if (count == 0 || dest == nullptr) return StatusOk;
  const int64_t lba = int64_t(range.FirstSector) + p.Sector;
  if (lba < 0 || lba > INT32_MAX) {
    std::memset(dest, 0, count);
    return StatusReadError;
  }
  ObjectStatus result = StatusOk;
  // The sector stays fixed while the byte offset grows; 70000 bytes go as 32768, 32768 and 4464. A
  // failed piece sets the status, but the later pieces are still read.
  for (uint32_t done = 0; done < count;) {
    const uint32_t piece = std::min(count - done, ReadPiece);
    if (ReadDiskBytes(range.RangeDisk, int32_t(lba), uint32_t(p.Offset) + done, dest + done, uint16_t(piece)) != 0)
      result = StatusReadError;
    done += piece;
  }
  return result;
}

ObjectStatus ReadRangeSectors(const RangeContext& range, int32_t sector, uint32_t sectors, uint8_t* dest,
                              uint32_t& read) {
  read = 0;
  const uint32_t sectorSize = SectorSizeOf(range.RangeDisk);
  if (sectorSize == 0 || sector < 0 || sector >= range.SectorCount || dest == nullptr) return StatusOk;
  // Subtracting in 64 bits and taking the minimum before narrowing keeps a huge request from
  // wrapping.
  const uint32_t n = uint32_t(std::min<int64_t>(sectors, int64_t(range.SectorCount) - sector));
  const int64_t lba = int64_t(range.FirstSector) + sector;
  read = n * sectorSize;
  if (lba < 0 || lba > INT32_MAX) {
    std::memset(dest, 0, read);
    return StatusReadError;
  }
  return ReadDiskSectors(range.RangeDisk, int32_t(lba), int32_t(n), dest) == 0 ? StatusOk : StatusReadError;
}

ObjectStatus ReadObjectRecord(const ObjectDescriptor& d, int32_t record, uint8_t* buffer, uint16_t size,
                              uint16_t& dataStart, uint16_t& dataEnd) {
  // A range keeps these bounds, so its whole buffer counts as used, even the part filled with
  // zeros.
  dataStart = 0;
  dataEnd = size;
  ObjectStatus status = StatusReadError;
  if (IsRange(d)) {
    uint32_t read = 0;
    status = ReadRangeRecord(d.Range, ObjectPosition{record, 0}, buffer, size, read);
    // A record beyond the range reads as zeros, never as stale bytes.
    if (buffer && read < size) std::memset(buffer + read, 0, size - read);
  } else if (StreamContext* s = StreamOf(d)) {
    status = s->ReadRecord(record, buffer, size, dataStart, dataEnd);
    // The end is cut first, then the start to the new end. Bounds of 600 and 700 with size 512
    // both become 512, an empty part.
    dataEnd = std::min(dataEnd, size);
    dataStart = std::min(dataStart, dataEnd);
  } else {
    dataEnd = 0;
  }
  return status;
}

ObjectStatus ReadObjectSector(const ObjectDescriptor& d, ObjectPosition position, uint32_t count, uint8_t* dest,
                              uint32_t& read) {
  read = 0;
  if (IsRange(d)) return ReadRangeRecord(d.Range, position, dest, count, read);
  if (StreamContext* s = StreamOf(d)) {
    const ObjectStatus status = s->ReadSector(position, count, dest, read);
    // The context's count is capped so that callers never take more bytes as read than they asked
    // for.
    read = std::min(read, count);
    return status;
  }
  return StatusReadError;
}
