/*
 * Walks a folder's sectors in chain order and decodes their slots until it finds the entry that
 * starts at the wanted cluster. The walker turns runs into sector numbers and hands each to a
 * callback, whose return value decides whether the walk goes on. The callback keeps one running
 * slot number, advanced for unreadable sectors too, so that the result remains a position in the
 * folder.
 */
#include "fat/FolderSearch.h"

#include "fat/FatDirEntry.h"
#include "fat/FatSectorCache.h"
#include "fat/FatVolume.h"
#include "fat/RunList.h"

namespace {

// Calls visit(sector) for each sector of the folder in order, a negative
// sector for one outside the disk's numbers; stops when visit says so.
template <class Visit>
void ForEachSector(const FatVolume& v, const RunList& folder, Visit visit) {
  int32_t first = -1, length = 0;
  // A first run at cluster 0 stands for the fixed root region, which has no cluster numbers: its
  // sectors run from RootSector up to the data area.
  if (folder.GetRun(0, first, length) && first == 0) {
    for (int32_t s = v.RootSector; s < v.FirstDataSector; ++s)
      if (!visit(int64_t(s))) return;
    return;
  }
  for (int32_t r = 0; folder.GetRun(r, first, length); ++r) {
    for (int64_t c = 0; c < length; ++c) {
      for (int32_t k = 0; k < v.SectorsPerCluster; ++k) {
        // Data clusters are numbered from 2. With 4 sectors a cluster and data at sector 100, run
        // start 5, c = 1 and k = 2 give (5 + 1 - 2) * 4 + 100 + 2 = 118. A hole's sectors are
        // still visited, as -1, so that their slots count.
        const int64_t sector = first < 0 ? -1 : (first + c - 2) * v.SectorsPerCluster + v.FirstDataSector + k;
        if (!visit(sector)) return;
      }
    }
  }
}

}  // namespace

int32_t FindEntryOfCluster(FatVolume& v, const RunList& folder, int32_t cluster, FatDirEntry* entry) {
  if (cluster == 0 || v.BytesPerSector < FatDirEntryLayout::Size) return -1;
  const int32_t perSector = v.BytesPerSector / int32_t(FatDirEntryLayout::Size);
  int64_t slot = 0;
  int64_t live = -1, deleted = -1;
  FatDirEntry liveEntry, deletedEntry;
  ForEachSector(v, folder, [&](int64_t sector) {
    DiskStatus status = 0;
    const uint8_t* data = sector >= 0 && sector <= INT32_MAX ? CachedSectorPtr(v.Disk, int32_t(sector), status) : nullptr;
    if (!data || status != 0) {
      slot += perSector;
      return true;
    }
    for (int32_t i = 0; i < perSector; ++i, ++slot) {
      const FatDirEntry e = FatDirEntry::From(std::span(data + i * FatDirEntryLayout::Size, FatDirEntryLayout::Size));
      if (e.IsEnd()) return false;
      if ((e.Attributes() & FatDirEntryLayout::AttrLabel) || e.IsDotEntry()) continue;
      if (e.StartCluster(v.Type) != cluster) continue;
      if (!e.IsDeleted()) {
        live = slot;
        liveEntry = e;
        return false;
      }
      // A deleted match is only remembered, since a live entry may still follow.
      if (deleted < 0) {
        deleted = slot;
        deletedEntry = e;
      }
    }
    return true;
  });
  const int64_t found = live >= 0 ? live : deleted;
  if (found >= 0 && entry) *entry = live >= 0 ? liveEntry : deletedEntry;
  return found > INT32_MAX ? -1 : int32_t(found);
}
