// The drive dialog: its layout, the drive list, the interface radio group,
// the geometry block shown on request, and the loop that runs it until a
// usable drive is confirmed.
#include "disk/SelectDriveDialog.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "ui/Button.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"
#include "ui/StaticText.h"

namespace {

constexpr int DialogWidth = 42;
constexpr int HiddenHeight = 11;
constexpr int ShownHeight = 20;

// A line's value as the record type its format reads.
template <class T>
void SetValue(InputLine* line, T value) {
  line->SetData(std::as_bytes(std::span<const T, 1>(&value, 1)));
}
// The typed value; `old` where the text does not parse.
template <class T>
T GetValue(InputLine* line, T old) {
  line->GetData(std::as_writable_bytes(std::span<T, 1>(&old, 1)));
  return old;
}

}  // namespace

// DriveListView ------------------------------------------------------------------

DriveListView::DriveListView(const Rect& bounds, const DriveTable* table)
    : ListView(bounds, 0, SvVBar), Table(table) {}

void DriveListView::GetText(int32_t index, char* text, int16_t, ListColours&) {
  text[0] = '\0';
  if (!Table || index < 0 || index >= Table->Count) return;
  const uint8_t drive = Table->Drives[size_t(index)].BiosDrive;
  FormatText(text, drive >= 0x80 ? "Hard disk   0x%02x" : "Floppy disk 0x%02x",
             FormatArgs().Push16(drive), 16);
}

// SelectDriveDialog --------------------------------------------------------------

SelectDriveDialog::SelectDriveDialog()
    : Dialog(Rect(0, 0, DialogWidth, HiddenHeight), "\3Select drive") {}

bool SelectDriveDialog::Build() {
  bool whole = true;
  auto add = [&]<class T>(T* view) -> T* {
    if (!view) whole = false;
    else Insert(view);
    return view;
  };
  auto line = [&](const Rect& bounds, uint8_t dataSize, uint16_t maxLen, const char* format,
                  bool editable) {
    return add(InputLine::Create(bounds, dataSize, maxLen, format, editable));
  };
  // Children in this order: it is also the order of the focus moves.
  DriveList = add(new DriveListView(Rect(3, 2, 24, 9), &Drives));
  SizeLine = line(Rect(3, 9, 21, 10), sizeof(char*), 32, "%S", false);
  ModeGroup = add(new ChoiceGroup(Rect(26, 2, 44, 4), CkRadio, "&BIOS  13h\0&XBIOS 13h\0", "( ) ",
                                  "\x07"));
  add(new Button(Rect(26, 5, 39, 7), "&Ok", CmdOk, BfDefault));
  add(new Button(Rect(26, 7, 39, 9), "&Cancel", CmdCancel, 0));
  DetailsBox = add(new ChoiceGroup(Rect(26, 9, 44, 10), CkCheck, "&Details\0", "[ ] ", "\xFB"));
  add(new StaticText(Rect(26, 11, 39, 12), "use geometry:"));
  add(new StaticText(Rect(3, 12, 15, 17),
                     "Cyls number:\rHeaders num:\rSectors num:\rSize in sec:\rSector size:"));
  ReportedCylindersLine = line(Rect(16, 12, 26, 13), 8, 0, "%Iu", false);
  ReportedHeadsLine = line(Rect(16, 13, 26, 14), 4, 0, "%lu", false);
  ReportedSectorsLine = line(Rect(16, 14, 26, 15), 4, 0, "%lu", false);
  ReportedTotalLine = line(Rect(16, 15, 26, 16), 8, 0, "%Iu", false);
  ReportedSectorSizeLine = line(Rect(16, 16, 26, 17), 4, 0, "%lu", false);
  CylindersLine = line(Rect(27, 12, 38, 13), 4, 0, "%lu", true);
  HeadsLine = line(Rect(27, 13, 38, 14), 2, 3, "%hu", true);
  SectorsLine = line(Rect(27, 14, 38, 15), 2, 2, "%hu", true);
  TotalLine = line(Rect(27, 15, 38, 16), 4, 0, "%lu", true);
  SectorSizeLine = line(Rect(27, 16, 38, 17), 2, 4, "%hu", true);
  AutoLoadBox = add(new ChoiceGroup(Rect(3, 18, 39, 19), CkCheck, "auto load partitions info \0",
                                    "[ ] ", "\xFB"));
  return whole;
}

