// The disk window's command dispatch: its own keys, the menu commands, the
// commands that views and dialogs post to it, and two broadcasts.
#include <cstdint>

#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/HintLine.h"
#include "shell/ShellEdition.h"
#include "shell/VolumeDocument.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectView.h"

namespace {

CommandBits Bits(std::initializer_list<uint16_t> commands) {
  CommandBits set;
  for (uint16_t c : commands) set.set(c);
  return set;
}

// The commands that act on a focused object view.
const CommandBits ObjectViewCommands =
    Bits({CmdGotoObjectRecord, CmdViewHex, CmdViewText, CmdViewPartitions, CmdViewBootRecord,
          CmdViewNtfsDirectory, CmdViewMftRecord});
const CommandBits DataViewCommands = Bits({CmdViewHex, CmdViewText});
const CommandBits LinkCommands = Bits({CmdLinkToDir, CmdLinkToMft, CmdLinkToFileData});

void UpdateCommands(DiskWindow& w) {
  const bool viewFocused = w.CurrentView && (w.CurrentView->State & SfFocused);
  if (viewFocused) {
    EnableCommands(ObjectViewCommands);
  } else {
    DisableCommands(ObjectViewCommands);
    const bool bottomFocused = w.BottomView && (w.BottomView->State & SfFocused);
    if (bottomFocused)
      EnableCommands(DataViewCommands);
    else
      DisableCommands(DataViewCommands);
  }
  if (viewFocused && w.Document)
    w.Document->EnableLinkCommands(true);
  else
    DisableCommands(LinkCommands);
  if (w.HintView) w.HintView->Update();
}

// The absolute sector under the cursor of the view the user works in.
void CursorSectorChanged(DiskWindow& w, intptr_t sender) {
  if (w.CurrentView && sender == reinterpret_cast<intptr_t>(w.CurrentView) && w.Current != w.BottomView) {
    int32_t sector = -1, offset = 0;
    ObjectDescriptor& d = w.CurrentView->Descriptor;
    w.CurrentView->PhysicalPosition(d.CursorRecord, d.CursorOffset, sector, offset);
    w.CurrentSector = sector;
  } else if (w.BottomView) {
    w.CurrentSector = w.BottomView->Descriptor.CursorRecord;
  }
}

}  // namespace

void ShellEdition::HandleOwnEvent(DiskWindow& w, Event& event) {
  if (event.what == EvKeyDown && event.keyCode == KbTab) {
    w.SelectNext(false);
    w.ClearEvent(event);
    return;
  }
  w.Window::HandleOwnEvent(event);
  switch (event.what) {
    case EvCommand:
      switch (event.command) {
        case CmdUpdateCommands: UpdateCommands(w); break;
        case CmdCursorSectorChanged: CursorSectorChanged(w, event.info); break;
        case CmdShowObject: w.RebuildObjectView(RebuildMode::ReplaceObject); break;
        case CmdShowPanelObject: w.RebuildObjectView(RebuildMode::KeepPanel); break;
        case CmdShowLinkedObject: w.RebuildObjectView(RebuildMode::PushBack); break;
        default: return;
      }
      w.ClearEvent(event);
      return;
    default:
      return;
  }
}
