// FAT stream objects: counts and sizes, record and sector reads, and the
// mapping of object sectors to disk sectors through the chain's runs.
#include "fatui/FatStreamContext.h"

#include <algorithm>
#include <cstring>

#include "disk/IoRequest.h"
#include "disk/PhysicalDisk.h"
#include "fat/ChainRead.h"
#include "fat/FatLayout.h"
#include "fat/FatVolume.h"
#include "viewer/SectorPlace.h"

namespace {

// The one answer for every place that cannot be mapped; callers test Sector for -1, and the offset
// then means nothing.
constexpr ObjectPosition NoSector{-1, 0};

// IoRequest counts are 16-bit: data moves in pieces of at most this.
constexpr uint32_t ReadPiece = 32768;

// The root region is recognised by a first run that starts at cluster 0. FAT data clusters start
// at 2, so no ordinary chain looks like this.
bool IsRootRegion(const RunList& runs) {
  int32_t first = -1, length = 0;
  return runs.GetRun(0, first, length) && first == 0;
}

// Reads count bytes of the chain at byteOffset in pieces; the bytes that
// came back (each piece's count) go to `got`, and the reading stops at the
// first piece that came back short.
FatResult ReadChain(FatVolume& volume, const RunList& runs, uint64_t byteOffset, uint8_t* buffer, uint32_t count,
                    uint32_t& got) {
  got = 0;
  FatResult result = FatOk;
  while (got < count) {
    // The cap keeps the cast to 16 bits exact: 100000 bytes go as three pieces of 32768 and one of
    // 1696.
    const uint32_t piece = std::min(count - got, ReadPiece);
    IoRequest request{0, buffer + got, uint16_t(piece)};
    const FatResult r = ReadChainBytes(volume, runs, byteOffset + got, request);
    // A failed piece that still returned its full count does not end the loop, and later good
    // pieces do not clear its error.
    if (r != FatOk) result = r;
    // Clamped so that got cannot pass count, which would wrap the unsigned subtraction above.
    got += std::min<uint32_t>(request.Count, piece);
    if (request.Count < piece) break;
  }
  return result;
}

}  // namespace

// ---- The inner steps ----

ObjectPosition FatMapStreamPosition(const FatVolume* volume, const RunList& runs, int64_t record, int64_t offset) {
  // Zero geometry is refused here because the steps below divide by it.
  if (!volume || volume->BytesPerSector == 0 || volume->SectorsPerCluster == 0) return NoSector;
  const SectorPlace p = NormaliseSectorPlace(record, offset, volume->BytesPerSector);
  if (p.Sector < 0) return NoSector;
  int64_t sector = -1;
  if (IsRootRegion(runs)) {
    if (p.Sector >= RootRegionSectors(*volume)) return NoSector;
    sector = int64_t(volume->RootSector) + p.Sector;
  } else {
    // With 8 sectors per cluster, object sector 19 lies in the chain's cluster index 2, at sector
    // 3 of that cluster. A negative cluster must not reach FatClusterToSector.
    const int32_t cluster = runs.VcnToCluster(p.Sector / volume->SectorsPerCluster);
    const int32_t first = cluster < 0 ? -1 : FatClusterToSector(*volume, cluster);
    if (first < 0) return NoSector;
    sector = int64_t(first) + p.Sector % volume->SectorsPerCluster;
  }
  // The sum is made in 64 bits, so a sector beyond the 32-bit range is refused instead of wrapping
  // to a wrong one.
  if (sector > INT32_MAX) return NoSector;
  return ObjectPosition{int32_t(sector), int32_t(p.Offset)};
}

ObjectStatus FatReadStreamRecord(FatStreamContext& c, uint64_t byteOffset, uint8_t* buffer, uint32_t count,
                                 uint32_t& valid) {
  valid = 0;
  if (!buffer || count == 0) return StatusOk;
  // Cleared before any early return, so a failed or short read leaves zeros, not old bytes.
  std::memset(buffer, 0, count);
  FatVolume* volume = c.Fields.Volume;
  if (!volume) return StatusReadError;
  uint32_t want = count;
  const bool folder = c.IsFolder();
  if (!folder) {
    const uint64_t size = c.Fields.Entry.Size();
    if (byteOffset >= size) return StatusOk;
    // The check above keeps the subtraction positive. For a file of 1000 bytes read at 512 with
    // count 512, want is 488 and the last 24 bytes stay zero.
    want = uint32_t(std::min<uint64_t>(count, size - byteOffset));
  }
  uint32_t got = 0;
  ObjectStatus status = ReadChain(*volume, c.Runs, byteOffset, buffer, want, got);
  // A folder is not measured against its entry's size: the end of its chain is its end, so a short
  // read is no error here.
  if (folder) {
    valid = got;
    return status;
  }
  // A file keeps its length: what the chain lacks of it reads as zeros.
  valid = want;
  // A read error already found is kept; only an otherwise good read is reported as not mapped.
  if (got < want && status == StatusOk) status = StatusNotMapped;
  return status;
}

// ---- The context ----

FatStreamContext::FatStreamContext(FatVolume* volume) : locator_(volume) { Fields.Volume = volume; }

