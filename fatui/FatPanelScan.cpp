/*
 * Builds the panel's listing step by step, with FatPanelScanState holding everything between the
 * steps. A start function releases what the last scan held, empties the items and sets the mode
 * last, once its buffer or chain is ready. FatScanStep then handles one sector or entry per call
 * until the end, a full list or Abort makes the mode idle again. Finds pass through
 * FatAddPanelItem with a second number: the candidate index for a lost folder, the entry's byte
 * position in a folder listing, which is the position ReadPanelEntry takes.
 */
#include "fatui/FatPanelScan.h"

#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "disk/IoRequest.h"
#include "disk/PhysicalDisk.h"
#include "fat/ChainRead.h"
#include "fat/FatChain.h"
#include "fat/FatVolume.h"
#include "fat/SectorRecognisers.h"

namespace {

constexpr int16_t TicksPerProgress = 32;
constexpr int DiskRead = 2;

FatPanelItems& Items(FatPanelScanState& scan) { return scan.Document->Items; }

// Clearing the pointer lets this run again: the end of a scan frees the buffer, and the next start
// calls it once more.
void FreeSectorBuffer(FatPanelScanState& scan) {
  if (scan.SectorBuffer) MemFree(scan.SectorBuffer);
  scan.SectorBuffer = nullptr;
  scan.BufferSize = 0;
}

// The reader was opened over Folder, so it is closed before the run list is freed.
void CloseChain(FatPanelScanState& scan) {
  scan.Reader.Close();
  scan.Folder.Free();
  scan.ChainOpen = 0;
}

void ShowProgressText(FatPanelScanState& scan, const char* format, FormatArgs& args) {
  if (!scan.Panel) return;
  char text[132];
  FormatText(text, format, args, 131);
  scan.Panel->ShowScanProgress(text);
}

void Tick(FatPanelScanState& scan) {
  // Runs 0 to 31 and wraps, so progress is shown on the first counted step and on every 32nd after
  // it.
  if (++scan.Tick >= TicksPerProgress) scan.Tick = 0;
}

// Whether two start clusters name the same folder: on FAT32 the root is
// named 0 in ".." entries and by its cluster elsewhere.
bool SameFolder(const FatVolume& volume, int32_t a, int32_t b) {
  if (a == b) return true;
  if (volume.Type != Fat32) return false;
  // With RootCluster 2, clusters 0 and 2 are the same folder, while 2 and 5 are not.
  const auto isRoot = [&](int32_t c) { return c == 0 || c == volume.RootCluster; };
  return isRoot(a) && isRoot(b);
}

void EndLostFolderScan(FatPanelScanState& scan) {
  FatShowItemCount(scan);
  FreeSectorBuffer(scan);
  scan.Mode = FatScanMode::Idle;
  if (!scan.Abort && scan.Panel) {
    // Lost folders are all added as folders, so the item count serves as the folder count too.
    const int32_t count = Items(scan).Count();
    scan.Panel->ResetListRange(count + scan.PseudoLines, scan.FocusedItem + scan.PseudoLines, count);
  }
}

void EndFolderScan(FatPanelScanState& scan) {
  // The chain stays open: the lines read their entries back through it.
  scan.Reader.Close();
  scan.Mode = FatScanMode::Idle;
  FatShowItemCount(scan);
  if (!scan.Abort && scan.Panel) {
    scan.Panel->ResetListRange(Items(scan).Count() + scan.PseudoLines, scan.FocusedItem + scan.PseudoLines,
                               Items(scan).FolderCount());
  }
}

}  // namespace

void FatReleaseScan(FatPanelScanState& scan) {
  FreeSectorBuffer(scan);
  CloseChain(scan);
  scan.Mode = FatScanMode::Idle;
}

void FatShowItemCount(FatPanelScanState& scan) {
  FormatArgs args;
  args.Push32(uint32_t(Items(scan).Count()));
  ShowProgressText(scan, Items(scan).Exhausted() ? "%lu items  Out of memory: the list is not complete" : "%lu items  ",
                   args);
}

