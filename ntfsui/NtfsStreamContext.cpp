// NTFS stream objects: counts and sizes, record and sector reads, and the
// mappings between records, object sectors and disk sectors.
#include "ntfsui/NtfsStreamContext.h"

#include <algorithm>
#include <cstring>

#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "viewer/SectorPlace.h"

namespace {

// The answer for every position that cannot be mapped; callers test for a negative Sector.
constexpr ObjectPosition NoSector{-1, 0};

// IoRequest counts are 16-bit: data moves in pieces of at most this.
constexpr uint32_t ReadPiece = 32768;

// A 32-bit position, or none when the sector does not fit.
ObjectPosition Narrow(int64_t sector, int64_t offset) {
  // A plain cast of a larger sector could wrap to a wrong but plausible number, so it becomes
  // "none" instead.
  if (sector < 0 || sector > INT32_MAX) return NoSector;
  return ObjectPosition{int32_t(sector), int32_t(offset)};
}

// Counts saturate at INT32_MAX rather than wrap to a negative number.
int32_t Clamp31(uint64_t n) { return int32_t(std::min<uint64_t>(n, INT32_MAX)); }

// True for the unnamed $DATA of $MFT or its mirror, whose records begin with a FILE record header
// that ReadRecord can consult for the used length.
bool IsMftData(const NtfsFile& file, const NtfsAttr& attr) {
  return attr.Type == AttrData && attr.NameLength == 0 &&
         (file.BaseRecord == MftRecordNumber || file.BaseRecord == MftMirrRecordNumber);
}

}  // namespace

// ---- The inner steps ----

ObjectPosition MapNonResidentPosition(const NtfsVolume* volume, const NtfsAttr& attr, int64_t sector,
                                      int64_t offset) {
  // The two geometry values are divisors below, so a zero in either must be refused here.
  if (!volume || volume->BytesPerSector == 0 || volume->SectorsPerCluster == 0 || !attr.NonResident)
    return NoSector;
  const uint32_t bps = volume->BytesPerSector;
  const SectorPlace p = NormaliseSectorPlace(sector, offset, bps);
  if (p.Sector < 0) return NoSector;
  // With 512-byte sectors and 8 per cluster, sector 19 offset 100 gives VCN 2 and byte 3 * 512 +
  // 100 = 1636 inside it; the result is the cluster's first sector + 3, offset 100.
  const int64_t vcn = p.Sector / volume->SectorsPerCluster;
  const int64_t inCluster = p.Sector % volume->SectorsPerCluster * bps + p.Offset;
  const int64_t lcn = VcnToLcn(&attr, vcn);
  // No cluster on disk backs this VCN, so there is no sector to name.
  if (lcn < 0) return NoSector;
  const int64_t first = NtfsClusterToSector(*volume, lcn);
  if (first < 0) return NoSector;
  return Narrow(first + inCluster / bps, inCluster % bps);
}

// Non-resident attributes go through their runs. A resident one lives inside an MFT record, so its
// place is found either from the raw sector the record was read at or through $MFT's own runs.
ObjectPosition MapStreamPosition(PhysicalDisk* disk, NtfsVolume* volume, const NtfsFile& file,
                                 const NtfsAttr& attr, int64_t sector, int64_t offset) {
  if (attr.NonResident) return MapNonResidentPosition(volume, attr, sector, offset);
  const uint32_t ss = disk ? disk->SectorSize : 0;
  if (ss == 0) return NoSector;
  // A resident attribute's positions count from the start of its MFT record.
  const SectorPlace p = NormaliseSectorPlace(sector, offset, ss);
  const int64_t byte = p.Sector * ss + p.Offset;
  // Past the record's end lies another record, which must not be passed off as part of this one.
  if (byte < 0 || byte >= file.RecordSize) return NoSector;
  if (file.BaseRecord == -1) {
    // Read at a raw sector: only the sectors from the holding sector on.
    if (attr.HoldingSector < 0) return NoSector;
    // Byte 700 of the record with 512-byte sectors is the holding sector + 1, offset 188.
    const int64_t at = int64_t(attr.HoldingSector) + byte / ss;
    if (at >= disk->TotalSectors) return NoSector;
    return Narrow(at, byte % ss);
  }
  if (!volume || !volume->SystemFiles || attr.HoldingRecord < 0) return NoSector;
  int index = 0;
  const NtfsAttr* mftData = FindAndLoadAttr(*volume->Mft(), AttrData, {}, index);
  // The mapping below needs runs, so a $MFT without non-resident data ends it here.
  if (!mftData || !mftData->NonResident) return NoSector;
  // The holding record's place in $MFT's data: for record 5 of 1024 bytes, byte 300 is data byte
  // 5420, which the runs then turn into a disk sector. The holding record may be an extension
  // record, hence HoldingRecord and not BaseRecord.
  return MapNonResidentPosition(volume, *mftData, 0, int64_t(attr.HoldingRecord) * volume->MftRecordSize + byte);
}

