// Enter and Ctrl+Enter on the file panel's lines, and the folder path the
// panel walks (kept in the volume document).
#include <algorithm>
#include <cstring>

#include "ntfs/NtfsVolume.h"
#include "ntfsui/FilePanel.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "shell/Commands.h"
#include "shell/FilePanelBase.h"

namespace {

// NTFS reserves MFT record 5 for the root folder.
constexpr int32_t RootFolder = 5;
constexpr std::size_t MaxPath = PanelPathBytes - 1;  // 259 characters

// Null when the list's owner is not a FilePanel; the two helpers below then do nothing.
FilePanel* PanelOf(FileListView& list) { return dynamic_cast<FilePanel*>(list.Owner); }

// The opener must have filled the list's slot before this, since the posted command carries only a
// pointer to it.
void ShowInView(FileListView& list) { list.PostEvent(EvCommand, CmdShowPanelObject, reinterpret_cast<intptr_t>(list.Slot)); }

void StopScanOf(FileListView& list) {
  if (FilePanel* panel = PanelOf(list)) panel->StopScan();
}

void RescanOf(FileListView& list) {
  if (FilePanel* panel = PanelOf(list)) panel->Rescan();
}

}  // namespace

bool GetPanelSelection(FileListView& list, bool& isFolder, int32_t& sector, int32_t& recordNumber) {
  isFolder = false;
  sector = -1;
  recordNumber = -1;
  PanelScanState* scan = list.Scan;
  if (!scan || scan->Folder == -1 || list.Focused < scan->PseudoLines) return false;
  const int32_t index = list.Focused - scan->PseudoLines;
  PanelItemArray& items = list.Document->Items;
  // The item array may be shorter than the focused line suggests, so the index is checked before
  // it is used.
  if (index >= items.Count()) return false;
  const PanelItem item{items.At(index)};
  // The focused line was drawn a moment ago: its description is in the
  // line cache, so a focus move reads nothing more from the disk.
  const FileLineInfo* info = list.Cache.Lookup(*scan, scan->Folder, item);
  if (!info) return false;
  int32_t kind = 0;
  // Called for the sector; the record number it sets is replaced below by the one from the line's
  // description.
  FragmentRecordSector(list.Document->Fragments, item, recordNumber, kind, sector);
  isFolder = info->Folder != 0;
  recordNumber = info->RecordNumber;
  return true;
}

void PanelEnter(FileListView& list, bool ctrl) {
  if (!list.Owner || !list.Scan) return;
  NtfsVolumeDoc& doc = *list.Document;
  const int32_t line = list.Focused;
  if (doc.CurrentFolder == -1) {
    if (line == 0) {
      EnterRootFolder(list, ctrl);
    } else if (line > 0 && !ctrl) {
      EnterLostFolder(list, line - 1);
    }
    return;
  }
  // Enter on this line goes back one stage: from the deleted view to the same folder's normal
  // view, from there to the parent, and from the first folder on the stack to the top level.
  if (line == 0) {
    if (ctrl) {
      if (OpenFolderObject(doc.Volume, list.Disk, doc.CurrentFolder, -1, *list.Slot)) ShowInView(list);
    } else if (doc.DeletedView) {
      doc.DeletedView = 0;
      // The view is noted in the stack entry too, because PopFolder restores it from there.
      if (doc.NavDepth > 0) doc.NavStack[doc.NavDepth - 1].Deleted = 0;
      RestartScan(list);
    } else if (doc.NavDepth <= 1) {
      LeaveToTopLevel(list);
    } else {
      PopFolder(list);
    }
    return;
  }
  if (line == 1 && !doc.DeletedView) {
    if (ctrl) return;
    doc.DeletedView = 1;
    if (doc.NavDepth > 0) doc.NavStack[doc.NavDepth - 1].Deleted = 1;
    RestartScan(list);
    return;
  }
  bool isFolder = false;
  int32_t sector = -1, record = -1;
  // The line could not be resolved, so the folder is listed afresh.
  if (!GetPanelSelection(list, isFolder, sector, record)) {
    RestartScan(list);
    return;
  }
  if (!ctrl && isFolder) {
    // No scan step may insert items from here on, or the index passed to PushFolder could come to
    // mean another item.
    StopScanOf(list);
    PushFolder(list, line - list.Scan->PseudoLines);
    return;
  }
  // A record of a detected fragment opens at its sector: the live record
  // of the same number is another file, or none.
  const int32_t byRecord = sector != -1 ? -1 : record;
  const bool opened = isFolder ? OpenFolderObject(doc.Volume, list.Disk, byRecord, sector, *list.Slot)
                               : OpenFileDataObject(doc.Volume, list.Disk, byRecord, sector, *list.Slot);
  if (opened) ShowInView(list);
}

