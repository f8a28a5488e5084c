// The application window of one opened drive. It fills the screen, carries
// the menu bar and owns everything that belongs to the drive: the physical
// disk, the mounted volume's document (which owns the file panel), the
// current object view, a one-row view of the whole disk at the bottom, the
// hint line with the memory figure, two splitters, the hand-over slot for
// the next object to show, a one-level back slot and the absolute sector
// under the cursor.
//
// Top to bottom: the menu-bar row; the work area (the file panel on the
// left, the vertical splitter, the object view on the right; without a
// panel the object view takes the whole width); the horizontal splitter;
// the bottom view; the hint row, whose last ten columns show the memory
// figure.
//
// Descriptors have one owner at a time: the DescriptorSlot, the BackSlot or
// the view that took one over. Views do not free theirs: the window frees a
// view's descriptor (or moves it into the BackSlot) before disposing of it.
#pragma once

#include <cstdint>

#include "disk/DriveTable.h"
#include "ui/CommandSet.h"
#include "ui/Window.h"
#include "viewer/ObjectDescriptor.h"

struct PhysicalDisk;
struct PartitionEntry;
class VolumeDocument;
class FilePanelBase;
class ObjectView;
class HintLine;
class MemoryIndicator;
class Splitter;

// How a new object view replaces the current one.
enum class RebuildMode : uint8_t {
  ReplaceObject = 0,  // the back slot is emptied
  KeepPanel = 1,      // a selected file panel stays open
  PushBack = 2,       // the object left goes into the back slot
  ViewAs = 3,         // the same object in another view: the slot shares the current view's buffer
};

// The boot record view kind of what sector holds (FAT, FAT32 or NTFS boot
// sector), DefaultViewKind for anything else.
ViewKind BootRecordViewKind(PhysicalDisk* disk, int32_t sector);

// What Search again repeats. The record kinds are brindemar-ntfs's, the
// table and folder sectors brindemar-fat's.
enum class SearchKind : uint8_t {
  None = 0,
  String = 1,
  BootSignature = 2,
  PartitionTable = 3,
  BootSector = 4,
  MftRecord = 5,
  IndexRecord = 6,
  Fat16Table = 7,
  Fat32Table = 8,
  FatDirectory = 9,
};
// Shared by every window for the whole run; None until the first search.
extern SearchKind SearchType;

class DiskWindow : public Window {
 public:
  // The window over bounds for the drive, or nil when the disk, the hint
  // line, the bottom view or the horizontal splitter cannot be made.
  static DiskWindow* Create(const Rect& bounds, const DriveInfo& drive);

  // Works on a window whose construction stopped half-way as well.
  void Done() override;
  void Draw(Canvas& canvas) override;
  // The command dispatch (the edition's).
  void HandleOwnEvent(Event& event) override;
  uint16_t GetHelpCtx() override;
  ::Menu* CreateMenu() override;

  // Shows the object of the DescriptorSlot in place of the current object
  // view. True when a new view took the place; false when the slot had
  // nothing to show, the current view refused to be left or no view could
  // be built (the slot is then emptied, the current view stays).
  bool RebuildObjectView(RebuildMode mode);
  // Removes the current object view; its descriptor is freed, or kept in
  // the BackSlot when freeDescriptor is false.
  void CloseObjectView(bool freeDescriptor);
  // Moves the current view's descriptor into the BackSlot (false without a
  // current view).
  bool PushBack();
  // Frees the BackSlot's descriptor when there is one.
  void DropBack();
  void ObjectViewFullWidth();
  void ObjectViewHalfWidth();
  void CloseFilePanel();
  // Fills the DescriptorSlot with the whole disk as a sector range, the
  // cursor on sector 0 (ViewKind left None).
  void SetWholeDiskObject();