ObjectStatus ReadStreamRecord(NtfsFile& file, PhysicalDisk* disk, NtfsVolume* volume, NtfsAttr& attr,
                              int64_t sector, int64_t offset, uint8_t* dest, uint32_t count, bool raw,
                              uint32_t& read) {
  read = 0;
  if (!dest || count == 0) return StatusOk;
  // Cleared up front, so whatever a short or failed read does not reach stays zero; `read` tells
  // how much was delivered.
  std::memset(dest, 0, count);
  // A resident attribute has no runs to follow, so the raw request is dropped for it and the
  // disk's sector size applies.
  raw = raw && attr.NonResident;
  const uint32_t ss = raw ? (volume ? volume->BytesPerSector : 0) : (disk ? disk->SectorSize : 0);
  if (ss == 0) return StatusReadError;
  const SectorPlace p = NormaliseSectorPlace(sector, offset, ss);
  if (p.Sector < 0) return StatusOk;  // before the stream: nothing there
  const uint64_t start = uint64_t(p.Sector) * ss + uint64_t(p.Offset);
  ObjectStatus status = StatusOk;
  while (read < count) {
    // A count of 70000 goes as 32768, 32768 and 4464; each piece fits the 16-bit count of the
    // request.
    const uint32_t piece = std::min(count - read, ReadPiece);
    IoRequest request{0, dest + read, uint16_t(piece)};
    // Raw: through the runs from VCN 0, whatever the data size says.
    status = raw ? TransferAt(volume, &attr, 0, start + read, request)
                 : ReadAttrData(volume, &file, attr, start + read, request);
    // The returned count is capped at the piece, so `read` can never pass `count` and the next
    // destination stays inside the buffer.
    read += std::min<uint32_t>(request.Count, piece);
    // A piece that comes back short ends the data, even when the status is good.
    if (status != StatusOk || request.Count < piece) break;
  }
  return status;
}

// ---- The context ----

NtfsStreamContext::NtfsStreamContext(NtfsVolume* volume, PhysicalDisk* disk, NtfsFile& file, uint16_t attrIndex,
                                     int16_t companionIndex)
    : locator_(volume) {
  Fields.Volume = volume;
  Fields.Disk = disk;
  Fields.File = file;
  // The assignment above copied the file's members, so the source is emptied to leave this context
  // as the one owner that closes it.
  file = NtfsFile{};
  Fields.AttrIndex = attrIndex;
  Fields.CompanionIndex = companionIndex;
}

NtfsStreamContext::~NtfsStreamContext() { CloseFile(Fields.File); }

// Makes an independent copy with its own file, or returns nullptr with nothing left open.
StreamContext* NtfsStreamContext::Clone() const {
  NtfsFile copy;
  if (!CloneFile(copy, Fields.File)) return nullptr;
  // The clone keeps the table's order, so the indexes hold; what was loaded
  // is loaded there too, and the companion is looked up again by its name.
  int main = Fields.AttrIndex;
  int16_t companion = -1;
  // The main attribute is loaded first because its name is the key for finding the companion.
  bool ok = main < copy.AttrCount && LoadAttr(copy, main) == NtfsOk;
  if (ok && Fields.CompanionIndex >= 0) {
    int found = -1;
    ok = FindAndLoadAttr(copy, AttrIndexAllocation, AttrNameOf(copy.Attrs[main]), found) != nullptr;
    companion = int16_t(found);
  }
  // On success the constructor takes `copy` over and empties it; only the failure path below still
  // has a file to close.
  auto* clone = ok ? new NtfsStreamContext(Fields.Volume, Fields.Disk, copy, Fields.AttrIndex, companion) : nullptr;
  if (!clone) {
    CloseFile(copy);
    return nullptr;
  }
  // The constructor sets only the file, disk, volume and indexes; the layout must be carried over
  // or the clone would number records and sectors differently.
  clone->Fields.RootFirst = Fields.RootFirst;
  clone->Fields.RecordSize = Fields.RecordSize;
  clone->Fields.RecordCount = Fields.RecordCount;
  clone->Fields.SectorCount = Fields.SectorCount;
  clone->Fields.SectorMode = Fields.SectorMode;
  return clone;
}

