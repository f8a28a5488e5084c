// The parameters an NTFS volume is mounted with: derived from its boot
// sector or from a detection, shown and edited in the mount form, checked
// before the volume is opened. The mount form edits the record as it lies,
// field after field, so the order and sizes are part of its interface.
#pragma once

#include <cstdint>

struct NtfsVolumeParams {
  uint16_t BytesPerSector = 0;
  uint16_t SectorsPerCluster = 0;
  int32_t MftRecordSize = 0;    // bytes
  int32_t IndexRecordSize = 0;  // bytes
  int32_t TotalSectors = 0;     // of the volume; the boot sector's count + 1
  int32_t MftCluster = 0;       // 0: do not use
  int32_t MftMirrCluster = 0;   // 0: do not use
  int32_t StartSector = 0;      // absolute, on the disk
};

static_assert(sizeof(NtfsVolumeParams) == 28, "the mount form edits 28 bytes");