SelectDriveDialog* SelectDriveDialog::Create() {
  static_assert(sizeof(SelectDriveDialog) <= size_t(MaxMemBlock));
  auto* dialog = new SelectDriveDialog();
  if (!dialog) return nullptr;
  if (!dialog->Build()) {
    DestroyView(dialog);
    return nullptr;
  }
  dialog->AutoLoadBox->Value = 1;
  dialog->ShowDetails(false);
  dialog->ScanDrives();
  dialog->DriveList->Select();
  int16_t row = 0;
  for (int i = 0; i < dialog->Drives.Count; ++i) {
    if (dialog->Drives.Drives[size_t(i)].BiosDrive >= 0x80) {
      row = int16_t(i);
      break;
    }
  }
  dialog->DriveList->SetFocused(row, true);
  dialog->DriveChanged();
  return dialog;
}

DriveInfo* SelectDriveDialog::Focused() {
  const int16_t row = DriveList ? DriveList->Focused : -1;
  if (row < 0 || row >= Drives.Count) return nullptr;
  return &Drives.Drives[size_t(row)];
}

const DriveInfo* SelectDriveDialog::FocusedDrive() const {
  return const_cast<SelectDriveDialog*>(this)->Focused();
}

void SelectDriveDialog::HandleOwnEvent(Event& event) {
  Dialog::HandleOwnEvent(event);
  if (event.what != EvCommand) return;
  const auto from = [&](const View* view) { return event.info == reinterpret_cast<intptr_t>(view); };
  if (event.command == CmdChoiceChanged) {
    if (from(ModeGroup))
      AccessModeChanged();
    else if (from(DetailsBox))
      ShowDetails(DetailsBox->Value == 1);
    else
      return;
  } else if (event.command == CmdListFocusChanged && from(DriveList)) {
    if (DriveList->Focused != -1) DriveChanged();
  } else {
    return;
  }
  ClearEvent(event);
}

void SelectDriveDialog::ScanDrives() {
  EnumerateDrives(Drives, int(ModeGroup->Value));
  if (Drives.Count == 0) {
    MessageBox("\r\3No drives were found", nullptr, MbOk);
    // One empty row, so that the dialog always has one; ValidateGeometry
    // refuses it (it has no sectors).
    Drives.Drives[0] = DriveInfo{};
    Drives.Count = 1;
  }
  DriveList->SetRange(int16_t(Drives.Count));
  DriveList->SetFocused(0, true);
  DriveList->DrawView();
}

void SelectDriveDialog::DriveChanged() {
  DriveInfo* drive = Focused();
  if (!drive) return;
  const uint8_t mode = drive->EddParams.SectorsPerTrack() != 0 ? 1 : 0;
  // The press is posted on: AccessModeChanged computes that interface's
  // geometry on a later turn.
  ModeGroup->Press(mode);
  drive->AccessMode = mode;
  ShowDriveInfo();
}

void SelectDriveDialog::AccessModeChanged() {
  DriveInfo* drive = Focused();
  if (!drive) return;
  if (ModeGroup->Value == 1) {
    if (drive->EddParams.SectorsPerTrack() == 0) {
      // No extended parameters: back to the classic interface, whose press
      // comes back here.
      ModeGroup->Press(0);
      return;
    }
    drive->AccessMode = 1;
  } else {
    drive->AccessMode = 0;
  }
  ComputeLogicalGeometry(*drive);
  ShowDriveInfo();
}

