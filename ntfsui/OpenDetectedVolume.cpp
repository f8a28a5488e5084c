/*
 * Runs the detection dialog modally over a disk, takes the row the user chose, turns it into
 * volume parameters and opens the volume. A rough row is opened straight from its derived
 * parameters, while a full one first passes through the mount form and its check. The detector's
 * data is shared with the scan, which is stopped before the chosen row is read.
 */
#include "ntfsui/OpenDetectedVolume.h"

#include <algorithm>

#include "disk/ParameterForms.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/NtfsDetectDialog.h"
#include "ntfsui/NtfsDetectionIdle.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/NtfsDetector.h"
#include "shell/Commands.h"
#include "ui/CommandSet.h"
#include "ui/Commands.h"

namespace {

int32_t Saturate(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

bool DetectedVolumeParams(const PhysicalDisk& disk, const FoundNtfsVolume& row, const MftFragmentTable* table,
                          NtfsVolumeParams& p) {
  const uint16_t bps = disk.SectorSize;
  p = NtfsVolumeParams{};
  p.BytesPerSector = bps;
  p.MftCluster = 0;
  p.MftMirrCluster = 0;
  if (row.StartSector == -1 || row.SectorsPerRecord == 0) {
    p.SectorsPerCluster = 1;
    // A missing record size falls back to 1024 bytes here and 4096 for index records.
    p.MftRecordSize = row.SectorsPerRecord ? int32_t(row.SectorsPerRecord) * bps : 1024;
    p.IndexRecordSize = row.SectorsPerIndexRecord ? int32_t(row.SectorsPerIndexRecord) * bps : 4096;
    p.StartSector = row.StartSector == -1 ? 0 : row.StartSector;
    // From the start to the disk's end, never past it.
    p.TotalSectors = Saturate(std::max<int64_t>(int64_t(disk.TotalSectors) - p.StartSector, 0));
    return true;
  }
  p.SectorsPerCluster = row.SectorsPerCluster;
  p.MftRecordSize = int32_t(row.SectorsPerRecord) * bps;
  p.IndexRecordSize = int32_t(row.SectorsPerIndexRecord) * bps;
  p.StartSector = row.StartSector;
  int64_t total = int64_t(row.SizeInSectors) + 1;
  // With a start of 63, a size of 999 and a disk of 1000 sectors, total is 1000 but room is 937,
  // so 937 is kept.
  const int64_t room = int64_t(disk.TotalSectors) - row.StartSector;
  if (room < total) total = room;
  p.TotalSectors = Saturate(total);
  const int16_t f = row.MftRecord0Fragment;
  // A failed test leaves MftCluster at 0; the last one also keeps the division below from dividing
  // by zero.
  if (table && f >= 0 && f < table->Count && f < MaxMftFragments && row.SectorsPerCluster != 0) {
    const MftFragment& fragment = table->Fragments[size_t(f)];
    // Turns a disk sector into a cluster of the volume: sector 6291519 with start 63 and 8 sectors
    // a cluster gives 786432.
    if (fragment.FirstRecord == 0)
      p.MftCluster = Saturate((int64_t(fragment.FirstSector) - row.StartSector) / row.SectorsPerCluster);
  }
  return false;
}

NtfsVolume* MountDetectedVolume(PhysicalDisk* disk, const FoundNtfsVolume& row, const MftFragmentTable* table) {
  NtfsVolumeParams params;
  if (DetectedVolumeParams(*disk, row, table, params)) {
    // A start at or past the disk's end was clamped to no sectors, so there is nothing to open.
    if (params.TotalSectors <= 0) return nullptr;
    return OpenVolume(disk, params);
  }
  // The form's values are checked as a boot sector's are: a zero typed
  // into it is refused, never divided by.
  bool corrected = false;
  for (;;) {
    if (RunMountNtfsDialog(params, corrected) != CmdOk) return nullptr;
    if (ValidateVolumeParams(disk, params, corrected)) return OpenVolume(disk, params);
  }
}

NtfsVolume* OpenDetectedVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last) {
  if (!disk) return nullptr;
  OpenNtfsDetection(disk, row, first, last);
  NtfsDetector* detector = NtfsDetectorOf(disk);
  if (!disk->DiskPartitions || !detector || !detector->Dialog) return nullptr;
  NtfsDetectDialog* dialog = detector->Dialog;
  ActiveDetectDialog = dialog;
  const uint16_t result = ExecuteDialog(dialog);
  StopNtfsScan(*dialog);
  ActiveDetectDialog = nullptr;
  const int16_t chosen = detector->SelectedVolume;
  // The index is held against both the found count and the array's capacity before it is used.
  if (result != CmdOk || chosen < 0 || chosen >= detector->VolumeCount || chosen >= MaxFoundVolumes) return nullptr;
  EnableCommand(CmdToggleFilesPanel, true);
  return MountDetectedVolume(disk, detector->Volumes[size_t(chosen)], detector->Fragments);
}
