#include "fatui/FatSectorSearch.h"

#include <algorithm>
#include <span>

#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatVolume.h"
#include "fat/SectorRecognisers.h"
#include "fatui/FatVolumeDoc.h"
#include "shell/DiskWindow.h"
#include "shell/SectorSearch.h"

namespace {

constexpr int ReadOp = 2;

bool InVolume(const FatVolume* v, int64_t sector) {
  return v && sector >= v->StartSector && sector < int64_t(v->StartSector) + v->TotalSectors;
}

bool IsHit(SearchKind type, const FatVolume* volume, int64_t sector, std::span<const uint8_t> bytes,
           uint16_t sectorSize, int32_t& index) {
  index = 0;
  switch (type) {
    case SearchKind::Fat16Table: return IsFat16TableSector(sectorSize, bytes, index);
    case SearchKind::Fat32Table: return IsFat32TableSector(sectorSize, bytes, index);
    case SearchKind::FatDirectory:
      // Judged by the volume the sector lies in: folders of a large volume
      // hold clusters far above any FAT12 number.
      if (InVolume(volume, sector))
        return IsDirectorySector(sectorSize, bytes, volume->HighestCluster, nullptr, volume->Type);
      return IsDirectorySector(sectorSize, bytes, AnyFatCluster);
    default: return false;
  }
}

}  // namespace

int32_t SearchFatSector(PhysicalDisk* disk, int32_t from, SearchKind type, const FatVolume* volume,
                        int32_t& fatIndex) {
  fatIndex = 0;
  if (!disk || disk->SectorSize == 0) return -1;
  auto* buffer = static_cast<uint8_t*>(MemAlloc(disk->SectorSize));
  if (!buffer) return -1;
  const std::span<const uint8_t> bytes(buffer, disk->SectorSize);
  const int32_t total = disk->TotalSectors;
  int32_t found = -1;
  int32_t counter = 0;
  for (int64_t s = from < 0 ? 0 : int64_t(from) + 1;; ++s, ++counter) {
    if (s >= total) {
      ShowMessageLine("Not found");
      break;
    }
    // A sector that cannot be read comes back as zeros, which no test takes.
    ReadWriteSectors(ReadOp, disk, int32_t(s), 1, buffer);
    int32_t index = 0;
    if (IsHit(type, volume, s, bytes, disk->SectorSize, index)) {
      found = int32_t(s);
      fatIndex = type == SearchKind::FatDirectory ? 0 : index;
      ShowSearchHit(found, total);
      break;
    }
    if (SearchInterrupted(s, total, counter)) break;
  }
  MemFree(buffer);
  return found;
}

void FindFatSector(DiskWindow& w) {
  const SearchKind type = SearchType;
  FatVolumeDoc* doc = FatDocumentOf(w);
  int32_t index = 0;
  const int32_t hit = SearchFatSector(w.Disk, w.CurrentSector, type, doc ? doc->Volume : nullptr, index);
  if (hit < 0) return;
  if (doc && InVolume(doc->Volume, hit)) doc->ShowBootSector();
  ObjectDescriptor& slot = w.DescriptorSlot;
  const bool inRange = slot.ViewKind != ViewKind::None && slot.Kind == ObjectKind::SectorRange &&
                       hit >= slot.Range.FirstSector &&
                       int64_t(hit) < int64_t(slot.Range.FirstSector) + slot.Range.SectorCount;
  if (!inRange) w.SetWholeDiskObject();
  slot.CursorOffset = 0;
  slot.CursorItem = -1;
  if (type == SearchKind::FatDirectory) {
    slot.CursorRecord = hit - slot.Range.FirstSector;
    slot.ViewKind = ViewKind::FatDirectory;
  } else {
    // Record 0 at the table's first sector, so that the entries are
    // numbered from the table's start; the sector's own index can put
    // that before the range (or the disk), which keeps its first sector
    // and its end.
    const int64_t end = int64_t(slot.Range.FirstSector) + slot.Range.SectorCount;
    const int64_t tableStart = std::max<int64_t>(int64_t(hit) - index, slot.Range.FirstSector);
    slot.Range.FirstSector = int32_t(tableStart);
    slot.Range.SectorCount = int32_t(end - tableStart);
    slot.CursorRecord = int32_t(hit - tableStart);
    slot.ViewKind = type == SearchKind::Fat32Table ? ViewKind::Fat32Table : ViewKind::Fat16Table;
  }
  w.RebuildObjectView(RebuildMode::ReplaceObject);
}
