// The disk window's command dispatch: its own keys, the menu commands, the
// commands that views and dialogs post to it, and two broadcasts.
#include <cstdint>

#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "shell/AboutBox.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/FilePanelBase.h"
#include "shell/HintLine.h"
#include "shell/Recovery.h"
#include "shell/ShellEdition.h"
#include "shell/VolumeDocument.h"
#include "ui/CommandSet.h"
#include "ui/ExecMenu.h"
#include "ui/Menu.h"
#include "viewer/EncodingMenu.h"
#include "viewer/ObjectView.h"

namespace {

constexpr KeyCode KbCtrlUp = 0x4804;
constexpr KeyCode KbCtrlDown = 0x5004;

CommandBits Bits(std::initializer_list<uint16_t> commands) {
  CommandBits set;
  for (uint16_t c : commands) set.set(c);
  return set;
}

// The commands that act on a focused object view.
const CommandBits ObjectViewCommands =
    Bits({CmdGotoObjectRecord, CmdViewHex, CmdViewText, CmdViewPartitions, CmdViewBootRecord,
          CmdViewNtfsDirectory, CmdViewMftRecord});
// This set serves to switch the links off; UpdateFocusCommands turns them on through the document
// instead.
const CommandBits LinkCommands = Bits({CmdLinkToDir, CmdLinkToMft, CmdLinkToFileData});

// Runs on CmdUpdateCommands, which CloseObjectView for one posts after the view is gone, so the
// sets are worked out from the focus as it stands then.
void UpdateCommands(DiskWindow& w) { w.UpdateFocusCommands(ObjectViewCommands, LinkCommands); }

// The absolute sector under the cursor of the view the user works in.
void CursorSectorChanged(DiskWindow& w, intptr_t sender) {
  // The object view counts only if it sent the notice itself and the bottom view is not current.
  // Otherwise the bottom view's cursor is taken: it shows the whole disk from sector 0, so its
  // record number is the absolute sector.
  if (w.CurrentView && sender == reinterpret_cast<intptr_t>(w.CurrentView) && w.Current != w.BottomView) {
    // -1 stands for an unmapped position; BootRecordKindAt tests for it before it reads the disk.
    int32_t sector = -1, offset = 0;
    ObjectDescriptor& d = w.CurrentView->Descriptor;
    w.CurrentView->PhysicalPosition(d.CursorRecord, d.CursorOffset, sector, offset);
    w.CurrentSector = sector;
  } else if (w.BottomView) {
    w.CurrentSector = w.BottomView->Descriptor.CursorRecord;
  }
}

// F10: the menu bar from its first title; a chosen command comes back to
// the window.
void RunMenuBar(DiskWindow& w) {
  if (!w.Menu || !w.Menu->Items) return;
  SetCurrentMenuItem(w.Menu, w.Menu->Items);
  w.RedrawFramePart(FpMenuBarRow);
  Rect row;
  w.GetFramePartRect(FpMenuBarRow, row);
  Point corner;
  w.MakeGlobal(row.a, corner);
  // ExecMenu gets the row in global coordinates: the shift brings row.a onto corner and keeps the
  // size. With row.a.x 0 and corner.x 4 the row moves 4 columns right.
  row.Move(corner.x - row.a.x, corner.y - row.a.y);
  Event start;
  const uint16_t command = ExecMenu(row, w.Menu, true, &w, start);
  // Posted, not run here, so the command is handled as an event of its own after the F10 key is
  // done with. 0 means that nothing was chosen.
  if (command != 0) w.PostEvent(EvCommand, command, reinterpret_cast<intptr_t>(&w));
}

// A search of the Tools menu: what Search again repeats from now on.
void StartSearch(DiskWindow& w, SearchKind kind) {
  // Set before the call, because SearchAgain picks the search by SearchType and returns at once on
  // None.
  SearchType = kind;
  w.SearchAgain();
}

bool HandleKey(DiskWindow& w, KeyCode key) {
  switch (key) {
    case KbF10: RunMenuBar(w); return true;
    case KbF1: ShowAboutBox(); return true;
    case KbEsc:
      // Esc has work in two cases: the panel is current beside an object view, which GoBack then
      // closes into the back slot, or the back slot holds an object. Otherwise the key is left
      // unconsumed.
      if (!(w.Panel && w.Current == w.Panel && w.CurrentView) && w.BackCount == 0) return false;
      w.GoBack();
      return true;
    case KbCtrlLeft: w.MoveViewEdge(-1); return true;
    case KbCtrlRight: w.MoveViewEdge(1); return true;
    case KbCtrlUp: w.ResizeBottomView(-1); return true;
    case KbCtrlDown: w.ResizeBottomView(1); return true;
    default: return false;
  }
}

// True means the command was recognised, even when its case found nothing to do; the caller then
// clears the event. Only an unknown command returns false.
bool HandleCommand(DiskWindow& w, Event& event) {
  switch (event.command) {
    case CmdGotoPartitionsTable:
      if (!w.Disk->IsHardDisk) break;
      w.SetWholeDiskObject();
      // SetWholeDiskObject leaves the kind None, which marks an empty slot, so the kind must be
      // set after it and before the rebuild.
      w.DescriptorSlot.ViewKind = ViewKind::PartitionTable;
      w.RebuildObjectView(RebuildMode::ReplaceObject);
      break;
    case CmdGotoBootSector:
      // A mounted volume's boot sector goes before the disk's sector 0. On a hard disk without a
      // mounted volume the command does nothing.
      if (w.Document) {
        w.Document->ShowBootSector();
        w.RebuildObjectView(RebuildMode::ReplaceObject);
      } else if (!w.Disk->IsHardDisk) {
        w.SetWholeDiskObject();
        w.DescriptorSlot.ViewKind = BootRecordViewKind(w.Disk, 0);
        w.RebuildObjectView(RebuildMode::ReplaceObject);
      }
      break;
    case CmdGotoRootFolder:
    case CmdGotoMft:
    case CmdGotoMftMirror:
    case CmdGotoMftRecord:
    case CmdOpenMftRecord:
    case CmdOpenRecordContent:
      w.VolumeCommand(event.command, event.info);
      break;
    case CmdLinkToDir:
    case CmdLinkToMft:
    case CmdLinkToFileData:
      // The links start from the object under the focus. The pointer handed over leads into the
      // view's own descriptor, so it must not be used once a rebuild has replaced that view.
      if (w.CurrentView && w.Current == w.CurrentView)
        w.VolumeCommand(event.command, reinterpret_cast<intptr_t>(&w.CurrentView->Descriptor));
      break;
    case CmdGotoCluster: w.GotoCluster(); break;
    case CmdGotoVolumeSector: w.GotoVolumeSector(); break;
    case CmdToggleFilesPanel:
      if (w.Panel)
        w.CloseFilePanel();
      else
        w.OpenFilePanel();
      break;
    case CmdPartitions: w.RunPartitions(); break;
    case CmdGotoPhysicalSector: w.GotoPhysicalSector(); break;
    case CmdGotoObjectRecord: w.GotoObjectRecord(); break;
    case CmdViewHex:
    case CmdViewText:
    case CmdViewPartitions:
    case CmdViewBootRecord:
    case CmdViewNtfsDirectory:
    case CmdViewMftRecord:
      // ViewAs works on whichever view is current, and takes the boot record kind from
      // CurrentSector, which CursorSectorChanged keeps up to date.
      w.ViewAs(event.command);
      break;
    case CmdEncoding: SelectEncoding(); break;
    case CmdAbout: ShowAboutBox(); break;
    case CmdSearchString: w.SearchString(); break;
    case CmdSearchAgain: w.SearchAgain(); break;
    case CmdSearchBootSignature: StartSearch(w, SearchKind::BootSignature); break;
    case CmdSearchPartitionTable: StartSearch(w, SearchKind::PartitionTable); break;
    case CmdSearchBootSector: StartSearch(w, SearchKind::BootSector); break;
    case CmdSearchMftRecord: StartSearch(w, SearchKind::MftRecord); break;
    case CmdSearchNtfsDirRecord: StartSearch(w, SearchKind::IndexRecord); break;
    case CmdWriteSectorsToFile: w.DoWriteSectorsToFile(); break;
    case CmdWriteFileToSectors: w.DoWriteFileToSectors(); break;
    case CmdFillZeroSectors: w.DoFillZeroSectors(); break;
    // The recovery's steps, each on its own turn, on the object the view
    // put into the slot.
    case CmdRecoverObject: AskRecoveryFileName(w.DescriptorSlot); break;
    // The steps share the one DescriptorSlot, so a rebuild between them would take the object
    // away.
    case CmdRecoverPrepare: PrepareRecovery(w.DescriptorSlot); break;
    case CmdRecoverWrite: WriteRecoveryFile(w.DescriptorSlot); break;
    case CmdUpdateCommands: UpdateCommands(w); break;
    case CmdCursorSectorChanged: CursorSectorChanged(w, event.info); break;
    // For this and the next two commands the sender fills DescriptorSlot first. Only
    // CmdShowLinkedObject keeps the object left for Esc; the other two empty the back slot.
    case CmdShowObject: w.RebuildObjectView(RebuildMode::ReplaceObject); break;
    case CmdShowPanelObject: w.RebuildObjectView(RebuildMode::KeepPanel); break;
    case CmdShowLinkedObject: w.RebuildObjectView(RebuildMode::PushBack); break;
    default: return false;
  }
  return true;
}

}  // namespace

