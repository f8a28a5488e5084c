// The lines of the FAT file panel: the text of an entry's line (name,
// size or "<FOLDER>", date and time of the last write, start cluster) and
// the cache of the entries last drawn, so that a redraw, a scroll or a
// focus move does not read the folder again.
#pragma once

#include <cstdint>

#include "fat/FatDirEntry.h"
#include "fat/LongName.h"

struct FatVolume;
class RunList;

inline constexpr int FatLineNameColumns = 25;

// The name as the panel shows it, in code page 866: the long name or the
// 8.3 name, a deleted 8.3 name's first byte E5h as "_".
void PanelEntryName(const FatDirEntry& entry, const LongName& name, char (&text)[MaxLongName + 1]);

// The line of an entry: columns 0-25 the name fitted to 25 characters,
// 26-35 "  <FOLDER>" or the size, 36-55 the write date and time, 56-66 the
// start cluster. `text` holds 256 bytes.
void FormatFatPanelLine(const FatDirEntry& entry, const char* name, FatType type, char* text);

struct FatPanelLine {
  int32_t Position = -1;  // the entry's byte position in the folder; -1 unused
  FatDirEntry Entry;
  char Name[MaxLongName + 1] = {};  // PanelEntryName's
};

// The entries of the last 32 lines looked up, most recently used first.
// A listing's entries are told apart by their byte position in the folder;
// Clear when another folder is listed.
class FatPanelLineCache {
 public:
  static constexpr int Size = 32;

  // The line of the entry at `position`, read when it is not held; nil when
  // it cannot be read.
  const FatPanelLine* Lookup(FatVolume& volume, const RunList& folder, int32_t position);
  void Clear() { count_ = 0; }
  int Count() const { return count_; }

 private:
  FatPanelLine lines_[Size];
  int count_ = 0;
};
