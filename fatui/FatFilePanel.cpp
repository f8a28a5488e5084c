/*
 * Builds the panel around its list, restarts the listing and turns keys and commands into
 * navigation or recovery. Create joins the list, the scan state and the document but itself starts
 * no scan; Rescan does, after emptying the items, the cache and the focus. StepScan then moves the
 * scan on, and its results reach the list through the sink. The document owns the items and the
 * navigation state, so Done lets go of them before the view itself is freed.
 */
#include "fatui/FatFilePanel.h"

#include <algorithm>
#include <cstring>

#include "fat/FatVolume.h"
#include "shell/Commands.h"
#include "shell/HintText.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectDescriptor.h"
#include "viewer/ViewCommands.h"

namespace {

constexpr uint16_t PanelEventMask = 0x1011;  // mouse down, key down, command
constexpr KeyCode EnterKey = 0x1C00;
constexpr KeyCode CtrlEnterKey = 0x1C04;
constexpr const char* ColumnTitles = " Name                            Size       Date     Time    Cluster";

}  // namespace

FatFilePanel::FatFilePanel(const Rect& bounds, FatVolume* volume, FatPanelState* state, View* progress)
    : FilePanelBase(bounds, volume->Disk, progress, ColumnTitles), Volume(volume), Doc(state) {
  EventMask = PanelEventMask;
  Options |= OfSelectable;
  DragMode |= 2;
  HelpCtx = FatFilePanelHelpCtx;
}

FatFilePanel* FatFilePanel::Create(const Rect& bounds, FatVolume* volume, FatPanelState* state,
                                   ObjectDescriptor* slot, View* progress) {
  if (!volume || !state) return nullptr;
  FatFilePanel* panel = Built(new FatFilePanel(bounds, volume, state, progress));
  if (!panel) return nullptr;
  Rect client;
  panel->GetClientRect(client);
  // The top two rows stay free for the header. In a panel lower than that the list gets an empty
  // rectangle, not one with its top below its bottom.
  client.a.y = int16_t(std::min<int>(client.b.y, client.a.y + 2));
  auto* list = new FatFileListView(client, volume, state, slot);
  if (!list) {
    DestroyView(panel);
    return nullptr;
  }
  // The list borrows the panel's scan state, so it must not be used after the panel is gone.
  list->Scan = &panel->Scan;
  panel->List = list;
  panel->Insert(list);
  panel->Scan.Volume = volume;
  panel->Scan.Document = state;
  return panel;
}

void FatFilePanel::Done() {
  // Done runs at once, the freeing of the view may wait for the event in
  // hand: the scan ends and the document's items go now, while the
  // document is sure to be there. The last step tells nobody.
  if (Doc) {
    Scan.Panel = nullptr;
    StopScan();
    FatReleaseScan(Scan);
    Doc->Items.Clear();
    Doc->FocusedLine = -1;
    Doc = nullptr;
  }
  List = nullptr;
  FilePanelBase::Done();
}

// Also covers a panel destroyed without Done. After Done this is a second release of the same scan
// state, which FatReleaseScan has to bear.
FatFilePanel::~FatFilePanel() { FatReleaseScan(Scan); }

void FatFilePanel::Sink::UpdateListRange(int32_t range, int32_t focusLine, int32_t folders) {
  if (panel_.List) panel_.List->UpdateListRange(range, focusLine, folders);
}

void FatFilePanel::Sink::ResetListRange(int32_t range, int32_t focusLine, int32_t folders) {
  FatFileListView* list = panel_.List;
  if (!list) return;
  list->SetRange(range);
  list->FrontSplit = folders;
  // Focus 9 in a range of 5 becomes 4; an empty range gives 0.
  list->SetFocused(std::clamp(focusLine, 0, std::max(range - 1, 0)), true);
  list->DrawView();
}

void FatFilePanel::Sink::ShowScanProgress(std::string_view text) { panel_.ShowProgress(text); }

bool FatFilePanel::ScanRunning() const { return Scan.Mode != FatScanMode::Idle; }

void FatFilePanel::StepScan() { FatScanStep(Scan); }

void FatFilePanel::RaiseScanAbort() { Scan.Abort = 1; }