void ShellEdition::HandleOwnEvent(DiskWindow& w, Event& event) {
  // Tab is taken before the base class sees it, so it moves between the window's views.
  if (event.what == EvKeyDown && event.keyCode == KbTab) {
    w.SelectNext(false);
    w.ClearEvent(event);
    return;
  }
  // The qualified name is needed: a virtual call would reach DiskWindow's override, which leads
  // back here without end.
  w.Window::HandleOwnEvent(event);
  switch (event.what) {
    case EvKeyDown:
      if (HandleKey(w, event.keyCode)) w.ClearEvent(event);
      return;
    case EvCommand:
      if (HandleCommand(w, event)) w.ClearEvent(event);
      return;
    // A partition entry arrives as a pointer, so null is turned away; a table row is a plain
    // number and 0 is passed on.
    case EvBroadcast:
      // Seen, not consumed.
      if (event.command == CmdShowPartitionSector && event.info)
        w.ShowPartitionSector(*reinterpret_cast<const PartitionEntry*>(event.info));
      else if (event.command == CmdGotoTableEntry)
        w.GotoTableEntry(int(event.info));
      return;
    default:
      return;
  }
}

void DiskWindow::UpdateFocusCommands(const CommandBits& objectView, const CommandBits& links) {
  static const CommandBits DataViewCommands = Bits({CmdViewHex, CmdViewText});
  const bool viewFocused = CurrentView && (CurrentView->State & SfFocused);
  if (viewFocused) {
    EnableCommands(objectView);
  } else {
    // The whole set goes off first and hex and text come back after it for a focused bottom view.
    // In the other order they would end up disabled, as ObjectViewCommands contains both.
    DisableCommands(objectView);
    if (BottomView && (BottomView->State & SfFocused))
      EnableCommands(DataViewCommands);
    else
      DisableCommands(DataViewCommands);
  }
  // Both conditions count: without a mounted volume, or with the focus outside the object view,
  // the links go off.
  if (viewFocused && Document)
    Document->EnableLinkCommands(true);
  else
    DisableCommands(links);
  if (HintView) HintView->Update();
}
