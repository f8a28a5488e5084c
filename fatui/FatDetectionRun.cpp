/*
 * Runs the detection dialog modally while idle steps advance its scan. ChooseDetectedFatVolume
 * publishes the dialog in ActiveFatDetectDialog, FatDetectionIdle steps whatever is published
 * there, and the installed FatDetection object forwards to both.
 */
#include "fatui/FatDetectionRun.h"

#include "disk/PhysicalDisk.h"
#include "fat/FatDetector.h"
#include "fatui/FatDetectDialog.h"
#include "fatui/FatMountFlows.h"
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
  // The scan is stopped before the selection is read, and the volume is then copied out.
  StopFatScan(*dialog);
  ActiveFatDetectDialog = nullptr;
  // A negative index or one equal to VolumeCount names no found volume and counts as no choice.
  const int16_t selected = d->SelectedVolume;
  if (result != CmdOk || selected < 0 || selected >= d->VolumeCount) return false;
  chosen = d->Volumes[size_t(selected)];
  return true;
}

namespace {

class DialogFatDetection final : public FatDetection {
 public:
  bool ChooseVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last, FoundFatVolume& chosen) override {
    return ChooseDetectedFatVolume(disk, row, first, last, chosen);
  }
  void IdleStep() override { FatDetectionIdle(); }
};

}  // namespace

void InstallFatDetectionDialog() {
  static DialogFatDetection detection;
  SetFatDetection(&detection);
}
