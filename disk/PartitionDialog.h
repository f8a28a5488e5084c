// The Partitions dialog: the disk's PartitionList as a tree, with buttons
// that rebuild it from the tables, search for boot sectors around its rows
// and start the NTFS detection over one partition. Opened from the disk
// window (mount mode) it makes the window's viewer follow the focused row
// and mounts the volume of the focused row on "Mount".
#pragma once

#include <cstdint>

#include "disk/PartitionListView.h"
#include "ui/Button.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialog.h"

struct PhysicalDisk;

// What the two programs' Partitions dialogs differ in: the scan button
// (its text, the command posted with the focused row once the dialog has
// closed, and its place) and the rows on which "&Mount" is offered while
// the focus moves. The shared bodies (those of brindemar-ntfs) are the
// defaults; a program that needs others installs its own edition once at
// start-up.
class PartitionDialogEdition {
 public:
  virtual ~PartitionDialogEdition() = default;
  virtual const char* ScanButtonText();
  virtual uint16_t ScanCommand();
  virtual Rect ScanButtonBounds();
  // With "Sectors correspond" on: whether a focused row of this kind can
  // be mounted. (Switching the correspondence on offers every kind of
  // volume, FAT, FAT32 and NTFS, in both programs.)
  virtual bool MountableOnFocus(PartitionKind kind);
};

// The edition in force: the shared one unless another was installed.
PartitionDialogEdition& CurrentPartitionDialogEdition();
// Installs an edition (not owned; it must outlive the dialogs); nil puts the
// shared one back.
void SetPartitionDialogEdition(PartitionDialogEdition* edition);

class PartitionDialog : public Dialog {
 public:
  // The dialog over `list` (which must outlive it), the list focused but no
  // row; nil when any part cannot be built.
  static PartitionDialog* Create(PartitionList* list, bool mountMode);

  void HandleOwnEvent(Event& event) override;

  PartitionListView* RowList = nullptr;
  Button* ScanButton = nullptr;
  Button* MountButton = nullptr;  // nil outside mount mode
  ChoiceGroup* CorrespondChoice = nullptr;

 private:
  PartitionDialog();
  bool Build(PartitionList* list, bool mountMode);
  void FocusChanged();
  void CorrespondenceChanged();
  // After the rows changed: the range again, `row` focused again where it
  // now stands (when it is still there), the list redrawn.
  void ShowRowsAgain(int row);
};

// Runs the dialog for `disk` (its partition list made and built first when
// it has none). `row` (or -1) is focused at the start and, in mount mode,
// shown in the window at once. The result is the row focused when the user
// pressed OK (-1 without a focus, on any other end, or when the list or the
// dialog cannot be had). OK in mount mode also posts CmdMountFromBoot.
int RunPartitionDialog(PhysicalDisk* disk, bool mountMode, int row);
