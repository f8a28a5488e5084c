/*
 * Adapts the shared Partitions dialog to FAT through a set of overrides that the dialog is handed
 * once at installation.
 */
#include "disk/PartitionDialog.h"
#include "fatui/FatCommands.h"
#include "fatui/FatMountFlows.h"

namespace {

class FatPartitionDialogEdition final : public PartitionDialogEdition {
 public:
  const char* ScanButtonText() override { return "Scan for &FAT"; }
  uint16_t ScanCommand() override { return CmdScanForFat; }
  Rect ScanButtonBounds() override { return Rect(36, 15, 52, 17); }
  bool MountableOnFocus(PartitionKind kind) override {
    return kind == PartitionKind::Fat || kind == PartitionKind::Fat32;
  }
};

}  // namespace

void InstallFatPartitionDialog() {
  // Static, because the dialog is given only a pointer, which must stay valid after this returns.
  static FatPartitionDialogEdition edition;
  SetPartitionDialogEdition(&edition);
}