// The clone refers to the same volume but builds its own locator and run list. If the runs cannot
// be copied, the partial clone is deleted and null is returned.
StreamContext* FatStreamContext::Clone() const {
  auto* clone = new FatStreamContext(Fields.Volume);
  if (!clone) return nullptr;
  clone->Fields = Fields;
  if (!Runs.Copy(clone->Runs)) {
    delete clone;
    return nullptr;
  }
  return clone;
}

// The locator is a member, so the pointer is good only as long as this context lives.
VolumeLocator* FatStreamContext::Volume() { return Fields.Volume ? &locator_ : nullptr; }

bool FatStreamContext::IsFolder() const { return Fields.Entry.Attributes() & FatDirEntryLayout::AttrFolder; }

uint32_t FatStreamContext::BytesPerSector() const { return Fields.Volume ? Fields.Volume->BytesPerSector : 0; }

int32_t FatStreamContext::RecordCount() { return std::max(Fields.LengthInSectors, 0); }

int32_t FatStreamContext::SizeInSectors() {
  if (IsFolder()) return RecordCount();
  const uint32_t bps = BytesPerSector();
  if (bps == 0) return 0;
  const uint64_t size = Fields.Entry.Size();
  // 1000 bytes at 512 per sector give 2, and an empty file gives 0, whatever number of sectors its
  // chain has.
  return int32_t((size + bps - 1) / bps);
}

int32_t FatStreamContext::RecordSize(int32_t) { return int32_t(BytesPerSector()); }

bool FatStreamContext::HasData() { return RecordCount() > 0; }

ObjectPosition FatStreamContext::RecordToObjectSector(int32_t record, int32_t offset) {
  return ObjectPosition{record, offset};
}

void FatStreamContext::ObjectSectorToRecord(ObjectPosition position, int32_t& record, int32_t& offset) {
  record = position.Sector;
  offset = position.Offset;
}

ObjectPosition FatStreamContext::RecordToPhysicalSector(int32_t record, int32_t offset) {
  // Tested before the mapping normalises the place, so that a large offset cannot carry a negative
  // record into the object.
  if (record < 0) return NoSector;
  return FatMapStreamPosition(Fields.Volume, Runs, record, offset);
}

ObjectStatus FatStreamContext::ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                                          uint16_t& dataEnd) {
  dataStart = 0;
  dataEnd = 0;
  if (!buffer) return StatusReadError;
  std::memset(buffer, 0, size);
  const uint32_t bps = BytesPerSector();
  // This also covers a missing volume, which the read below dereferences.
  if (bps == 0) return StatusReadError;
  if (record < 0 || size == 0) return StatusOk;
  const uint64_t at = uint64_t(record) * bps;
  uint32_t got = 0;
  ObjectStatus status = ReadChain(*Fields.Volume, Runs, at, buffer, size, got);
  if (got < size && status == StatusOk) status = StatusNotMapped;
  uint64_t used = size;
  // A file's data end with its size; the rest of its last cluster is slack.
  if (!IsFolder()) {
    const uint64_t fileSize = Fields.Entry.Size();
    // For a file of 1000 bytes in 512-byte sectors, record 1 has 488 used bytes and record 2 has
    // none, though its slack is still read into the buffer.
    used = fileSize > at ? std::min<uint64_t>(fileSize - at, size) : 0;
  }
  // Bytes the chain did not deliver are not counted as used, even within the file's size.
  dataEnd = uint16_t(std::min<uint64_t>(used, got));
  return status;
}

// The position is relative to the object, not the disk, and count is in bytes, so a read may start
// inside a sector and cross into later ones.
ObjectStatus FatStreamContext::ReadSector(ObjectPosition position, uint32_t count, uint8_t* dest, uint32_t& read) {
  read = 0;
  const uint32_t bps = BytesPerSector();
  if (!dest) return StatusOk;
  if (bps == 0) {
    std::memset(dest, 0, count);
    return StatusReadError;
  }
  const int64_t byte = int64_t(position.Sector) * bps + position.Offset;
  // A place before the object's start is no error: it gives zeros, with read left at 0.
  if (byte < 0) {
    std::memset(dest, 0, count);
    return StatusOk;
  }
  return FatReadStreamRecord(*this, uint64_t(byte), dest, count, read);
}

FatStreamContext* FatStreamOf(const ObjectDescriptor& descriptor) {
  // The cast also gives null for a stream of another kind of context, so callers need only one
  // test.
  return descriptor.Kind == ObjectKind::Stream ? dynamic_cast<FatStreamContext*>(descriptor.Stream) : nullptr;
}

FatVolume* FatVolumeOf(const ObjectDescriptor& descriptor) {
  if (FatStreamContext* s = FatStreamOf(descriptor)) return s->Fields.Volume;
  if (descriptor.Kind != ObjectKind::SectorRange) return nullptr;
  auto* locator = dynamic_cast<FatVolumeLocator*>(descriptor.Range.RangeVolume);
  return locator ? locator->Volume : nullptr;
}

bool FatInitDescriptor(ObjectDescriptor& d, FatVolume* volume, PhysicalDisk* disk, ObjectKind kind) {
  // Only a sector range is given the published locator; a stream reaches its volume through its
  // own context, attached below.
  InitDescriptor(d, kind == ObjectKind::SectorRange ? PublishedFatVolumeLocator(volume) : nullptr, disk, kind);
  if (kind != ObjectKind::Stream) return true;
  d.Stream = new FatStreamContext(volume);
  if (!d.Stream) {
    FreeDescriptor(d);
    return false;
  }
  return true;
}
