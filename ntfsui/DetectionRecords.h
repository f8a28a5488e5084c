// The raw-disk record reads of the volume detection: FILE and INDX records
// at any sector, the parent folder an index block belongs to, and the first
// cluster of a record's $DATA or $I30 allocation. The buffer is the scan's
// (ScanBufferBytes) and is overwritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/FormatArgs.h"

struct PhysicalDisk;

// The sectors a FILE or INDX record in `buffer` spans by its
// update-sequence count: 0 when the count is below 2, the record is above
// 32 KB or is not a whole number of sectors.
uint16_t RecordSectorsOf(const std::byte* buffer, uint16_t bytesPerSector);
// The first four bytes of the buffer as a magic number.
uint32_t RecordMagic(const std::byte* buffer);
// The update-sequence count of the record in the buffer.
uint16_t UpdateSequenceCount(const std::byte* buffer);
// VCN of the INDX block in the buffer, low 32 bits.
int32_t IndexBlockVcn(const std::byte* buffer);

// Reads `count` sectors one by one into the buffer: a sector that cannot be
// read leaves zeros (and its error on the message line).
void ReadSectorsAt(PhysicalDisk* disk, int64_t sector, int32_t count, std::byte* buffer);

// The INDX record at the sector, read and fixed up; size is its size in
// bytes. False when the sector is off the disk or the record is unsound.
bool ReadIndexRecordAtSector(PhysicalDisk* disk, int32_t sector, std::byte* buffer, uint16_t& size);
// The FILE record at the sector (any size), fixed up; size in bytes.
bool ReadFileRecordAt(PhysicalDisk* disk, int32_t sector, std::byte* buffer, uint16_t& size);

// The folder that the first entry of an INDX record names as its parent,
// and that reference's sequence number; -1 when the first entry is the end
// entry or is not a sound $I30 entry within `size` bytes.
int32_t FirstEntryParent(const std::byte* buffer, uint32_t size, uint16_t& parentSequence);

inline constexpr uint8_t RunsOfData = 0;      // the unnamed $DATA
inline constexpr uint8_t RunsOfIndex = 1;     // the $I30 $INDEX_ALLOCATION
// The first sound non-resident attribute record of the kind.
std::span<const std::byte> FindRunsAttrRecord(std::span<const std::byte> record, uint8_t kind);
// The first cluster of that attribute's first run, -1 when none (or
// sparse). inUseSequence: the record's sequence number while in use, one
// less once deleted (-1 for a deleted record of sequence 1 or 0).
int32_t FirstClusterOfRecord(std::span<const std::byte> record, uint8_t kind, int32_t& inUseSequence);
int32_t FirstClusterAtSector(int32_t sector, std::byte* buffer, PhysicalDisk* disk, uint8_t kind,
                             int32_t& inUseSequence);

// The argument block of 32-bit values for a message line format.
template <class... T>
FormatArgs LongArgs(T... values) {
  FormatArgs args;
  (args.Push32(uint32_t(values)), ...);
  return args;
}
