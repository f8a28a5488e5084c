#include "fat/DirReader.h"

#include "core/MemBlock.h"
#include "disk/IoRequest.h"
#include "fat/ChainRead.h"
#include "fat/FatVolume.h"
#include "fat/RunList.h"
#include "fat/SectorRecognisers.h"

bool DirReader::Open(FatVolume& volume, const RunList& folder) {
  Close();
  buffer_ = static_cast<uint8_t*>(MemAlloc(volume.BytesPerSector));
  if (!buffer_) return false;
  volume_ = &volume;
  folder_ = &folder;
  bytesPerSector_ = volume.BytesPerSector;
  return true;
}

void DirReader::Close() {
  if (buffer_) MemFree(buffer_);
  volume_ = nullptr;
  folder_ = nullptr;
  bytesPerSector_ = 0;
  bufferStart_ = -1;
  position_ = next_ = 0;
  entry_ = FatDirEntry{};
  short_ = false;
  unreadable_ = 0;
}

// Reads the sector at `position` (sector-aligned) and the sectors after it
// that cannot be read, until one that can; false at the folder's end.
bool DirReader::LoadSectorAt(uint32_t position) {
  FatVolume& v = *volume_;
  int32_t first = -1, length = 0;
  const bool rootRegion = folder_->GetRun(0, first, length) && first == 0;
  for (;;) {
    if (uint64_t(position) + bytesPerSector_ > UINT32_MAX) return false;
    IoRequest request{0, buffer_, bytesPerSector_};
    const FatResult result = ReadChainBytes(v, *folder_, position, request);
    if (request.Count == 0 || result == FatBeyondVolume) return false;
    if (result != FatOk) {
      ++unreadable_;
      position += bytesPerSector_;
      continue;
    }
    bool startsFolder = false;
    const bool folderSector = IsDirectorySector(bytesPerSector_, std::span(buffer_, request.Count), v.HighestCluster,
                                                &startsFolder, v.Type);
    // The first cluster and the root region are the folder's whatever they
    // hold; past them a sector that is no folder sector (or that starts
    // another folder) ends it.
    if (!(folderSector && (!startsFolder || position == 0)) && !rootRegion && position >= v.BytesPerCluster)
      return false;
    bufferStart_ = position;
    next_ = position;
    return true;
  }
}

bool DirReader::Next() {
  if (!buffer_) return false;
  if (bufferStart_ < 0 || next_ < bufferStart_ || next_ + FatDirEntryLayout::Size > bufferStart_ + bytesPerSector_) {
    if (!LoadSectorAt(next_)) return false;
  }
  entry_ = FatDirEntry::From(std::span(buffer_ + (next_ - bufferStart_), FatDirEntryLayout::Size));
  position_ = next_;
  next_ += FatDirEntryLayout::Size;
  if (entry_.IsEnd()) {
    // Nothing after the end mark belongs to the folder.
    bufferStart_ = -1;
    next_ = position_;
    return false;
  }
  short_ = !entry_.IsLongNamePiece();
  return true;
}