  // The navigation the dispatch runs.
  // Esc: between the object shown and the one in the back slot, or from
  // the object view back to a selected file panel.
  void GoBack();
  // The bottom view's top edge moves by delta rows (never above row 5).
  void ResizeBottomView(int delta);
  // Ctrl+Left/Right beside a file panel: the object view's left edge.
  void MoveViewEdge(int delta);
  void GotoPhysicalSector();
  void GotoObjectRecord();
  // View as: the selected object view's object in a view of another kind;
  // for the bottom view, a new whole-disk object at its cursor.
  void ViewAs(uint16_t command);
  // The same with the view kind given.
  void ViewAsKind(ViewKind kind);
  // The boot record kind of `sector` with the backup-copy rules: a FAT32
  // boot sector 6 sectors into a track is the copy, an NTFS one on a
  // track's last sector too.
  ViewKind BootRecordKindAt(int32_t sector);
  // The view commands by focus: `objectView` while the object view has it
  // (the hex and text views alone for the bottom view), the document's
  // links while an object view is focused on a mounted volume, else
  // `links` off; then the hint line.
  void UpdateFocusCommands(const CommandBits& objectView, const CommandBits& links);
  void SearchString();
  void SearchAgain();
  void RunStringSearch();
  // The special-sector search of SearchType from CurrentSector; the sector
  // found is shown on the whole disk in the view of what was searched for.
  void FindSpecialSector();
  // The NTFS record search (FileRecordSignature or IndexRecordSignature)
  // from CurrentSector; the record found is shown in the mounted NTFS
  // volume when it lies in it, else on the whole disk.
  void FindRecordSignature(int kind);
  // The sector-range tools from CurrentSector, once every view agreed to
  // be left.
  void DoWriteSectorsToFile();
  void DoWriteFileToSectors();
  void DoFillZeroSectors();
  // The partition list's "Sectors correspond" and "Entries correspond".
  void ShowPartitionSector(const PartitionEntry& entry);
  void GotoTableEntry(int row);
  // Ctrl+P: the Partitions dialog in mount mode, on the row the focused
  // object view stands on.
  void RunPartitions();

  // The mounted volume (shell/DiskWindowVolume.cpp). Alt+C and Alt+S: the
  // prompts for a cluster and a sector of the volume.
  void GotoCluster();
  void GotoVolumeSector();
  // A volume command of the document (the Goto menu's, the links, what a
  // view asks for by record number): what it put into the slot is shown,
  // the object left kept for Esc.
  void VolumeCommand(uint16_t command, intptr_t info);
  // After the question, unmounts the volume and shows the whole disk at the
  // cursor sector. True when no volume is mounted any more; false when the
  // user said no or the object view refused to be left.
  bool DetachVolume();
  // Opens the document's file panel beside the object view (only focuses
  // an open one).
  void OpenFilePanel();

  PhysicalDisk* Disk = nullptr;           // owned
  VolumeDocument* Document = nullptr;     // owned, nil without a mounted volume
  FilePanelBase* Panel = nullptr;         // the document's, a child while open
  ObjectView* CurrentView = nullptr;      // owned, a child
  ObjectView* BottomView = nullptr;       // owned, a child
  HintLine* HintView = nullptr;           // a child
  Splitter* HorizontalSplitter = nullptr; // a child; also the panel's progress row
  Splitter* VerticalSplitter = nullptr;   // owned; a child while panel and view are both shown
  MemoryIndicator* MemoryView = nullptr;  // a child, nil when it could not be made
  ObjectDescriptor DescriptorSlot;        // the next object to show (ViewKind None: empty)
  ObjectDescriptor BackSlot;              // the object Esc goes back to
  int16_t BackCount = 0;                  // 0 or 1: whether BackSlot holds one
  int32_t CurrentSector = 0;              // absolute sector under the cursor, -1 unmapped

 private:
  DiskWindow(const Rect& bounds);
  bool Build(const DriveInfo& drive);
  void MoveToBackSlot(ObjectView* view);
};
