// The sequential reader of a folder's entries, one sector in hand at a
// time: the file panel lists folders through it.
#pragma once

#include <cstdint>

#include "fat/FatDirEntry.h"

struct FatVolume;
class RunList;

class DirReader {
 public:
  DirReader() = default;
  ~DirReader() { Close(); }
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;

  // Starts at the folder's first entry; `folder` (the folder's run list)
  // must outlive the reading. False when the sector buffer cannot be had.
  bool Open(FatVolume& volume, const RunList& folder);
  // Makes the next entry current: true, or false at the folder's end (the
  // end mark, the end of the chain, or a sector past the folder's first
  // cluster that is no folder sector). Long-name pieces come as entries of
  // their own (IsShortEntry false). A sector that cannot be read is passed
  // over and counted (UnreadableSectors); the reading goes on after it.
  bool Next();
  // Frees the buffer; the reader is closed (Next gives false).
  void Close();

  // The current entry, its byte position in the folder, and whether it is
  // a short entry (anything but a long-name piece).
  const FatDirEntry& Entry() const { return entry_; }
  uint32_t Position() const { return position_; }
  bool IsShortEntry() const { return short_; }
  uint32_t UnreadableSectors() const { return unreadable_; }

 private:
  bool LoadSectorAt(uint32_t position);

  FatVolume* volume_ = nullptr;
  const RunList* folder_ = nullptr;
  uint16_t bytesPerSector_ = 0;
  uint8_t* buffer_ = nullptr;     // one sector (a MemBlock)
  int64_t bufferStart_ = -1;      // folder position of the sector held, -1 none
  uint32_t position_ = 0;         // of the current entry
  uint32_t next_ = 0;             // of the entry after it
  FatDirEntry entry_;
  bool short_ = false;
  uint32_t unreadable_ = 0;
};