// Without a volume there is nothing to locate on, so callers get nullptr instead of a locator
// around a null volume.
VolumeLocator* NtfsStreamContext::Volume() { return Fields.Volume ? &locator_ : nullptr; }

NtfsAttr* NtfsStreamContext::Attr() const { return &Fields.File.Attrs[Fields.AttrIndex]; }

NtfsAttr* NtfsStreamContext::Companion() const {
  return Fields.CompanionIndex >= 0 ? &Fields.File.Attrs[Fields.CompanionIndex] : nullptr;
}

uint32_t NtfsStreamContext::SectorSize() const { return Fields.Disk ? Fields.Disk->SectorSize : 0; }

// Rounded up to whole sectors, so the index blocks that follow start on a sector boundary: a
// 1024-byte record takes 2 sectors of 512, or 1 of 4096.
uint32_t NtfsStreamContext::RootSectors() const {
  const uint32_t ss = SectorSize();
  return ss ? (FileRecordSize() + ss - 1) / ss : 0;
}

// Meaningful for a resident attribute only: an attribute at byte 304 of its record with value
// offset 24 has its value at 328.
int64_t NtfsStreamContext::ValueStart() const {
  const NtfsAttr* a = Attr();
  return int64_t(a->OffsetInRecord) + a->ValueOffset;
}

// In sector mode each sector counts as one record.
int32_t NtfsStreamContext::RecordCount() {
  return Clamp31(Fields.SectorMode ? Fields.SectorCount : Fields.RecordCount);
}

int32_t NtfsStreamContext::SizeInSectors() {
  if (Fields.SectorMode || Fields.RootFirst) return Clamp31(Fields.SectorCount);
  const uint32_t ss = SectorSize();
  if (ss == 0) return 0;
  const uint64_t size = Attr()->DataSize;
  // The remainder is tested separately because size + ss - 1 could overflow for a huge size; 1025
  // bytes in 512-byte sectors give 2 + 1 = 3.
  return Clamp31(size / ss + (size % ss != 0));
}

int32_t NtfsStreamContext::RecordSize(int32_t record) {
  if (Fields.SectorMode) return int32_t(SectorSize());
  // Record 0 of a joined index is the MFT record holding the root; the later ones are allocation
  // blocks of Fields.RecordSize.
  if (Fields.RootFirst && record == 0) return int32_t(FileRecordSize());
  return Clamp31(Fields.RecordSize);
}

bool NtfsStreamContext::HasData() {
  // The runs of a non-resident attribute count in clusters, which mean nothing without a volume.
  if (Attr()->NonResident && !Fields.Volume) return false;
  return RecordCount() > 0;
}

bool NtfsStreamContext::IsSectorMapped() { return Fields.SectorMode; }

bool NtfsStreamContext::RecordInUse(int32_t record) {
  if (Fields.SectorMode) return true;
  if (record < 0) return false;
  NtfsAttr* main = Attr();
  if (Fields.RootFirst) {
    if (record == 0) return true;
    // Record 0 is the root, so block bits are shifted by one: record 1 is tested as bit 0.
    --record;
  } else if (!main->NonResident) {
    return record == 0;
  }
  // The bitmap of the same name tells the records in use ($MFT's records,
  // an index's blocks); without one every record is.
  int index = 0;
  NtfsAttr* bitmap = FindAndLoadAttr(Fields.File, AttrBitmap, AttrNameOf(*main), index);
  if (!bitmap) return true;
  return TestAttrBit(Fields.File, *bitmap, uint64_t(record));
}

// Inverse of ObjectSectorToRecord; both must use the same root shift and value offset. With a
// 1024-byte root record, 4096-byte blocks and 512-byte sectors, record 2 offset 10 skips 2 root
// sectors and one block: sector 10, offset 10.
ObjectPosition NtfsStreamContext::RecordToObjectSector(int32_t record, int32_t offset) {
  if (Fields.SectorMode) return ObjectPosition{record, offset};
  const uint32_t ss = SectorSize();
  if (ss == 0) return NoSector;
  int64_t first = 0, r = record;
  if (Fields.RootFirst && r > 0) {
    first = RootSectors();
    --r;
  }
  int64_t byte = r * Fields.RecordSize + offset;
  // A resident value's sector space is the value; its record is the whole
  // MFT record around it.
  if (!Fields.RootFirst && !Attr()->NonResident) byte = std::max<int64_t>(byte - ValueStart(), 0);
  const SectorPlace p = NormaliseSectorPlace(first, byte, ss);
  return Narrow(p.Sector, p.Offset);
}