void EnterRootFolder(FileListView& list, bool ctrl) {
  NtfsVolumeDoc& doc = *list.Document;
  if (ctrl) {
    if (OpenFolderObject(doc.Volume, list.Disk, RootFolder, -1, *list.Slot)) ShowInView(list);
    return;
  }
  StopScanOf(list);
  // The bottom entry of the stack. PopFolder returns at depth 1, so it never cuts this entry's
  // name from the path.
  doc.NavStack[0] = NavEntry{RootFolder, 0, 0};
  std::strcpy(doc.Path, "\\\\");
  doc.DeletedView = 0;
  doc.NavDepth = 1;
  doc.CurrentFolder = RootFolder;
  RescanOf(list);
}

void EnterLostFolder(FileListView& list, int32_t n) {
  NtfsVolumeDoc& doc = *list.Document;
  if (n < 0 || n >= doc.Items.Count()) return;
  StopScanOf(list);
  // Top-level items are bare folder record numbers, not packed items. The number is copied out now
  // because the rescan empties the array.
  const int32_t folder = int32_t(uint32_t(doc.Items.At(n)));
  doc.NavStack[0] = NavEntry{folder, 1, 0};
  std::strcpy(doc.Path, "\\?\\");
  doc.DeletedView = 0;
  doc.NavDepth = 1;
  doc.CurrentFolder = folder;
  RescanOf(list);
}

void LeaveToTopLevel(FileListView& list) {
  NtfsVolumeDoc& doc = *list.Document;
  StopScanOf(list);
  doc.NavDepth = 0;
  doc.CurrentFolder = -1;
  // Matches Rescan, which treats the top level as a deleted view.
  doc.DeletedView = 1;
  doc.Path[0] = 0;
  RescanOf(list);
}

void PopFolder(FileListView& list) {
  NtfsVolumeDoc& doc = *list.Document;
  if (doc.NavDepth <= 1) return;
  StopScanOf(list);
  // Exactly what entering the folder appended is cut.
  CutPanelPath(doc.Path, MaxPath, doc.NavStack[doc.NavDepth - 1].NameLength);
  // The depth drops first, so that the entry read next is the parent's. A parent left in its
  // deleted view has Deleted set to 1 and is shown that way again.
  --doc.NavDepth;
  doc.CurrentFolder = doc.NavStack[doc.NavDepth - 1].Folder;
  doc.DeletedView = doc.NavStack[doc.NavDepth - 1].Deleted;
  RestartScan(list);
}

void PushFolder(FileListView& list, int32_t itemIndex) {
  NtfsVolumeDoc& doc = *list.Document;
  // Depth and index are checked before anything changes, so a refused push leaves the path and the
  // stack as they were.
  if (doc.NavDepth >= MaxNavDepth || !list.Scan || itemIndex < 0 || itemIndex >= doc.Items.Count()) return;
  FileLineInfo info;
  char name[MaxPath + 1];
  // The name is looked up with the parent still as the current folder and the items still in
  // place; the changes below would spoil both.
  if (!GetPanelItemInfo(*list.Scan, doc.CurrentFolder, PanelItem{doc.Items.At(itemIndex)}, info, name)) return;
  StopScanOf(list);
  const uint8_t appended = AppendPanelPath(doc.Path, MaxPath, name);
  // NavDepth is the first free slot: at depth 1 the new folder goes into entry 1 and the depth
  // becomes 2.
  NavEntry& entry = doc.NavStack[doc.NavDepth];
  entry = NavEntry{info.RecordNumber, appended, 0};
  ++doc.NavDepth;
  doc.DeletedView = 0;
  doc.CurrentFolder = entry.Folder;
  RescanOf(list);
}

void RestartScan(FileListView& list) {
  StopScanOf(list);
  RescanOf(list);
}
