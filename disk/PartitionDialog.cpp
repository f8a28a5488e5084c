// The Partitions dialog: its layout, the buttons' work on the list, the
// correspondence choice and the tracking of the focused row.
#include "disk/PartitionDialog.h"

#include "disk/BootSector.h"
#include "disk/PartitionCommands.h"
#include "disk/PhysicalDisk.h"
#include "ui/Commands.h"
#include "ui/StaticText.h"

namespace {

// Runs a modal dialog over a disk's PartitionList and turns its list focus, choice and buttons
// into work on that list. RunPartitionDialog gets the list built, creates the dialog, focuses the
// wanted row and hands back the focused row on OK. While it is open, HandleOwnEvent passes
// commands to FocusChanged, CorrespondenceChanged or the list functions. The rows and the
// correspondence mode are kept in the list, not in the dialog. The views count display positions
// while everything else uses row numbers, so DisplayPositionOf converts between them.
constexpr int DialogWidth = 68;
constexpr int DialogHeight = 19;

bool Mountable(PartitionKind kind) {
  return kind == PartitionKind::Fat || kind == PartitionKind::Fat32 || kind == PartitionKind::Ntfs;
}

class SharedEdition final : public PartitionDialogEdition {};
SharedEdition sharedEdition;
// Never null: it starts at the shared edition and the setter puts that back for null, so
// CurrentPartitionDialogEdition can dereference it unchecked.
PartitionDialogEdition* currentEdition = &sharedEdition;

// The key-down event that focuses a row as a key would: made visible, and
// in mount mode shown in the window.
Event KeyFocusEvent() {
  Event event;
  event.what = EvKeyDown;
  return event;
}

}  // namespace

const char* PartitionDialogEdition::ScanButtonText() { return "Scan for &NTFS"; }
uint16_t PartitionDialogEdition::ScanCommand() { return CmdScanForNtfs; }
Rect PartitionDialogEdition::ScanButtonBounds() { return Rect(36, 17, 52, 19); }
// Only an NTFS row: the FAT volumes are this edition's to show, not to mount.
bool PartitionDialogEdition::MountableOnFocus(PartitionKind kind) { return kind == PartitionKind::Ntfs; }

PartitionDialogEdition& CurrentPartitionDialogEdition() { return *currentEdition; }
void SetPartitionDialogEdition(PartitionDialogEdition* edition) {
  currentEdition = edition ? edition : &sharedEdition;
}

PartitionDialog::PartitionDialog()
    : Dialog(Rect(0, 0, DialogWidth, DialogHeight), "\3Partitions") {}

// A view that could not be made only clears `whole`, and the rest are still tried. The test of
// `whole` therefore has to stay ahead of the first use of ScanButton, CorrespondChoice and
// RowList.
bool PartitionDialog::Build(PartitionList* list, bool mountMode) {
  bool whole = true;
  auto add = [&]<class T>(T* view) -> T* {
    if (!view) whole = false;
    else Insert(view);
    return view;
  };
  add(new StaticText(Rect(3, 2, 65, 3), "   FSystem   Part. TBC      first sec -   last sec"));
  RowList = add(new PartitionListView(Rect(3, 3, 65, 11), list, mountMode));
  add(new StaticText(Rect(3, 11, 43, 14),
                     "T - information from partitions tables\r"
                     "B - information from boot sectors\r"
                     "C - information from boot sectors copies"));
  CorrespondChoice = add(new ChoiceGroup(Rect(43, 11, 66, 13), CkRadio,
                                         "Sectors correspond\0Entries correspond\0", "( ) ", "\x07"));
  add(new Button(Rect(17, 15, 33, 17), "&Reload tables", CmdReloadTables, 0));
  add(new Button(Rect(17, 17, 33, 19), "&Load boot inf", CmdLoadBootInfo, 0));
  PartitionDialogEdition& edition = CurrentPartitionDialogEdition();
  // HandleOwnEvent asks the edition for the scan command again on each command, so the edition
  // must not change while the dialog is open.
  ScanButton = add(new Button(edition.ScanButtonBounds(), edition.ScanButtonText(), edition.ScanCommand(), 0));
  add(new Button(Rect(55, 15, 66, 17), "&Cancel", CmdCancel, 0));
  Button* ok = add(new Button(Rect(55, 17, 66, 19), mountMode ? "&Mount" : "&Ok", CmdOk, BfDefault));
  if (!whole) return false;
  // The other methods know mount mode only by this pointer being set.
  MountButton = mountMode ? ok : nullptr;
  ScanButton->SetEnabled(false);
  if (MountButton) MountButton->SetEnabled(false);
  // Choice 0 is "Sectors correspond", held in the list as 1; any other list value selects choice
  // 1. CorrespondenceChanged maps it back.
  CorrespondChoice->Value = list->SectorsCorrespond == 1 ? 0 : 1;
  RowList->Select();
  return true;
}

