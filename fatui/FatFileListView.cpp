/*
 * Draws the panel's lines and keeps the focus in step with the document and the scan. Text comes
 * from GetText through ItemLine and the line cache, which is given the volume when a line is
 * looked up. A focus change is written to both the document and the scan state, and the scan
 * reports growth back through UpdateListRange. Scan is null until the owning panel sets it, so the
 * methods that use it test it first.
 */
#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "fat/FatVolume.h"
#include "fatui/FatFilePanel.h"
#include "shell/Commands.h"
#include "ui/CommandSet.h"
#include "viewer/ViewCommands.h"

namespace {

constexpr uint16_t UnfocusedListAttr = 0x83;

}  // namespace

FatFileListView::FatFileListView(const Rect& bounds, FatVolume* volume, FatPanelState* state, ObjectDescriptor* slot)
    : ListView(bounds, 0, 2), Volume(volume), Doc(state), Slot(slot) {
  Align = AlClient;
  ColWidth = FatFileLineWidth;
  SetHSteps(0, ColWidth);
  Focused = -1;
  SetRange(1);
}

void FatFileListView::HandleOwnEvent(Event& event) {
  // A write to the disk may have changed the folder: the entries held for
  // the lines are read again. The broadcast goes on to the other views.
  if (event.what == EvBroadcast && event.command == CmdSectorWritten) {
    Cache.Clear();
    DrawView();
    return;
  }
  ListView::HandleOwnEvent(event);
}

void FatFileListView::FocusItem(int32_t index, const Event& event) {
  ListView::FocusItem(index, event);
  Doc->FocusedLine = Focused;
  if (event.what == EvMouseDown && (event.buttons & 1) && event.isDouble) PostEvent(EvCommand, CmdPanelEnter, 0);
  if (!Scan) return;
  Scan->FocusedItem = Focused - Scan->PseudoLines;
  int32_t cluster = 0;
  bool isFolder = false;
  // The selection is read from Focused, so this follows the base call. Folders and empty files
  // (cluster 0) leave recovery off.
  FileSelected = FatGetPanelSelection(*this, cluster, isFolder) && !isFolder && cluster != 0;
  EnableCommand(CmdRecoveryFile, FileSelected != 0);
}

const FatPanelLine* FatFileListView::ItemLine(int32_t index) {
  if (!Scan || !Scan->ChainOpen || Doc->CurrentFolder == -1) return nullptr;
  if (index < 0 || index >= Doc->Items.Count()) return nullptr;
  return Cache.Lookup(*Volume, Scan->Folder, Doc->Items.At(index).Second);
}

void FatFileListView::GetText(int32_t index, char* text, int16_t, ListColours& colours) {
  if (index == Focused && !(State & SfFocused)) colours.Attr = UnfocusedListAttr;
  std::strcpy(text, "--");
  if (!Scan) return;
  const FatPanelItems& items = Doc->Items;
  if (Doc->CurrentFolder == -1) {
    if (index == 0) {
      std::strcpy(text, "$$\\Root_folder\\");
    } else if (index - 1 < items.Count()) {
      FormatText(text, "$$\\Folder_%lu\\", FormatArgs().Push32(uint32_t(items.At(index - 1).Cluster)), MaxItemText);
    }
    return;
  }
  if (index < 0 || index >= Range) return;
  if (index == 0) {
    std::strcpy(text, "..");
    return;
  }
  if (index == 1 && Scan->PseudoLines == 2) {
    std::strcpy(text, "$$\\Deleted_files\\");
    return;
  }
  const FatPanelLine* line = ItemLine(index - Scan->PseudoLines);
  if (line) FormatFatPanelLine(line->Entry, line->Name, Volume->Type, text);
}

void FatFileListView::UpdateListRange(int32_t range, int32_t focusLine, int32_t folders) {
  UpdateRange(range, focusLine);
  if (folders != FrontSplit) {
    Rect client;
    GetClientRect(client);
    const int32_t top = Delta.y;
    const int32_t bottom = top + (client.b.y - client.a.y);
    // A folder went in after the folders: the lines from there on stand a
    // line lower and are drawn again (from the line cache).
    const int32_t pseudo = Scan ? Scan->PseudoLines : 0;
    const int32_t from = std::max(top, std::min(folders, FrontSplit) + pseudo);
    FrontSplit = folders;
    for (int32_t line = from; line < std::min(Range, bottom); ++line) DrawItem(line);
  }
}
