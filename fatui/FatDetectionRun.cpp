#include "fatui/FatDetectionRun.h"

#include "disk/PhysicalDisk.h"
#include "fat/FatDetector.h"
#include "fatui/FatDetectDialog.h"
#include "ui/Commands.h"

FatDetectDialog* ActiveFatDetectDialog = nullptr;

void FatDetectionIdle() {
  if (ActiveFatDetectDialog) FatScanStep(*ActiveFatDetectDialog);
}

bool ChooseDetectedFatVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last, FoundFatVolume& chosen) {
  if (!disk) return false;
  OpenFatDetection(disk, row, first, last);
  FatDetector* d = FatDetectorOf(disk);
  if (!disk->DiskPartitions || !d || !d->Dialog) return false;
  auto* dialog = static_cast<FatDetectDialog*>(d->Dialog);
  ActiveFatDetectDialog = dialog;
  const uint16_t result = ExecuteDialog(dialog);
  StopFatScan(*dialog);
  ActiveFatDetectDialog = nullptr;
  const int16_t selected = d->SelectedVolume;
  if (result != CmdOk || selected < 0 || selected >= d->VolumeCount) return false;
  chosen = d->Volumes[size_t(selected)];
  return true;
}