void FatStartTopLevelScan(FatPanelScanState& scan, int32_t focusedLine) {
  FatReleaseScan(scan);
  Items(scan).Clear();
  scan.ListedFolder = -1;
  scan.ParentFolder = -1;
  scan.DeletedView = 1;
  scan.PseudoLines = 1;
  scan.FocusedItem = focusedLine - 1;
  scan.Tick = 0;
  scan.Abort = 0;
  if (!scan.Sectors || !scan.Volume) return;
  const FatVolume& volume = *scan.Volume;
  scan.DataStart = volume.FirstDataSector;
  // The step divides by this value, so a zero from the volume becomes 1.
  scan.SectorsPerCluster = volume.SectorsPerCluster ? volume.SectorsPerCluster : 1;
  scan.Candidate = 0;
  scan.BufferSize = volume.BytesPerSector;
  scan.SectorBuffer = static_cast<uint8_t*>(MemAlloc(scan.BufferSize));
  if (!scan.SectorBuffer) {
    scan.BufferSize = 0;
    return;
  }
  scan.Mode = FatScanMode::LostFolders;
}

void ScanLostFolderStep(FatPanelScanState& scan) {
  if (scan.Mode != FatScanMode::LostFolders) return;
  if (scan.Abort || !scan.Sectors || scan.Candidate >= scan.Sectors->Count()) {
    EndLostFolderScan(scan);
    return;
  }
  FatVolume& volume = *scan.Volume;
  const int64_t sector = scan.Sectors->At(scan.Candidate);
  // Clusters are numbered from 2 at DataStart. With DataStart 1000 and 8 sectors per cluster,
  // sector 1016 has offset 16 and is cluster 4; sector 1017 is passed over because 17 is not a
  // multiple of 8.
  const int64_t offset = sector - scan.DataStart;
  // Only a sector that begins a cluster of this volume can begin a folder
  // of it; folder sectors of other volumes on the disk fall outside.
  if (sector >= 0 && offset >= 0 && offset % scan.SectorsPerCluster == 0 &&
      offset / scan.SectorsPerCluster + 2 <= volume.HighestCluster) {
    const int32_t cluster = int32_t(offset / scan.SectorsPerCluster + 2);
    // A sector that cannot be read is no folder.
    const bool read = ReadWriteSectors(DiskRead, volume.Disk, int32_t(sector), 1, scan.SectorBuffer) == 0;
    const std::span<const uint8_t> bytes(scan.SectorBuffer, scan.BufferSize);
    bool startsFolder = false;
    if (read && IsDirectorySector(scan.BufferSize, bytes, volume.HighestCluster, &startsFolder, volume.Type)) {
      // A subfolder's first sector names its own cluster in its "." entry.
      const bool fits = !startsFolder || FatDirEntry::From(bytes).StartCluster(volume.Type) == cluster;
      // A sector inside a folder's run has no "." entry to compare, so it fits without the check.
      // A failed add means the list is full, which ends the scan.
      if (fits && !FatAddPanelItem(scan, cluster, scan.Candidate, true)) {
        EndLostFolderScan(scan);
        return;
      }
    }
  }
  // Rejected sectors advance the index too, or the next step would test the same one again.
  ++scan.Candidate;
  if (scan.Tick == 0) {
    FormatArgs args;
    args.Push32(uint32_t(Items(scan).FolderCount())).Push32(uint32_t(Items(scan).Count()));
    ShowProgressText(scan, "%lu/%lu items  ", args);
  }
  Tick(scan);
}

