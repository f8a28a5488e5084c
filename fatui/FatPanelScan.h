// The FAT file panel's listing: what it lists and how. In a folder the
// panel lists the folder's entries, live ones in the normal view and
// deleted ones in the deleted view, folders in front of files; at its top
// level it lists the lost folders: first sectors of folder runs that the
// detection found on the disk and that begin a cluster of this volume.
// The listing is built in the background, one directory entry or one
// candidate sector per step.
#pragma once

#include <cstdint>
#include <string_view>

#include "fat/DirReader.h"
#include "fat/FatDirEntry.h"
#include "fat/LongName.h"
#include "fat/RunList.h"
#include "fatui/FatPanelState.h"

struct FatVolume;

// The lost-folder candidates: the sectors where the detection met the first
// sector of a run of folder sectors, in the order found. The list may grow
// between steps (the scan asks for it at every step).
class FatFolderSectors {
 public:
  virtual ~FatFolderSectors() = default;
  virtual int32_t Count() const = 0;
  // Sector `index`; -1 outside 0 .. Count() - 1.
  virtual int32_t At(int32_t index) const = 0;
};

// The list that shows the items, as the scans see it. Lines are the pseudo
// lines ("..", the deleted entries, the root folder) and then the items.
class FatPanelListSink {
 public:
  virtual ~FatPanelListSink() = default;
  // Brings the list up to date after an item was added: `range` lines, the
  // focus on `focusLine` (clamped into the range), `folders` items in front
  // (the items from the old count of them on moved down a line).
  virtual void UpdateListRange(int32_t range, int32_t focusLine, int32_t folders) = 0;
  // The same at the end of a listing, then the whole list redrawn.
  virtual void ResetListRange(int32_t range, int32_t focusLine, int32_t folders) = 0;
  virtual void ShowScanProgress(std::string_view text) = 0;
};

enum class FatScanMode : uint8_t { Idle = 0, LostFolders = 1, FolderListing = 3 };

struct FatPanelScanState {
  FatPanelScanState() = default;
  FatPanelScanState(const FatPanelScanState&) = delete;
  FatPanelScanState& operator=(const FatPanelScanState&) = delete;

  FatVolume* Volume = nullptr;
  FatPanelState* Document = nullptr;  // the items filled and the navigation
  FatPanelListSink* Panel = nullptr;
  uint8_t DeletedView = 0;
  // The item that stays focused while items are inserted before it (the
  // focused line less the pseudo lines; negative on a pseudo line).
  int32_t FocusedItem = -1;
  int16_t PseudoLines = 1;
  int16_t Tick = 0;   // 0..31: the progress text is shown at 0
  uint8_t Abort = 0;
  const FatFolderSectors* Sectors = nullptr;  // nil: no detection ran
  int32_t DataStart = 0;
  int32_t SectorsPerCluster = 1;
  uint8_t ChainOpen = 0;   // Folder holds the listed folder's chain
  RunList Folder;          // stays open after the listing, for reading entries back
  DirReader Reader;
  int32_t ListedFolder = -1;  // its start cluster (-1 the top level, 0 the root)
  // The cluster the ".." entry names (not listed), -1 where it is listed.
  int32_t ParentFolder = -1;
  int32_t Candidate = 0;       // index into Sectors
  uint8_t* SectorBuffer = nullptr;  // MemBlock of one sector
  uint16_t BufferSize = 0;
  FatScanMode Mode = FatScanMode::Idle;
};

// Ends whatever the scan holds: the sector buffer, the reader, the chain.
// The mode becomes idle.
void FatReleaseScan(FatPanelScanState& scan);

// Starts the top-level listing. The scan's Volume, Document, Panel and
// Sectors are set; the focused line is `focusedLine`. Without candidate
// sectors, or without memory for the sector buffer, only the root line is
// listed.
void FatStartTopLevelScan(FatPanelScanState& scan, int32_t focusedLine);
// Starts the listing of folder `folder` (0 the root) in the normal or the
// deleted view; its ".." entry is not listed when it names `parent` (-1:
// it is listed, as in a lost folder, which has no parent to go back to).
// A folder whose chain cannot be built, or no memory for the reader, lists
// nothing but its pseudo lines.
void FatStartFolderScan(FatPanelScanState& scan, int32_t folder, int32_t parent, bool deleted, int32_t focusedLine);
// One candidate sector, one directory entry; nothing while idle.
void ScanLostFolderStep(FatPanelScanState& scan);
void ScanFolderStep(FatPanelScanState& scan);
void FatScanStep(FatPanelScanState& scan);

// Adds a line (a folder after the folders, a file at the end), keeping the
// focus on its item; false when the list is full.
bool FatAddPanelItem(FatPanelScanState& scan, int32_t cluster, int32_t second, bool isFolder);

// The 32-byte entry at byte `position` of a folder and its name (the long
// name, else the 8.3 name); false when the entry cannot be read whole.
bool ReadPanelEntry(FatVolume& volume, const RunList& folder, uint32_t position, FatDirEntry& entry, LongName& name);

// The progress row's closing text: the item count, and the warning when
// the heap ran out before the listing did.
void FatShowItemCount(FatPanelScanState& scan);
