// Enter and Ctrl+Enter on the FAT file panel's lines, what the focused
// line names, and the folder path the panel walks (kept in the volume
// document).
#include <algorithm>
#include <cstring>

#include "fat/FatLayout.h"
#include "fat/FatVolume.h"
#include "fatui/FatFilePanel.h"
#include "fatui/FatObjectOpeners.h"
#include "shell/Commands.h"
#include "shell/FilePanelBase.h"
#include "viewer/ObjectDescriptor.h"

namespace {

constexpr std::size_t MaxPath = FatPanelPathBytes - 1;  // 259 characters

// Null when the owner is not a FAT file panel; RestartListing then does nothing.
FatFilePanel* PanelOf(FatFileListView& list) { return dynamic_cast<FatFilePanel*>(list.Owner); }

// The window's slot, emptied for an opener; nil without one.
ObjectDescriptor* EmptySlot(FatFileListView& list) {
  if (!list.Slot) return nullptr;
  FreeDescriptor(*list.Slot);
  return list.Slot;
}

// A slot without a view kind holds nothing to show, so a failed open posts no command.
void ShowInView(FatFileListView& list) {
  if (list.Slot && list.Slot->ViewKind != ViewKind::None)
    list.PostEvent(EvCommand, CmdShowPanelObject, reinterpret_cast<intptr_t>(list.Slot));
}

// Folder `folder` in the object view (Ctrl+Enter on a folder line).
void ShowFolder(FatFileListView& list, int32_t folder) {
  if (ObjectDescriptor* slot = EmptySlot(list)) {
    if (OpenFatDirectoryObject(*list.Volume, folder, *slot)) ShowInView(list);
  }
}

// The current folder with the cursor on entry `slotIndex`.
bool OpenFolderAtSlot(FatFileListView& list, int32_t slotIndex, ObjectDescriptor& slot) {
  FatVolume& volume = *list.Volume;
  if (!OpenFatDirectoryObject(volume, list.Doc->CurrentFolder, slot)) return false;
  const int32_t perSector = volume.BytesPerSector / int32_t(FatDirEntryLayout::Size);
  if (perSector > 0 && slotIndex >= 0) {
    // With 512-byte sectors of 16 entries, slot 35 is record 2, item 3, offset 96.
    slot.CursorRecord = slotIndex / perSector;
    slot.CursorOffset = slotIndex % perSector * int32_t(FatDirEntryLayout::Size);
    slot.CursorItem = slotIndex % perSector;
  }
  slot.ViewKind = ViewKind::FatDirectory;
  return true;
}

// Rescan reads the depth, the stack and the deleted flag from the document, so callers set these
// first.
void RestartListing(FatFileListView& list) {
  if (FatFilePanel* panel = PanelOf(list)) {
    panel->StopScan();
    panel->Rescan();
  }
}

// Enters `folder` from the current level, `name` appended to the path.
void PushFolder(FatFileListView& list, int32_t folder, const char* name) {
  FatPanelState& doc = *list.Doc;
  // Tested before the path is touched: at full depth Enter changes nothing.
  if (doc.NavDepth >= FatMaxNavDepth) return;
  // The length really appended is kept in the stack entry, because LeaveFolder cuts the path by
  // it.
  const uint8_t appended = AppendPanelPath(doc.Path, MaxPath, name);
  doc.NavStack[doc.NavDepth] = FatNavEntry{folder, appended, 0};
  ++doc.NavDepth;
  doc.DeletedView = 0;
  doc.CurrentFolder = folder;
  RestartListing(list);
}

// ".." without Ctrl: out of the deleted view, else one level up.
void LeaveFolder(FatFileListView& list) {
  FatPanelState& doc = *list.Doc;
  // The deleted view lies on top of its folder, so the first ".." just returns to the ordinary
  // listing, with depth and path unchanged.
  if (doc.DeletedView) {
    doc.DeletedView = 0;
    if (doc.NavDepth > 0) doc.NavStack[doc.NavDepth - 1].Deleted = 0;
    RestartListing(list);
    return;
  }
  if (doc.NavDepth <= 0) return;
  // Taken before the depth drops, as it belongs to the folder being left. From depth 3,
  // NavStack[2] gives the length to cut and NavStack[1] the folder to list.
  const uint8_t appended = doc.NavStack[doc.NavDepth - 1].NameLength;
  --doc.NavDepth;
  if (doc.NavDepth == 0) {
    doc.CurrentFolder = -1;
    doc.DeletedView = 1;
    doc.Path[0] = 0;
  } else {
    // Exactly what entering the folder appended is cut.
    CutPanelPath(doc.Path, MaxPath, appended);
    doc.CurrentFolder = doc.NavStack[doc.NavDepth - 1].Folder;
    // A folder entered from the deleted view leads back to that view, since PushFolder leaves the
    // parent's flag as it was.
    doc.DeletedView = doc.NavStack[doc.NavDepth - 1].Deleted;
  }
  RestartListing(list);
}

}  // namespace