void FatStartFolderScan(FatPanelScanState& scan, int32_t folder, int32_t parent, bool deleted, int32_t focusedLine) {
  FatReleaseScan(scan);
  Items(scan).Clear();
  scan.ListedFolder = folder;
  scan.ParentFolder = parent;
  scan.DeletedView = deleted ? 1 : 0;
  scan.PseudoLines = deleted ? 1 : 2;
  scan.FocusedItem = focusedLine - scan.PseudoLines;
  scan.Tick = 0;
  scan.Abort = 0;
  if (!scan.Volume) return;
  FatVolume& volume = *scan.Volume;
  // A FAT32 root is an ordinary chain and needs its real cluster. ListedFolder keeps the 0, and
  // SameFolder matches the two.
  const int32_t start = folder == 0 && volume.Type == Fat32 ? volume.RootCluster : folder;
  if (!OpenChain(volume, start, 0, scan.Folder)) return;
  scan.ChainOpen = 1;
  // On failure the mode stays idle but the chain stays open, until the next FatReleaseScan frees
  // it.
  if (!scan.Reader.Open(volume, scan.Folder)) return;
  scan.DataStart = volume.FirstDataSector;
  scan.SectorsPerCluster = volume.SectorsPerCluster ? volume.SectorsPerCluster : 1;
  scan.Mode = FatScanMode::FolderListing;
}

void ScanFolderStep(FatPanelScanState& scan) {
  if (scan.Mode != FatScanMode::FolderListing) return;
  if (scan.Abort || !scan.Reader.Next()) {
    EndFolderScan(scan);
    return;
  }
  const FatVolume& volume = *scan.Volume;
  const FatDirEntry& entry = scan.Reader.Entry();
  if (scan.Reader.IsShortEntry()) {
    // Keeps deleted entries to the deleted view and live ones to the normal view. Returning here
    // also skips the tick, so entries of the other view do not count towards progress.
    if (entry.IsDeleted() != (scan.DeletedView != 0)) return;
    if (!entry.IsLabel()) {
      const int32_t cluster = entry.StartCluster(volume.Type);
      // Dot entries are told by cluster, not by name: listing folder 20 with parent 5 drops folder
      // entries that start at 20 or 5. Requiring a folder keeps empty files, whose start cluster
      // is 0, in a listing of the root.
      const bool folder = entry.IsFolder();
      // The folder's own "." entry, and its ".." below the first level.
      const bool dotEntry = folder && (SameFolder(volume, cluster, scan.ListedFolder) ||
                                       (scan.ParentFolder != -1 && SameFolder(volume, cluster, scan.ParentFolder)));
      if (!dotEntry && !FatAddPanelItem(scan, cluster, int32_t(scan.Reader.Position()), folder)) {
        EndFolderScan(scan);
        return;
      }
    }
  }
  if (scan.Tick == 0) FatShowItemCount(scan);
  Tick(scan);
}

void FatScanStep(FatPanelScanState& scan) {
  switch (scan.Mode) {
    case FatScanMode::LostFolders: ScanLostFolderStep(scan); break;
    case FatScanMode::FolderListing: ScanFolderStep(scan); break;
    case FatScanMode::Idle: break;
  }
}

bool FatAddPanelItem(FatPanelScanState& scan, int32_t cluster, int32_t second, bool isFolder) {
  FatPanelItems& items = Items(scan);
  const int32_t index = items.Add(FatPanelItem{cluster, second}, isFolder);
  if (index < 0) return false;
  // An insertion at or before the focused item pushes it down: with item 4 focused, an add at 2
  // makes it 5 and an add at 6 leaves it. A negative value, a pseudo line, stays put.
  if (scan.FocusedItem >= index) ++scan.FocusedItem;
  if (scan.Panel) {
    scan.Panel->UpdateListRange(items.Count() + scan.PseudoLines, scan.FocusedItem + scan.PseudoLines,
                                items.FolderCount());
  }
  return true;
}

bool ReadPanelEntry(FatVolume& volume, const RunList& folder, uint32_t position, FatDirEntry& entry, LongName& name) {
  uint8_t bytes[FatDirEntryLayout::Size] = {};
  IoRequest request{0, bytes, FatDirEntryLayout::Size};
  const FatResult result = ReadChainBytes(volume, folder, position, request);
  // A short read counts as a failure, and `entry` and `name` are then left untouched.
  if (result != FatOk || request.Count != FatDirEntryLayout::Size) return false;
  entry = FatDirEntry::From(bytes);
  LongNameOfEntry(volume, folder, position, name);
  return true;
}
