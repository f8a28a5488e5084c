// MFT records written to disk: the update sequence stamped before a write,
// one record written through the $MFT's runs, the header of a new FILE
// record, and the copy of record 0 kept in $MFTMirr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsResult.h"

struct NtfsVolume;

// Prepares a record image for writing: the update sequence number is
// raised (skipping 0) and the last word of every 512-byte block, whatever
// the sector size, goes into the update-sequence array with the number put
// in its place. False, with nothing changed, when the array or the blocks
// it names do not lie inside the span.
bool StampUpdateSequence(std::span<std::byte> record);

// Writes one record image (fixed up, the volume's record size) at its place
// in the $MFT. Records 1-4 and 6-10, negative numbers and numbers past the
// MFT are refused (ErrInvalid). The caller's buffer comes back fixed up
// again; writing record 0 refreshes the volume's copy of it.
NtfsResult WriteMftRecord(NtfsVolume& vol, int32_t recordNumber, std::byte* buffer);

// Writes the header of a new FILE record into a cleared buffer of the
// volume's record size: in use, one link, the caller's sequence number, the
// update-sequence array where the volume's record 0 has it (0x2A or 0x30;
// the record number at 0x2C with 0x30) with a count of size / 512 + 1, the
// first attribute behind it and the end marker there.
void InitFileRecordHeader(std::span<std::byte> buffer, const NtfsVolume& vol, int32_t recordNumber,
                          uint16_t sequence);
// Clears the file's record buffer and writes a new header for its base
// record number and sequence number.
void InitFileRecordBuffer(NtfsFile& file);

// Writes the $MFT's record (FlushFile) and copies record 0 as it stands on
// disk to the start of $MFTMirr.
NtfsResult SyncMftMirror(NtfsVolume& vol);
