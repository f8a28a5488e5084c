/*
 * Looks sectors up in the disk's cache and reports how their read went; the pointer form loads
 * through the index form, so it updates LastError too.
 */
#include "fat/FatSectorCache.h"

int LoadCacheSlot(PhysicalDisk* disk, int32_t sector) {
  if (sector < 0) return -1;
  const int index = LookupCacheSlot(disk, sector, true);
  if (index < 0) return -1;
  const CacheSlot& slot = disk->Slots[std::size_t(index)];
  // A failed slot with status 4 gives 40001h.
  disk->LastError = slot.Failed ? (uint32_t(slot.Status) << 16) | DiskReadFailed : 0;
  return index;
}

const uint8_t* CachedSectorPtr(PhysicalDisk* disk, int32_t sector, DiskStatus& status) {
  const int index = LoadCacheSlot(disk, sector);
  if (index < 0) {
    status = DiskInvalidSector;
    return nullptr;
  }
  const CacheSlot& slot = disk->Slots[std::size_t(index)];
  status = slot.Status;
  return slot.Buffer;
}