void NtfsStreamContext::ObjectSectorToRecord(ObjectPosition position, int32_t& record, int32_t& offset) {
  record = position.Sector;
  offset = position.Offset;
  if (Fields.SectorMode) return;
  const uint32_t ss = SectorSize();
  // Degenerate geometry yields record 0, offset 0 rather than a division by zero.
  record = offset = 0;
  if (ss == 0 || Fields.RecordSize == 0) return;
  SectorPlace p = NormaliseSectorPlace(position.Sector, position.Offset, ss);
  int64_t r = 0;
  if (Fields.RootFirst) {
    // Within the root's sectors the byte offset is already the offset in record 0.
    if (p.Sector < int64_t(RootSectors())) {
      offset = int32_t(std::max<int64_t>(p.Sector * ss + p.Offset, 0));
      return;
    }
    // Past the root, sectors count from the first block and records from 1: sector 10 of the
    // example above becomes 8, so byte 4106 gives record 1 + 1 = 2, offset 10.
    p.Sector -= RootSectors();
    r = 1;
  }
  int64_t byte = p.Sector * ss + p.Offset;
  if (!Fields.RootFirst && !Attr()->NonResident) byte += ValueStart();
  if (byte < 0) return;
  r += byte / Fields.RecordSize;
  record = int32_t(std::min<int64_t>(r, INT32_MAX));
  offset = int32_t(byte % Fields.RecordSize);
}

ObjectPosition NtfsStreamContext::MapObjectSector(int64_t sector, int64_t offset) const {
  const uint32_t ss = SectorSize();
  if (ss == 0) return NoSector;
  const SectorPlace p = NormaliseSectorPlace(sector, offset, ss);
  if (p.Sector < 0) return NoSector;
  const NtfsAttr* a = Attr();
  int64_t s = p.Sector;
  // Sectors after the root belong to the allocation and restart at 0 there, since its runs know
  // nothing of the root in front.
  if (Fields.RootFirst && s >= int64_t(RootSectors())) {
    a = Companion();
    s -= RootSectors();
    if (!a) return NoSector;
  }
  return MapStreamPosition(Fields.Disk, Fields.Volume, Fields.File, *a, s, p.Offset);
}

ObjectPosition NtfsStreamContext::RecordToPhysicalSector(int32_t record, int32_t offset) {
  if (record < 0) return NoSector;
  if (Fields.SectorMode) return MapObjectSector(record, offset);
  const NtfsAttr* a = Attr();
  int64_t r = record;
  if (Fields.RootFirst && r > 0) {
    a = Companion();
    --r;
    if (!a) return NoSector;
  }
  // The whole distance is passed as a byte offset from sector 0, in 64 bits, because record number
  // times record size can exceed 32.
  return MapStreamPosition(Fields.Disk, Fields.Volume, Fields.File, *a, 0, r * Fields.RecordSize + offset);
}