PartitionDialog* PartitionDialog::Create(PartitionList* list, bool mountMode) {
  if (!list) return nullptr;
  static_assert(sizeof(PartitionDialog) <= size_t(MaxMemBlock));
  auto* dialog = new PartitionDialog();
  if (!dialog) return nullptr;
  if (!dialog->Build(list, mountMode)) {
    DestroyView(dialog);
    return nullptr;
  }
  return dialog;
}

// Without tracking or a focused row the buttons stay as they are. With "Entries correspond" Mount
// is left alone too, so it stays disabled as Build or CorrespondenceChanged left it.
void PartitionDialog::FocusChanged() {
  const int r = RowList->FocusedRow();
  if (!RowList->Tracking || r < 0) return;
  const PartitionEntry& e = RowList->PartitionData->Rows[std::size_t(r)];
  ScanButton->SetEnabled(e.SectorCount != 0);
  if (RowList->PartitionData->SectorsCorrespond == 1 && MountButton)
    MountButton->SetEnabled(CurrentPartitionDialogEdition().MountableOnFocus(e.Kind));
}

// The new mode goes into the list before the row is focused again, since the window follows by it.
// Mount is decided last, by the wider Mountable test, so that this result stands whatever the
// focusing did to the button.
void PartitionDialog::CorrespondenceChanged() {
  if (!RowList->Tracking) return;
  PartitionList& list = *RowList->PartitionData;
  if (MountButton) MountButton->SetEnabled(false);
  list.SectorsCorrespond = CorrespondChoice->Value == 0 ? 1 : 0;
  if (RowList->Focused < 0) return;
  // Again, so that the window follows in the new mode.
  RowList->FocusItem(RowList->Focused, KeyFocusEvent());
  const int r = RowList->FocusedRow();
  if (list.SectorsCorrespond == 1 && MountButton && r >= 0)
    MountButton->SetEnabled(Mountable(list.Rows[std::size_t(r)].Kind));
}

// The range comes first, because the focus is a position within the new row count.
void PartitionDialog::ShowRowsAgain(int row) {
  PartitionList& list = *RowList->PartitionData;
  RowList->SetRange(list.RowCount);
  // A row that the rebuild or the search moved, or that is gone (-1).
  RowList->SetFocused(int16_t(DisplayPositionOf(list, row)), true);
  RowList->DrawView();
}

// The base class goes first, and only what it leaves as a command is looked at here. Commands that
// are not handled return without ClearEvent and remain for others.
void PartitionDialog::HandleOwnEvent(Event& event) {
  Dialog::HandleOwnEvent(event);
  if (event.what != EvCommand) return;
  const auto from = [&](const View* view) { return event.info == reinterpret_cast<intptr_t>(view); };
  PartitionList& list = *RowList->PartitionData;
  const uint16_t scan = CurrentPartitionDialogEdition().ScanCommand();
  if (event.command == scan) {
    if (!from(ScanButton)) return;
    const int r = RowList->FocusedRow();
    if (r >= 0 && list.Rows[std::size_t(r)].SectorCount != 0) {
      // Ending with CmdCancel makes RunPartitionDialog return -1 and post no mount command.
      EndModal(CmdCancel);
      // Posted without a view: the dialog is gone when the window reads it.
      PostCommand(uint32_t(EvCommand) << 16 | scan, r);
    }
    ClearEvent(event);
    return;
  }
  switch (event.command) {
    case CmdListFocusChanged:
      if (!from(RowList)) return;
      FocusChanged();
      break;
    case CmdChoiceChanged:
      if (!from(CorrespondChoice)) return;
      CorrespondenceChanged();
      break;
    case CmdReloadTables:
      // The focus is dropped while the old rows still stand. The count is zeroed here as well,
      // because BuildPartitionList returns without touching the rows when the disk is no hard
      // disk.
      RowList->SetFocused(-1, false);
      list.RowCount = 0;
      BuildPartitionList(list);
      ShowRowsAgain(-1);
      break;
    case CmdLoadBootInfo: {
      // Taken before the search as a row number, since rows added to the list can shift display
      // positions.
      const int row = RowList->FocusedRow();
      LoadBootInfo(list);
      ShowRowsAgain(row);
      break;
    }
    default:
      return;
  }
  ClearEvent(event);
}

int RunPartitionDialog(PhysicalDisk* disk, bool mountMode, int row) {
  if (!disk) return -1;
  EnsurePartitionList(disk);
  PartitionList* list = disk->DiskPartitions;
  if (!list) return -1;
  PartitionDialog* dialog = PartitionDialog::Create(list, mountMode);
  if (!dialog) return -1;
  // A row that is no longer in the list leaves it without focus.
  const int position = DisplayPositionOf(*list, row);
  if (position >= 0) dialog->RowList->FocusItem(int32_t(position), KeyFocusEvent());
  int result = -1;
  if (ExecuteDialog(dialog) == CmdOk) {
    if (mountMode) PostCommand(uint32_t(EvCommand) << 16 | CmdMountFromBoot, 0);
    // Has to be read before DestroyView, which ends the life of the list view.
    result = dialog->RowList->FocusedRow();
  }
  DestroyView(dialog);
  return result;
}
