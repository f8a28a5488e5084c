// The parameters an NTFS volume is mounted with: derived from its boot
// sector or from a detection, shown and edited in the mount form, checked
// before the volume is opened. The mount form edits the record as it lies,
// field after field, so the order and sizes are part of its interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct PhysicalDisk;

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

// The parameters that the NTFS boot sector `boot` (at least its first 512
// bytes) gives for a volume starting at absolute sector `startSector`. The
// total counts the backup boot sector in the volume's last sector. Values
// that do not fit their fields come out as ones the check refuses.
void ParamsFromBootSector(int32_t startSector, std::span<const std::byte> boot, NtfsVolumeParams& params);

// Checks the parameters against the disk and against MFT record 0 at the
// cluster in use, rule by rule; the first failing rule puts its message on
// the message line and ends the check with false. Rules that can mend a value
// change it in `params` and set `corrected`: the caller shows the parameters
// again. True when the volume can be mounted (with both clusters 0 it is
// mounted without MFT).
bool ValidateVolumeParams(PhysicalDisk* disk, NtfsVolumeParams& params, bool& corrected);

// The clusters of a volume of `totalSectors` sectors: the last, partial
// cluster (where the backup boot sector lies) does not count.
inline int64_t ClusterCountOf(int64_t totalSectors, uint32_t sectorsPerCluster) {
  return sectorsPerCluster == 0 || totalSectors <= 0 ? 0 : (totalSectors - 1) / sectorsPerCluster;
}
