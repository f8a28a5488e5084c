// The NTFS file panel's listing: what it lists and how. The panel lists one
// folder of the mounted volume, or at its top level the root folder and the
// "lost" folders (folder record numbers that files name as their parent but
// for which no folder record was seen). The listing is built in the
// background, one index entry or one MFT record per step, by walking the
// folder's $I30 index, the volume's $MFT data or the MFT fragments that the
// volume detection found on the disk.
//
// A folder listing in the normal view runs the index scan, then a pass over
// $MFT for records that name the folder but are missing from its index. The
// deleted view runs a pass over $MFT listing the records not in use, then a
// pass over the detected fragments that the live $MFT does not cover (a
// volume without $MFT runs that pass alone). The top level collects lost
// folders in both passes.
//
// In a folder listing the items are PanelItems, folders first (in the order
// found), then files. At the top level each item is a folder record number,
// in two ascending runs: the lost folders (FrontCount of them, shown), then
// the folders seen to exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ntfs/IndexCursor.h"
#include "ntfs/NtfsFile.h"
#include "ntfsui/PanelItem.h"
#include "ntfsui/PanelItemArray.h"
#include "ntfsui/RecordBitmap.h"

struct FragmentOrder;
struct MftFragmentTable;
struct NtfsAttr;
struct NtfsVolume;
struct PhysicalDisk;

// What the panel lists from: the volume document's volume, the disk's
// fragment table and this volume's order of its fragments, and the item
// array it fills. None of them is owned.
struct PanelSource {
  NtfsVolume* Volume = nullptr;
  MftFragmentTable* Fragments = nullptr;
  const FragmentOrder* Order = nullptr;
  PanelItemArray* Items = nullptr;
};

// The list that shows the items, as the scans see it. Lines are the pseudo
// lines ("..", the deleted files, the root folder) and then the items.
class PanelListSink {
 public:
  virtual ~PanelListSink() = default;
  // Brings the list up to date after items were added: `range` lines, the
  // focus on `focusLine` (clamped into the range), and items from
  // `frontSplit` on moved by an insertion in front of them.
  virtual void UpdateListRange(int32_t range, int32_t focusLine, int32_t frontSplit) = 0;
  // The same, then the whole list redrawn; the focus scrolled into view.
  virtual void ResetListRange(int32_t range, int32_t focusLine, int32_t frontSplit) = 0;
  virtual void ShowScanProgress(std::string_view text) = 0;
};

enum class ScanMode : uint8_t { Idle = 0, MftPass = 1, IndexScan = 2 };

struct PanelScanState {
  PhysicalDisk* Disk = nullptr;
  PanelSource Document;
  int32_t Folder = -1;        // MFT record number of the listed folder; -1 the top level
  uint8_t DeletedView = 0;
  // When clear, only records whose in-use flag differs from the deleted-view
  // flag are listed.
  uint8_t ListAll = 0;
  uint8_t UseMft = 0;         // the MFT pass walks $MFT (else the fragments)
  uint8_t TopLevel = 0;       // the MFT pass collects lost folders
  PanelListSink* Panel = nullptr;
  int32_t FrontCount = 0;     // folders in a folder listing, lost folders at the top level
  // The item that stays focused while items are inserted before it (the
  // focused line less the pseudo lines; negative on a pseudo line).
  int32_t FocusedItem = -1;
  int16_t PseudoLines = 1;
  int16_t Tick = 0;           // 0..31: the progress text is shown at 0
  uint8_t Abort = 0;
  NtfsVolume* Volume = nullptr;
  NtfsAttr* MftData = nullptr;  // $MFT's unnamed $DATA, or nil without $MFT
  uint16_t RecordSize = 0;
  NtfsFile FolderFile;        // the listed folder while FolderOpen
  int32_t ClustersPerIndexRecord = 0;
  int32_t IndexRecordSize = 0;
  uint8_t FolderOpen = 0;     // stays set after the index scan, for reading entries back
  IndexCursor Cursor;
  int32_t CurrentRecord = 0;
  int32_t FragmentIndex = 0;  // position in the document's FragmentOrder
  int32_t RecordInFragment = 0;
  int32_t RecordsDone = 0;
  int32_t RecordsTotal = 0;
  int32_t BufferSize = 0;     // of RecordBuffer; 0 once freed
  std::byte* RecordBuffer = nullptr;  // MemBlock of one MFT record
  ScanMode Mode = ScanMode::Idle;
  // The records already listed, for the duplicate test: as $MFT records,
  // and as index entries of folders and of files.
  RecordBitmap ListedRecords;
  RecordBitmap FolderEntries;
  RecordBitmap FileEntries;
  // Entries whose index position does not fit an item (never listed).
  int32_t UnpackableItems = 0;
};

// Ends whatever the scan holds: the record buffer, the cursor, the folder
// file, the duplicate sets. The mode becomes idle.
void ReleaseScan(PanelScanState& scan);

// Starts the top-level listing (an MFT pass collecting lost folders).
void StartTopLevelScan(PanelScanState& scan);
// Starts a folder listing: the index scan, or an MFT pass.
void StartFolderScan(PanelScanState& scan);
// Sets up one MFT pass over $MFT (useMft, when the scan has $MFT data) or
// over the ordered fragments; false when there is nothing to walk or no
// memory for the record buffer.
bool BeginMftScan(PanelScanState& scan, bool useMft, bool topLevel);
// One step of the running pass (nothing while idle).
void ScanMftStep(PanelScanState& scan);
void ScanIndexStep(PanelScanState& scan);
void ScanStep(PanelScanState& scan);
// Advances the fragment pass; false at the order's end or with a full array.
bool NextFragmentRecord(PanelScanState& scan);

// Adds one line of a folder listing. False when it was not added: a record
// already listed, a full array, an item that cannot be packed.
bool AddPanelItem(PanelScanState& scan, int32_t recordNumber, int32_t kind, int64_t value, bool isFolder);

// The top level: a record's $FILE_NAMEs name folders that may be lost, its
// $INDEX_ROOT shows its folder (the base record's, for an extension record)
// to exist. True when the list may have changed.
bool ProcessTopLevelRecord(PanelScanState& scan, std::span<const std::byte> record);
void AddLostFolderRef(PanelScanState& scan, int32_t folder);
void MarkFolderSeen(PanelScanState& scan, int32_t folder);

// Whether the record has a $FILE_NAME whose parent (low 32 bits of the
// reference) is `folder`; isFolder tells whether it has an $INDEX_ROOT $I30.
bool NamesFolderAsParent(bool& isFolder, std::span<const std::byte> record, int32_t folder);
// Bit 1 (directory) of the record header's flags.
bool IsFolderRecord(std::span<const std::byte> record);
// The $FILE_NAME value when it is long enough for its fixed part and the
// name its length byte gives; else empty.
std::span<const std::byte> SoundFileName(std::span<const std::byte> value);

// The progress texts.
void ShowItemCount(PanelScanState& scan);