// The outputs may be filled even when the result is false, for example with a cluster out of
// range, so callers must test the result before using them.
bool FatGetPanelSelection(FatFileListView& list, int32_t& cluster, bool& isFolder, int32_t* slotIndex,
                          FatDirEntry* entry, char (*name)[MaxLongName + 1]) {
  cluster = 0;
  isFolder = false;
  if (slotIndex) *slotIndex = -1;
  FatPanelScanState* scan = list.Scan;
  const FatVolume& volume = *list.Volume;
  const FatPanelState& doc = *list.Doc;
  const int32_t line = list.Focused;
  if (!scan || line < 0) return false;
  if (doc.CurrentFolder == -1) {
    isFolder = true;
    if (line == 0) {
      // FAT32 keeps its root folder in a cluster chain; FAT12 and FAT16 keep it in a fixed area
      // with no cluster number, for which 0 stands.
      cluster = volume.Type == Fat32 ? volume.RootCluster : 0;
      return true;
    }
    if (line - 1 >= doc.Items.Count()) return false;
    cluster = doc.Items.At(line - 1).Cluster;
    return true;
  }
  if (line < scan->PseudoLines) return false;
  const FatPanelLine* item = list.ItemLine(line - scan->PseudoLines);
  if (!item) return false;
  cluster = item->Entry.StartCluster(volume.Type);
  isFolder = item->Entry.IsFolder();
  // Position counts bytes from the start of the folder: byte 96 is slot 3.
  if (slotIndex) *slotIndex = item->Position / int32_t(FatDirEntryLayout::Size);
  if (entry) *entry = item->Entry;
  if (name) std::memcpy(*name, item->Name, sizeof item->Name);
  // Cluster 0: the root folder (a ".." entry) or an empty file.
  return cluster == 0 || (cluster >= 2 && cluster <= volume.HighestCluster);
}

void FatPanelEnter(FatFileListView& list, bool ctrl) {
  if (!list.Owner || !list.Scan) return;
  FatPanelState& doc = *list.Doc;
  const int32_t line = list.Focused;
  if (doc.CurrentFolder == -1) {
    int32_t folder = 0;
    bool isFolder = false;
    if (line != 0 && (!FatGetPanelSelection(list, folder, isFolder) || !isFolder)) return;
    if (ctrl) {
      ShowFolder(list, folder);
      return;
    }
    // The first level records an appended length of 0: leaving it clears the whole path, so
    // nothing has to be cut.
    doc.NavStack[0] = FatNavEntry{folder, 0, 0};
    std::strcpy(doc.Path, line == 0 ? "\\\\" : "\\?\\");
    doc.CurrentFolder = folder;
    doc.DeletedView = 0;
    doc.NavDepth = 1;
    RestartListing(list);
    return;
  }
  if (line == 0) {
    // Ctrl on ".." shows the listed folder itself, not its parent.
    if (ctrl)
      ShowFolder(list, doc.CurrentFolder);
    else
      LeaveFolder(list);
    return;
  }
  if (line == 1 && !doc.DeletedView) {
    if (ctrl) return;
    doc.DeletedView = 1;
    // Kept in the stack as well, so that coming back from a folder below opens the deleted view
    // again.
    if (doc.NavDepth > 0) doc.NavStack[doc.NavDepth - 1].Deleted = 1;
    RestartListing(list);
    return;
  }
  int32_t cluster = 0, slotIndex = -1;
  bool isFolder = false;
  FatDirEntry entry;
  char name[MaxLongName + 1];
  if (!FatGetPanelSelection(list, cluster, isFolder, &slotIndex, &entry, &name)) return;
  if (!ctrl && isFolder) {
    PushFolder(list, cluster, name);
    return;
  }
  // Emptied only now, so a line that names nothing leaves the previous object in place. The entry
  // and name used below are copies, not pointers into the line cache.
  ObjectDescriptor* slot = EmptySlot(list);
  if (!slot) return;
  // An empty file has no data: its entry is shown; so is one whose data
  // cannot be opened.
  if (isFolder || cluster != 0) {
    // FatOpenPanelEntry leaves the slot empty when it fails, so the folder can be opened into it
    // instead.
    if (!FatOpenPanelEntry(list, slotIndex, entry, name, *slot)) OpenFolderAtSlot(list, slotIndex, *slot);
  } else {
    OpenFolderAtSlot(list, slotIndex, *slot);
  }
  ShowInView(list);
}

bool FatOpenPanelEntry(FatFileListView& list, int32_t slotIndex, const FatDirEntry& entry, const char* name,
                       ObjectDescriptor& slot) {
  // The top level lists folders without directory slots, so no entry can be opened there.
  if (!list.Volume || list.Doc->CurrentFolder == -1 || slotIndex < 0) return false;
  if (OpenDirEntry(*list.Volume, list.Doc->CurrentFolder, slotIndex, entry, name, slot)) return true;
  // Whatever a failed opener left behind is freed, as callers may use the slot again at once.
  FreeDescriptor(slot);
  return false;
}