// Fills the buffer with one record and brackets its used bytes by dataStart and dataEnd. Bytes not
// read stay zero.
ObjectStatus NtfsStreamContext::ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                                           uint16_t& dataEnd) {
  dataStart = 0;
  dataEnd = size;
  if (!buffer) {
    dataEnd = 0;
    return StatusReadError;
  }
  std::memset(buffer, 0, size);
  if (Fields.SectorMode) {
    const ObjectPosition at = RecordToPhysicalSector(record, 0);
    const uint16_t n = uint16_t(std::min<uint32_t>(size, SectorSize()));
    if (at.Sector >= 0 && ReadDiskBytes(Fields.Disk, at.Sector, 0, buffer, n) == 0) return StatusOk;
    // A failed read may have left partial data, so the buffer is cleared again and the used part
    // is empty.
    std::memset(buffer, 0, size);
    dataEnd = 0;
    return StatusNotMapped;
  }
  NtfsAttr* a = Attr();
  int64_t r = record;
  if (Fields.RootFirst && r > 0) {
    a = Companion();
    --r;
  }
  if (!a || r < 0) {
    dataEnd = 0;
    // A negative record is merely empty, whereas a missing companion is an error.
    return a ? StatusOk : StatusReadError;
  }
  if (!a->NonResident) {
    // The holding MFT record, whole; the used part is the value.
    if (r != 0) {
      dataEnd = 0;
      return StatusOk;
    }
    const uint32_t frs = FileRecordSize();
    // A whole record is always read, so a smaller caller buffer needs a temporary one and receives
    // only the record's first `size` bytes.
    uint8_t* whole = size >= frs ? buffer : static_cast<uint8_t*>(MemAlloc(int32_t(frs)));
    if (!whole) {
      dataEnd = 0;
      return StatusNoMemory;
    }
    const NtfsResult result = ReadRecordOfAttr(Fields.File, *a, reinterpret_cast<std::byte*>(whole));
    if (whole != buffer) {
      std::memcpy(buffer, whole, size);
      MemFree(whole);
    }
    if (result != NtfsOk) {
      std::memset(buffer, 0, size);
      dataEnd = 0;
      return result;
    }
    const uint64_t end = std::min<uint64_t>(size, frs);
    // Both ends are capped because the value may reach past a short buffer, and the start is
    // capped by the end so the range never inverts. Attribute at 304, value offset 24, 5 bytes:
    // 328 to 333.
    dataEnd = uint16_t(std::min<uint64_t>(uint64_t(a->OffsetInRecord) + a->ValueOffset + a->DataSize, end));
    dataStart = uint16_t(std::min<uint64_t>(uint64_t(a->OffsetInRecord) + a->ValueOffset, dataEnd));
    return StatusOk;
  }
  uint32_t read = 0;
  const ObjectStatus status =
      ReadStreamRecord(Fields.File, Fields.Disk, Fields.Volume, *a, 0, r * Fields.RecordSize, buffer, size, false, read);
  dataEnd = uint16_t(read);
  // The used part of an MFT record or an INDX block, never beyond what was
  // read: the header fields are the disk's.
  const RecordBytes in({reinterpret_cast<const std::byte*>(buffer), read});
  if (IsMftData(Fields.File, *a) && in.Holds(FileRecordHeader::BytesInUse.Offset, 4)) {
    dataEnd = uint16_t(std::min<uint64_t>(in.Get(FileRecordHeader::BytesInUse), read));
  } else if (a->Type == AttrIndexAllocation &&
             in.Holds(IndexBlockHeader::NodeHeaderAt + IndexNodeHeader::IndexLength.Offset, 4)) {
    // The index length counts from the node header, not from the block's start, so the header's
    // position is added to get an end within the block.
    const uint64_t used = IndexBlockHeader::NodeHeaderAt + in.Get(IndexNodeHeader::IndexLength, IndexBlockHeader::NodeHeaderAt);
    dataEnd = uint16_t(std::min<uint64_t>(used, read));
  }
  return status;
}

// Reads a byte range of the object's sector space. A single attribute goes through its data;
// sector ranges and joined indexes are mapped sector by sector, as their parts lie in different
// places.
ObjectStatus NtfsStreamContext::ReadSector(ObjectPosition position, uint32_t count, uint8_t* dest, uint32_t& read) {
  read = 0;
  if (!dest) return StatusOk;
  const uint32_t ss = SectorSize();
  if (ss == 0) return StatusReadError;
  if (!Fields.SectorMode && !Fields.RootFirst)
    return ReadStreamRecord(Fields.File, Fields.Disk, Fields.Volume, *Attr(), position.Sector, position.Offset, dest,
                            count, false, read);
  // Raw sectors, each mapped on its own: consecutive sectors of the object
  // need not be consecutive on the disk.
  std::memset(dest, 0, count);
  const SectorPlace p = NormaliseSectorPlace(position.Sector, position.Offset, ss);
  const int64_t start = p.Sector * ss + p.Offset;
  const int64_t end = int64_t(Fields.SectorCount) * ss;
  // Outside the object nothing is delivered, and that is no error.
  if (start < 0 || start >= end) return StatusOk;
  count = uint32_t(std::min<int64_t>(count, end - start));
  ObjectStatus status = StatusOk;
  for (uint32_t done = 0; done < count;) {
    const int64_t at = start + done;
    const uint32_t inSector = uint32_t(at % ss);
    // Each piece stops at a sector boundary, as the next sector may map elsewhere: 600 bytes from
    // byte 500 go as 12, 512 and 76.
    const uint32_t piece = std::min(count - done, ss - inSector);
    const ObjectPosition disk = MapObjectSector(at / ss, inSector);
    if (disk.Sector < 0 || ReadDiskBytes(Fields.Disk, disk.Sector, uint32_t(disk.Offset), dest + done, uint16_t(piece)) != 0) {
      std::memset(dest + done, 0, piece);
      // The loop goes on after a bad sector, and a later good one does not reset the status.
      status = StatusNotMapped;
    }
    done += piece;
  }
  // The zeros of unmapped sectors are delivered too, so that a copy of the
  // object keeps every later sector in its place.
  read = count;
  return status;
}

// Gives nullptr for other object kinds and for streams whose context is of another class, so
// callers can use it as a type test.
NtfsStreamContext* NtfsStreamOf(const ObjectDescriptor& descriptor) {
  return descriptor.Kind == ObjectKind::Stream ? dynamic_cast<NtfsStreamContext*>(descriptor.Stream) : nullptr;
}
