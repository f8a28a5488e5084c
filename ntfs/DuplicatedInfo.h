// The part of a $FILE_NAME that a folder index entry repeats from the file
// (bytes 0x08-0x3B of the value): the four times, the allocated and data
// sizes of the unnamed $DATA, and the file attributes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntfs/NtfsLayout.h"

struct NtfsFile;

struct DuplicatedInfo {
  // As it lies in a $FILE_NAME from offset 0x08.
  std::byte Bytes[0x3C - 0x08] = {};
};
inline constexpr uint32_t DuplicatedInfoAt = FileNameValue::Created.Offset;
static_assert(sizeof(DuplicatedInfo) == FileNameValue::Reparse.Offset - DuplicatedInfoAt);

// From an existing file: the four times and the file attributes of its
// $STANDARD_INFORMATION (what can be read of its first 36 bytes; the rest 0),
// the folder flag 0x10000000 added when the base record is a folder's, and
// the sizes of its unnamed $DATA (0 without one). False when the file has no
// $STANDARD_INFORMATION (the info then holds no times and no attributes).
// A $STANDARD_INFORMATION that was not loaded is unloaded again.
bool BuildDuplicatedInfo(NtfsFile& file, DuplicatedInfo& info);
