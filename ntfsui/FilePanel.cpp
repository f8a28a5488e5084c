/*
 * Runs the pane that lists an NTFS folder while a background scan fills it. Rescan empties the
 * list and the document's items, sets up the scan state anew and starts a top-level or a folder
 * scan. Its steps report through Sink, which hands range, focus and progress changes on to the
 * list and the panel. The list points at the panel's Scan and the scan points into the document,
 * so Release cuts these ties before the document goes.
 */
#include "ntfsui/FilePanel.h"

#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "shell/Commands.h"
#include "shell/HintText.h"
#include "ui/CommandSet.h"
#include "viewer/ViewCommands.h"

namespace {

constexpr uint16_t PanelEventMask = 0x1011;  // mouse down, key down, command
constexpr KeyCode EnterKey = 0x1C00;
constexpr KeyCode CtrlEnterKey = 0x1C04;
constexpr const char* ColumnTitles = " Name                            Size Date       Time     Mft number";

}  // namespace

FilePanel::FilePanel(const Rect& bounds, NtfsVolumeDoc* document, View* progress)
    : FilePanelBase(bounds, document->Volume->Disk, progress, ColumnTitles), Document(document) {
  EventMask = PanelEventMask;
  Options |= OfSelectable;
  DragMode |= 2;
  HelpCtx = FilePanelHelpCtx;
}

FilePanel* FilePanel::Create(const Rect& bounds, NtfsVolumeDoc* document, ObjectDescriptor* slot, View* progress) {
  FilePanel* panel = Built(new FilePanel(bounds, document, progress));
  if (!panel) return nullptr;
  Rect client;
  panel->GetClientRect(client);
  // The first two rows stay with the panel. The min keeps the rectangle from turning inside out:
  // with a top of 0 and a bottom of 1 the list starts at 1 and is empty.
  client.a.y = int16_t(std::min<int>(client.b.y, client.a.y + 2));
  auto* list = new FileListView(client, document, slot);
  // A list without a disk counts as a failed build. It has not been inserted yet, so list and
  // panel are each destroyed here.
  if (!list || !list->Disk) {
    if (list) DestroyView(list);
    DestroyView(panel);
    return nullptr;
  }
  list->Scan = &panel->Scan;
  panel->List = list;
  panel->Insert(list);
  return panel;
}

FilePanel::~FilePanel() { Release(); }

void FilePanel::Done() {
  // A panel destroyed while an event is routed is freed only once the
  // routing ends, and its document (with the volume) may be gone by then:
  // the scan lets go of both now.
  Release();
  FilePanelBase::Done();
}

// Both Done and the destructor come here; the null Document makes the second call do nothing.
void FilePanel::Release() {
  if (!Document) return;
  // The list and the progress view may be gone already: the last step
  // tells nobody.
  Scan.Panel = nullptr;
  List = nullptr;
  StopScan();
  ReleaseScan(Scan);
  Document->Items.Clear();
  Document = nullptr;
}

void FilePanel::Sink::UpdateListRange(int32_t range, int32_t focusLine, int32_t frontSplit) {
  if (panel_.List) panel_.List->UpdateListRange(range, focusLine, frontSplit);
}

void FilePanel::Sink::ResetListRange(int32_t range, int32_t focusLine, int32_t frontSplit) {
  FileListView* list = panel_.List;
  if (!list) return;
  list->SetRange(range);
  list->FrontSplit = frontSplit;
  list->SetFocused(std::clamp(focusLine, 0, std::max(range - 1, 0)), true);
  list->DrawView();
}

void FilePanel::Sink::ShowScanProgress(std::string_view text) { panel_.ShowProgress(text); }

bool FilePanel::ScanRunning() const { return Scan.Mode != ScanMode::Idle; }

void FilePanel::StepScan() { ScanStep(Scan); }

// Only raises a flag. The scan turns idle in its next step, which closes the index cursor or frees
// the record buffer and starts no further pass.
void FilePanel::RaiseScanAbort() { Scan.Abort = 1; }

