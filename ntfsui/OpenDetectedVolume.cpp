// PLACEHOLDER until the mount flows are in: runs the detection dialog as
// the mount flow will, but mounts nothing yet and says so. This file is to
// be replaced whole by the mount flows' own.
#include "ntfsui/OpenDetectedVolume.h"

#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "ntfsui/NtfsDetectDialog.h"
#include "ntfsui/NtfsDetectionIdle.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfs/NtfsVolume.h"
#include "ui/Commands.h"

NtfsVolume* OpenDetectedVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last) {
  OpenNtfsDetection(disk, row, first, last);
  NtfsDetector* detector = NtfsDetectorOf(disk);
  if (!detector || !detector->Dialog) return nullptr;
  NtfsDetectDialog* dialog = detector->Dialog;
  ActiveDetectDialog = dialog;
  const uint16_t result = ExecuteDialog(dialog);
  StopNtfsScan(*dialog);
  ActiveDetectDialog = nullptr;
  if (result == CmdOk) ShowMessageLine("The detected volume cannot be mounted yet");
  return nullptr;
}

void AttachNtfsVolume(DiskWindow&, NtfsVolume* volume, bool) { FreeVolume(volume); }
