// The name of a directory entry as a user knows it: its long name from the
// pieces in front of it, else its 8.3 name.
#pragma once

#include <array>
#include <cstdint>

#include "fat/FatDirEntry.h"

struct FatVolume;
class RunList;

inline constexpr int MaxLongName = 255;

struct LongName {
  std::array<char16_t, MaxLongName + 1> Units{};  // UTF-16, NUL-terminated
  uint16_t Length = 0;
  bool FromPieces = false;  // a long name; false: the 8.3 name
};

// The name of the short entry at byte `position` of the folder. The pieces
// in front of it (at most 20, read back to front) make the long name when
// they belong to it: of a live entry, numbered 1, 2, ... with the last one
// marked, each carrying the checksum of the entry's name field; of a
// deleted entry (whose pieces lost their numbers), deleted pieces that
// carry one checksum. The name ends at its first NUL unit and is cut to 255
// units. Otherwise the name is the 8.3 name, in small letters where the
// entry's case flags say so, its bytes taken as code page 866 (a deleted
// entry's first byte E5h stays: "х"). Unreadable slots read as zeros, which
// end the walk.
void LongNameOfEntry(FatVolume& volume, const RunList& folder, uint32_t position, LongName& name);
// The same name in code page 866 (characters it lacks as "."): at most 255
// characters and a NUL.
void LongNameOfEntry(FatVolume& volume, const RunList& folder, uint32_t position, char (&text)[MaxLongName + 1]);

// Where the slots of a folder come from, for a reader that does not hold
// the folder's run list (an object view reads them through its object):
// the 32-byte slot at a byte position, zeros where nothing can be read.
struct SlotSource {
  void* Context = nullptr;
  FatDirEntry (*Read)(void* context, uint64_t position) = nullptr;
};
// The same names by the same rule, the slots taken from `slots`.
void LongNameOfEntry(const SlotSource& slots, uint64_t position, LongName& name);
void LongNameOfEntry(const SlotSource& slots, uint64_t position, char (&text)[MaxLongName + 1]);