void FilePanel::Rescan() {
  if (!List) return;
  NtfsVolumeDoc& doc = *Document;
  FileListView& list = *List;
  const bool topLevel = doc.CurrentFolder == -1;
  // Counts the pseudo lines ahead of the items: two in a folder's normal view (".." and the
  // deleted-files line), one in the deleted view and at the top level.
  const int32_t range = doc.DeletedView || topLevel ? 1 : 2;
  list.Cache.Clear();
  list.SetRange(range);
  list.SetFocused(0, false);
  list.ScrollTo(0, 0);
  list.FrontSplit = 0;
  // The focus is on a pseudo line now: no file to recover.
  list.FileSelected = 0;
  if (State & SfFocused) EnableCommand(CmdRecoveryFile, false);
  // Has to run while Scan still describes the old scan, since it closes that scan's cursor and
  // folder file.
  ReleaseScan(Scan);
  doc.Items.Clear();
  Scan.Abort = 0;
  Scan.Disk = Disk;
  Scan.Document = PanelSource{doc.Volume, doc.Fragments, &doc.Order, &doc.Items};
  Scan.Folder = doc.CurrentFolder;
  Scan.Panel = &sink_;
  Scan.FrontCount = 0;
  Scan.PseudoLines = int16_t(range);
  Scan.FocusedItem = list.Focused - range;
  Scan.Tick = 0;
  Scan.UseMft = 0;
  // The top level counts as a deleted view so that a pass over the fragments follows the $MFT
  // pass.
  Scan.DeletedView = doc.DeletedView || topLevel;
  Scan.Volume = doc.Volume;
  Scan.RecordSize = doc.Volume->MftRecordSize;
  Scan.MftData = nullptr;
  Scan.UnpackableItems = 0;
  // Without $MFT data MftData stays null, and the scan reads the detected fragments instead.
  if (NtfsFile* mft = doc.Volume->Mft()) {
    int index = -1;
    Scan.MftData = FindAndLoadAttr(*mft, AttrData, {}, index);
  }
  list.DrawView();
  RedrawHeader();
  if (topLevel) {
    StartTopLevelScan(Scan);
  } else {
    StartFolderScan(Scan);
  }
}

void FilePanel::GetTitle(char* dest, uint16_t maxLength) {
  // Leaves an empty string when the document has been released already.
  if (maxLength) dest[0] = 0;
  if (Document) FormatPanelTitle(dest, maxLength, Document->Path, PanelPathBytes - 1, Document->DeletedView != 0);
}

uint16_t FilePanel::GetHelpCtx() {
  return uint16_t(FilePanelHelpCtx | (List && List->FileSelected ? HintRecovery : 0));
}

void FilePanel::SetState(uint16_t bits, bool on) {
  const bool wasFocused = (State & SfFocused) != 0;
  View::SetState(bits, on);
  const bool focused = (State & SfFocused) != 0;
  if (focused == wasFocused) return;
  if (focused) {
    MessageToOwner(EvCommand, CmdUpdateCommands, reinterpret_cast<intptr_t>(this));
    if (List) EnableCommand(CmdRecoveryFile, List->FileSelected != 0);
  } else {
    EnableCommand(CmdRecoveryFile, false);
  }
}

void FilePanel::HandleOwnEvent(Event& event) {
  if (event.what == EvKeyDown && (event.keyCode == EnterKey || event.keyCode == CtrlEnterKey)) {
    // The key is rewritten as a command, which the switch below handles in this same call.
    const uint16_t command = event.keyCode == EnterKey ? CmdPanelEnter : CmdPanelShowRecord;
    event = Event{};
    event.what = EvCommand;
    event.command = command;
  }
  if (event.what != EvCommand || !List) return;
  switch (event.command) {
    case CmdRecoveryFile: {
      bool isFolder = false;
      int32_t sector = -1, record = -1;
      if (GetPanelSelection(*List, isFolder, sector, record) && !isFolder) {
        NtfsVolume* volume = Document->Volume;
        // A sector is set only for a record of an MFT fragment, which has to be read from there;
        // other files open by record number.
        const bool opened = sector != -1 ? OpenDataAtSectorObject(volume, Disk, sector, *List->Slot)
                                         : OpenDataObject(volume, record, *List->Slot);
        if (opened) PostEvent(EvCommand, CmdRecoverObject, reinterpret_cast<intptr_t>(List->Slot));
      }
      break;
    }
    case CmdPanelEnter:
    case CmdPanelShowRecord:
      if (List->Focused >= 0) PanelEnter(*List, event.command == CmdPanelShowRecord);
      break;
    default:
      // Leaves the event uncleared for others; the handled commands are cleared even when nothing
      // could be opened.
      return;
  }
  ClearEvent(event);
}
