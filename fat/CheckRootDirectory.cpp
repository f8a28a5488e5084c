// The look at the root folder that ends the parameter check.
#include <algorithm>
#include <cstring>

#include "disk/PhysicalDisk.h"
#include "fat/FatDirEntry.h"
#include "fat/FatVolumeParams.h"
#include "fat/SectorRecognisers.h"

namespace {

FatDirEntry EntryAt(std::span<const uint8_t> sector, std::size_t i) {
  return FatDirEntry::From(sector.subspan(std::min(sector.size(), i * FatDirEntryLayout::Size)));
}

// The root of a volume that holds no file yet: nothing, or the label alone.
bool EmptyOrLabelOnly(std::span<const uint8_t> sector) {
  const FatDirEntry first = EntryAt(sector, 0);
  return first.IsEnd() || (first.IsLabel() && !first.IsDeleted() && EntryAt(sector, 1).IsEnd());
}

// Whether the folder at `cluster` starts with its "." entry naming it and a
// ".." entry naming the root (cluster word 0): a subfolder of this root.
bool IsSubfolderOfRoot(PhysicalDisk* disk, int32_t cluster, int32_t firstDataSector, uint16_t sectorsPerCluster,
                       FatType type) {
  const int64_t sector = int64_t(cluster - 2) * sectorsPerCluster + firstDataSector;
  if (sector > INT32_MAX) return false;
  uint8_t head[64];
  if (ReadDiskBytes(disk, int32_t(sector), 0, head, sizeof head) != 0) return false;
  const FatDirEntry dot = FatDirEntry::From(std::span(head).first(32));
  const FatDirEntry dotdot = FatDirEntry::From(std::span(head).subspan(32));
  return std::memcmp(head, ".          ", 11) == 0 && std::memcmp(head + 32, "..         ", 11) == 0 &&
         dot.StartCluster(type) == cluster && dotdot.Field(FatDirEntryLayout::ClusterLow) == 0;
}

}  // namespace

bool CheckRootDirectory(PhysicalDisk* disk, int32_t firstSector, int32_t sectorCount, int32_t firstDataSector,
                        int32_t highestCluster, uint16_t sectorsPerCluster, std::span<uint8_t> buffer,
                        FatType type) {
  const uint16_t bps = disk->SectorSize;
  if (bps == 0 || buffer.size() < bps) return false;
  const std::span<const uint8_t> sector = buffer.first(bps);
  bool first = true;
  int foreign = 0;
  int seen = 0;
  for (int32_t i = 0; i < sectorCount; ++i) {
    const int64_t at = int64_t(firstSector) + i;
    if (at < 0 || at > INT32_MAX) break;
    // An unreadable sector counts neither way; the disk layer has shown why.
    if (ReadDiskBytes(disk, int32_t(at), 0, buffer.data(), bps) != 0) continue;
    const bool isFirst = first;
    first = false;
    if (isFirst && EmptyOrLabelOnly(sector)) return true;
    bool startsFolder = false;
    if (!IsDirectorySector(bps, sector, highestCluster, &startsFolder, type) || startsFolder) {
      if (isFirst) return false;
      ++foreign;
      continue;
    }
    for (std::size_t k = 0; k < bps / FatDirEntryLayout::Size; ++k) {
      const FatDirEntry e = EntryAt(sector, k);
      if (e.IsEnd()) return foreign == 0 && seen > 0;
      ++seen;
      const int32_t cluster = e.StartCluster(type);
      if (e.IsFolder() && !e.IsDeleted() && !e.IsDotEntry() && cluster >= 2 && cluster <= highestCluster &&
          IsSubfolderOfRoot(disk, cluster, firstDataSector, sectorsPerCluster, type))
        return true;
    }
  }
  return foreign == 0 && seen > 0;
}
