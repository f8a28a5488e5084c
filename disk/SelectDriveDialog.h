// The drive dialog: the user picks a BIOS drive, chooses the int 13h
// interface and may correct the geometry before the drive is opened.
#pragma once

#include <cstdint>

#include "disk/DriveTable.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialog.h"
#include "ui/InputLine.h"
#include "ui/ListView.h"

// One row per drive of a DriveTable: "Hard disk   0x80", "Floppy disk 0x00".
class DriveListView : public ListView {
 public:
  DriveListView(const Rect& bounds, const DriveTable* table);
  void GetText(int32_t index, char* text, int16_t width, ListColours& colours) override;

  const DriveTable* Table;  // not owned
};

class SelectDriveDialog : public Dialog {
 public:
  // The dialog with every drive that answers, the focus on the first hard
  // disk (row 0 when there is none); nil when any part cannot be built.
  static SelectDriveDialog* Create();

  void HandleOwnEvent(Event& event) override;

  // Copies the user's choices (the auto-load box, and with the details
  // shown the five geometry lines) into the focused drive's DriveInfo.
  void StoreSelection();
  // The focused drive's DriveInfo; nil while no row is focused.
  const DriveInfo* FocusedDrive() const;

  // Shows or hides the geometry block (the dialog grows to 20 rows or
  // shrinks to 11).
  void ShowDetails(bool show);
  void ScanDrives();
  void ShowDriveInfo();
  void DriveChanged();
  void AccessModeChanged();

  DriveTable Drives;
  uint8_t DetailsShown = 0;
  ChoiceGroup* ModeGroup = nullptr;    // Value: the AccessMode, 0 classic, 1 extended
  ChoiceGroup* DetailsBox = nullptr;
  ChoiceGroup* AutoLoadBox = nullptr;
  DriveListView* DriveList = nullptr;
  InputLine* SizeLine = nullptr;
  InputLine* CylindersLine = nullptr;
  InputLine* HeadsLine = nullptr;
  InputLine* SectorsLine = nullptr;
  InputLine* TotalLine = nullptr;
  InputLine* SectorSizeLine = nullptr;
  InputLine* ReportedCylindersLine = nullptr;
  InputLine* ReportedHeadsLine = nullptr;
  InputLine* ReportedSectorsLine = nullptr;
  InputLine* ReportedTotalLine = nullptr;
  InputLine* ReportedSectorSizeLine = nullptr;
  char SizeText[33] = {};  // what SizeLine shows
  int16_t RaisedBy = 0;    // rows the grown dialog moved up to stay on the screen

 private:
  SelectDriveDialog();
  bool Build();
  DriveInfo* Focused();
};

// The drive dialog as the program runs it: shown until the user confirms a
// drive whose geometry ValidateGeometry accepts (true, that drive's
// DriveInfo in `chosen`) or cancels (false). A refused geometry adds the
// message box "Invalid drive parameters" to the check's own message, and the
// dialog comes back with the values it had. False also when the dialog
// cannot be built.
bool RunSelectDriveDialog(DriveInfo& chosen);
