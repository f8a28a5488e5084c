// Record reads of the volume detection.
#include "ntfsui/DetectionRecords.h"

#include <cstring>

#include "disk/PhysicalDisk.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/Fixups.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/NtfsDetector.h"

namespace {

// The buffer must hold at least 48 bytes, whatever the size of the record in it.
RecordBytes Header(const std::byte* buffer) { return RecordBytes({buffer, 48}); }

}  // namespace

uint32_t RecordMagic(const std::byte* buffer) { return Header(buffer).U32(0); }

uint16_t UpdateSequenceCount(const std::byte* buffer) {
  return uint16_t(Header(buffer).Get(FileRecordHeader::UsaCount));
}

int32_t IndexBlockVcn(const std::byte* buffer) { return int32_t(uint32_t(Header(buffer).U32(IndexBlockHeader::Vcn.Offset))); }

uint16_t RecordSectorsOf(const std::byte* buffer, uint16_t bps) {
  const uint32_t bytes = FixupRecordSize(UpdateSequenceCount(buffer));
  // The size comes from the disk, so it must fit the scan buffer before anything is read by it.
  // 1024 bytes are 2 sectors of 512, but on 4096-byte sectors they leave a remainder and give 0.
  if (bps == 0 || bytes == 0 || bytes > uint32_t(ScanBufferBytes) || bytes % bps != 0) return 0;
  return uint16_t(bytes / bps);
}

void ReadSectorsAt(PhysicalDisk* disk, int64_t sector, int32_t count, std::byte* buffer) {
  const uint16_t bps = disk->SectorSize;
  // Read singly, so that a bad sector costs only its own bytes. Sectors before the start or past
  // the end of the disk are filled with zeros, without a read.
  for (int32_t i = 0; i < count; ++i) {
    std::byte* to = buffer + size_t(i) * bps;
    // Added in 64 bits, so that a sector near the 32-bit limit can't wrap round and pass the range
    // check.
    const int64_t at = sector + i;
    if (at < 0 || at >= disk->TotalSectors) {
      std::memset(to, 0, bps);
      continue;
    }
    ReadWriteSectors(2, disk, int32_t(at), 1, to);
  }
}

bool ReadIndexRecordAtSector(PhysicalDisk* disk, int32_t sector, std::byte* buffer, uint16_t& size) {
  if (!disk || sector < 0 || sector >= disk->TotalSectors) return false;
  // The first sector is enough for the magic and the size; the rest is read only when both hold.
  ReadSectorsAt(disk, sector, 1, buffer);
  if (RecordBytes({buffer, 4}).U32(0) != IndxMagic) return false;
  const uint16_t n = RecordSectorsOf(buffer, disk->SectorSize);
  if (n == 0) return false;
  ReadSectorsAt(disk, int64_t(sector) + 1, n - 1, buffer + disk->SectorSize);
  // Set before the fixups are checked, so the size counts only when the result is true.
  size = uint16_t(n * disk->SectorSize);
  return ApplyFixups({buffer, size}, IndxMagic);
}

bool ReadFileRecordAt(PhysicalDisk* disk, int32_t sector, std::byte* buffer, uint16_t& size) {
  if (!disk) return false;
  uint16_t bytes = 0;
  if (!ReadFileRecordAtSector(sector, disk, buffer, bytes, true)) return false;
  if (bytes % disk->SectorSize != 0) return false;
  // Written last: after a failure the caller's size is as it was.
  size = bytes;
  return true;
}

int32_t FirstEntryParent(const std::byte* buffer, uint32_t size, uint16_t& parentSequence) {
  parentSequence = 0;
  const RecordBytes in({buffer, size});
  constexpr uint32_t MinEntry = 82;  // entry header, $FILE_NAME fixed part and one character
  // The offset of the first entry is counted from the node header, not from the start of the
  // block.
  const uint64_t entry = IndexBlockHeader::NodeHeaderAt + uint64_t(in.U16(IndexBlockHeader::NodeHeaderAt));
  // The size is tested first because size - MinEntry is unsigned and would wrap for a smaller
  // block.
  if (size < MinEntry || entry > size - MinEntry) return -1;
  if (in.U8(entry + IndexEntry::Flags.Offset) & IndexEntry::FlagLast) return -1;
  const uint64_t parentRef = in.U64(entry + IndexEntry::HeaderSize + FileNameValue::ParentReference.Offset);
  const auto parent = int32_t(uint32_t(parentRef));
  if (parent < 0) return -1;
  // Record 0 is refused as the file of an entry, though line by line the parent test above lets 0
  // through.
  if (int32_t(in.U32(entry + IndexEntry::FileReference.Offset)) <= 0) return -1;
  const uint32_t nameLength = in.U8(entry + IndexEntry::HeaderSize + FileNameValue::NameLength.Offset);
  if (nameLength == 0) return -1;
  const uint32_t length = in.U16(entry + IndexEntry::Length.Offset);
  // The entry must have room for its name and end within the block: a name of 5 characters needs 2
  // * 5 + 82 = 92 bytes.
  if (length < 2 * nameLength + MinEntry || length > size - entry) return -1;
  // Handed out only after every check; until then the caller sees 0.
  parentSequence = SequenceOf(parentRef);
  return parent;
}

std::span<const std::byte> FindRunsAttrRecord(std::span<const std::byte> record, uint8_t kind) {
  for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
    const auto attr = walk.Record();
    if (attr.empty() || IsResident(attr)) continue;
    // Any kind other than RunsOfData is looked up as the index allocation. The span returned
    // points into the record and lasts only as long as its buffer.
    if (kind == RunsOfData ? IsUnnamedDataRecord(attr) : IsIndexAllocI30Record(attr)) return attr;
  }
  return {};
}

int32_t FirstClusterOfRecord(std::span<const std::byte> record, uint8_t kind, int32_t& inUseSequence) {
  const RecordBytes in(record);
  const int32_t sequence = in.U16(FileRecordHeader::SequenceNumber.Offset);
  // NTFS raises the sequence number when it frees a record, so a deleted record with 5 was in use
  // as 4. This is set even when no cluster is found.
  if (in.U16(FileRecordHeader::Flags.Offset) & FileRecordHeader::FlagInUse)
    inUseSequence = sequence;
  else
    inUseSequence = sequence <= 1 ? -1 : sequence - 1;
  const auto attr = FindRunsAttrRecord(record, kind);
  if (attr.empty()) return -1;
  const RecordBytes a(attr);
  const uint64_t pairs = a.Get(NonResidentAttr::PairsOffset);
  if (pairs >= attr.size()) return -1;
  std::size_t cursor = std::size_t(pairs);
  MappingPair run;
  // A sparse run has no place on the disk, so it has no first cluster to give.
  if (DecodeMappingPair(attr, cursor, run) != 0 || run.Sparse) return -1;
  return int32_t(run.Lcn);
}

int32_t FirstClusterAtSector(int32_t sector, std::byte* buffer, PhysicalDisk* disk, uint8_t kind,
                             int32_t& inUseSequence) {
  // Stays 0 when the record can't be read, unlike the -1 of a deleted record with no earlier
  // sequence.
  inUseSequence = 0;
  uint16_t size = 0;
  if (!ReadFileRecordAt(disk, sector, buffer, size)) return -1;
  return FirstClusterOfRecord({buffer, size}, kind, inUseSequence);
}