void SelectDriveDialog::ShowDriveInfo() {
  const DriveInfo* drive = Focused();
  if (!drive) return;
  uint64_t cylinders, total = 0;
  uint32_t heads, sectors, sectorSize = 0;
  if (ModeGroup->Value != 1) {
    cylinders = drive->BiosGeometry.Cylinders;
    heads = drive->BiosGeometry.Heads;
    sectors = drive->BiosGeometry.SectorsPerTrack;
  } else {
    const EddBuffer& edd = drive->EddParams;
    cylinders = edd.Cylinders();
    heads = edd.Heads();
    sectors = edd.SectorsPerTrack();
    total = edd.TotalSectors();
    sectorSize = edd.BytesPerSector();
  }
  SetValue(ReportedCylindersLine, cylinders);
  SetValue(ReportedHeadsLine, heads);
  SetValue(ReportedSectorsLine, sectors);
  SetValue(ReportedTotalLine, total);
  SetValue(ReportedSectorSizeLine, sectorSize);

  SetValue(CylindersLine, drive->Cylinders);
  SetValue(HeadsLine, drive->Heads);
  SetValue(SectorsLine, drive->SectorsPerTrack);
  SetValue(TotalLine, uint32_t(drive->TotalSectors));
  SetValue(SectorSizeLine, drive->SectorSize);

  std::memcpy(SizeText, " Drive: ", 8);
  FormatSize(SizeText + 8, uint32_t(drive->TotalSectors > 0 ? drive->TotalSectors : 0),
             drive->SectorSize);
  SetValue<const char*>(SizeLine, SizeText);

  AutoLoadBox->Value = drive->IsHardDisk ? 1 : 0;
  AutoLoadBox->DrawView();
}

void SelectDriveDialog::ShowDetails(bool show) {
  DetailsShown = show ? 1 : 0;
  View* const block[] = {CylindersLine, HeadsLine, SectorsLine, TotalLine, SectorSizeLine,
                         AutoLoadBox};
  bool lostFocus = false;
  for (View* v : block) {
    if (show) {
      v->Options |= OfSelectable;
    } else {
      v->Options &= uint16_t(~OfSelectable);
      lostFocus |= Current == v;
    }
  }
  if (lostFocus) DriveList->Focus();

  Rect bounds = Bounds();
  bounds.b.y = int16_t(bounds.a.y + (show ? ShownHeight : HiddenHeight));
  View* owner = Owner;
  if (!owner) {
    SetBoundsAndRelayout(bounds);
    return;
  }
  // The origin stays, unless the grown dialog (and its shadow) would reach
  // below its owner: then it moves up as far as needed, and back down to
  // where it stood when the block is hidden again.
  if (!show) {
    bounds.Move(0, RaisedBy);
    RaisedBy = 0;
  }
  const int below = WithShadow(this, bounds).b.y - owner->Size.y;
  const int up = below > 0 ? std::min<int>(below, bounds.a.y) : 0;
  bounds.Move(0, -up);
  if (show) RaisedBy = int16_t(up);
  // Taken out and put back so that what lay below is drawn again; the
  // centring of an insertion must not move it.
  const uint16_t centring = Options & (OfCenterX | OfCenterY);
  owner->Remove(this);
  SetBoundsAndRelayout(bounds);
  Options &= uint16_t(~centring);
  owner->Insert(this);
  Options |= centring;
}

void SelectDriveDialog::StoreSelection() {
  DriveInfo* drive = Focused();
  if (!drive) return;
  drive->AutoLoadPartitions = AutoLoadBox->Value == 1 ? 1 : 0;
  if (!DetailsShown) return;
  drive->Cylinders = GetValue(CylindersLine, drive->Cylinders);
  drive->Heads = GetValue(HeadsLine, drive->Heads);
  drive->SectorsPerTrack = GetValue(SectorsLine, drive->SectorsPerTrack);
  // The count is signed: a typed total beyond 7FFFFFFFh is kept as -1,
  // which ValidateGeometry refuses, rather than wrapping to some count.
  const uint32_t total = GetValue(TotalLine, uint32_t(drive->TotalSectors));
  drive->TotalSectors = total > 0x7FFFFFFFu ? -1 : int32_t(total);
  drive->SectorSize = GetValue(SectorSizeLine, drive->SectorSize);
}

// Running it ---------------------------------------------------------------------

bool RunSelectDriveDialog(DriveInfo& chosen) {
  SelectDriveDialog* dialog = SelectDriveDialog::Create();
  if (!dialog) return false;
  bool confirmed = false;
  while (ExecuteDialog(dialog) == CmdOk) {
    dialog->StoreSelection();
    const DriveInfo* drive = dialog->FocusedDrive();
    if (drive && ValidateGeometry(*drive)) {
      chosen = *drive;
      confirmed = true;
      break;
    }
    MessageBox("\r\3Invalid drive parameters", nullptr, MbOk);
  }
  DestroyView(dialog);
  return confirmed;
}