void FatFilePanel::Rescan() {
  if (!List) return;
  FatPanelState& doc = *Doc;
  FatFileListView& list = *List;
  // Depth 0 is the top level, marked by folder -1. At depth n the listed folder is NavStack[n -
  // 1], so callers change the stack before they call Rescan.
  if (doc.NavDepth <= 0) {
    doc.NavDepth = 0;
    doc.CurrentFolder = -1;
    doc.DeletedView = 1;
  } else {
    doc.CurrentFolder = doc.NavStack[doc.NavDepth - 1].Folder;
  }
  const bool topLevel = doc.CurrentFolder == -1;
  // The lines that stand before any item is found: one at the top level or in the deleted view,
  // two in an ordinary folder (".." and the deleted files).
  const int32_t range = doc.DeletedView || topLevel ? 1 : 2;
  FatReleaseScan(Scan);
  doc.Items.Clear();
  list.Cache.Clear();
  list.SetRange(range);
  list.SetFocused(0, false);
  list.ScrollTo(0, 0);
  list.FrontSplit = 0;
  // The focus is on a pseudo line now: no file to recover.
  list.FileSelected = 0;
  if (State & SfFocused) EnableCommand(CmdRecoveryFile, false);
  Scan.Volume = Volume;
  Scan.Document = &doc;
  // Create leaves the sink unset and Done takes it away, so it is connected here before a scan
  // starts.
  Scan.Panel = &sink_;
  Scan.Sectors = Sectors;
  list.DrawView();
  RedrawHeader();
  if (topLevel) {
    FatStartTopLevelScan(Scan, list.Focused);
  } else {
    // Below the first level the ".." entry names the folder one up.
    const int32_t parent = doc.NavDepth >= 2 ? doc.NavStack[doc.NavDepth - 2].Folder : -1;
    FatStartFolderScan(Scan, doc.CurrentFolder, parent, doc.DeletedView != 0, list.Focused);
  }
}

void FatFilePanel::GetTitle(char* dest, uint16_t maxLength) {
  if (maxLength) dest[0] = 0;
  if (Doc) FormatPanelTitle(dest, maxLength, Doc->Path, FatPanelPathBytes - 1, Doc->DeletedView != 0);
}

uint16_t FatFilePanel::GetHelpCtx() {
  return uint16_t(FatFilePanelHelpCtx | (List && List->FileSelected ? HintRecovery : 0));
}

void FatFilePanel::SetState(uint16_t bits, bool on) {
  const bool wasFocused = (State & SfFocused) != 0;
  View::SetState(bits, on);
  const bool focused = (State & SfFocused) != 0;
  // Other state bits leave the commands alone. Recovery goes off when the focus leaves and is set
  // again from FileSelected when it returns.
  if (focused == wasFocused) return;
  if (focused) {
    MessageToOwner(EvCommand, CmdUpdateCommands, reinterpret_cast<intptr_t>(this));
    if (List) EnableCommand(CmdRecoveryFile, List->FileSelected != 0);
  } else {
    EnableCommand(CmdRecoveryFile, false);
  }
}

void FatFilePanel::HandleOwnEvent(Event& event) {
  // Both keys become commands, so they share the path of a double click, which posts
  // CmdPanelEnter. The event is reset first so that no key data stays in it.
  if (event.what == EvKeyDown && (event.keyCode == EnterKey || event.keyCode == CtrlEnterKey)) {
    const uint16_t command = event.keyCode == EnterKey ? CmdPanelEnter : CmdPanelShowRecord;
    event = Event{};
    event.what = EvCommand;
    event.command = command;
  }
  if (event.what != EvCommand || !List) return;
  switch (event.command) {
    case CmdRecoveryFile: {
      int32_t cluster = 0, slotIndex = -1;
      bool isFolder = false;
      FatDirEntry entry;
      char name[MaxLongName + 1];
      // The selection is checked before the slot is emptied: a folder, an empty file or a pseudo
      // line leaves the object in the slot as it was.
      if (List->Slot && FatGetPanelSelection(*List, cluster, isFolder, &slotIndex, &entry, &name) && !isFolder &&
          cluster != 0) {
        FreeDescriptor(*List->Slot);
        if (FatOpenPanelEntry(*List, slotIndex, entry, name, *List->Slot))
          PostEvent(EvCommand, CmdRecoverObject, reinterpret_cast<intptr_t>(List->Slot));
      }
      break;
    }
    case CmdPanelEnter:
    case CmdPanelShowRecord:
      if (List->Focused >= 0) FatPanelEnter(*List, event.command == CmdPanelShowRecord);
      break;
    default:
      // Commands not handled here stay uncleared for other views; the handled ones are cleared
      // even when nothing could be opened.
      return;
  }
  ClearEvent(event);
}
