// Sector access straight on the disk's sector cache, for the readers that
// walk many sectors one at a time (the allocation table, folder searches):
// no copy, and the slot's own status.
#pragma once

#include <cstdint>

#include "disk/PhysicalDisk.h"

// The index of the cache slot that holds `sector`, read into it when it was
// not there; -1 for a negative sector, touching nothing. The disk's
// LastError becomes 0 when the slot holds the sector's bytes, else its
// status × 10000h OR 1 (the slot then holds zeros).
int LoadCacheSlot(PhysicalDisk* disk, int32_t sector);
// The bytes of `sector` in the cache (SectorSize of them), with the
// status of their read (0 when they are the sector's); nil with status
// 200h for a negative sector. The pointer stays valid until the slot is
// taken for another sector: at least until one more sector has been loaded.
const uint8_t* CachedSectorPtr(PhysicalDisk* disk, int32_t sector, DiskStatus& status);
