// The FAT detection dialog: its layout, its lines and commands, the scan's
// running state and the opening of the detection on a disk.
#include "fatui/FatDetectDialog.h"

#include <algorithm>
#include <cstring>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "disk/ScanRangeDialog.h"
#include "fat/FatDetectionScan.h"
#include "ui/Button.h"
#include "ui/Commands.h"
#include "ui/StaticText.h"

namespace {

constexpr int DialogWidth = 78;
constexpr int DialogHeight = 16;
constexpr uint16_t LineLength = 64;
constexpr int CandidateLine = 63;  // blanks a candidate's line starts from
// A multiple of four steps is what reaches the refresh test in FatScanStep, so StepsPerRefresh has
// to be a multiple of this for the list to be refreshed at exactly step 64.
constexpr int StepsPerProgress = 4;
constexpr int StepsPerRefresh = 64;

void SetLine(InputLine* line, const FormatArgs& args) {
  if (!line) return;
  line->SetData(ArgView(args));
  line->DrawView();
}

// What the detector tells its dialog.
void VolumeAdded(void* dialog, int16_t row) {
  FatFoundVolumeListView* list = static_cast<FatDetectDialog*>(dialog)->CandidateList;
  if (!list) return;
  // The range has to take in the new row before DrawItem is asked for it; GetText reads the same
  // VolumeCount.
  list->SetRange(static_cast<FatDetectDialog*>(dialog)->Detector->VolumeCount);
  list->DrawItem(row);
  // The first candidate takes the focus, so that the mount command has a row to read.
  if (list->Focused < 0) list->SetFocused(0, true);
}

void DisposeDialog(void* dialog) { DestroyView(static_cast<FatDetectDialog*>(dialog)); }

// OpenFatDetection stores this table's address in the detector, so it must have static storage and
// cannot move into a function.
constexpr FatDetectorDialogHooks Hooks{VolumeAdded, DisposeDialog};

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

}  // namespace

// ---- The candidate list ----

FatFoundVolumeListView::FatFoundVolumeListView(const Rect& bounds, uint16_t bytesPerSector, FatDetector* detector)
    : ListView(bounds, 0, SvVBar), BytesPerSector(bytesPerSector), Detector(detector) {}

// Lays the row out on a line of blanks at fixed columns that stand under the heading text built in
// Build; moving a column means changing both.
void FatFoundVolumeListView::GetText(ItemIndex index, char* text, int16_t, ListColours&) {
  text[0] = '\0';
  if (!Detector || index < 0 || index >= Detector->VolumeCount) return;
  const FoundFatVolume& v = Detector->Volumes[size_t(index)];
  char line[CandidateLine + 1];
  std::memset(line, ' ', CandidateLine);
  line[CandidateLine] = '\0';
  char head[40];
  FormatArgs args;
  args.Push32(uint32_t(index)).Push32(uint32_t(v.SectorsPerCluster) * BytesPerSector).Push32(uint32_t(v.DataStart));
  // The three numbers take 4 + 2 + 5 + 1 + 10 = 22 characters and the width name 6 more, so the
  // head normally ends before the first mark at column 29. For example, 8 sectors of 512 bytes
  // show as 4096.
  char* end = FormatText(head, "%4lu: %5lu %10lu", ArgView(args), 30);
  const char* kind = v.Kind == FoundKindFat16   ? " FAT16"
                     : v.Kind == FoundKindFat32 ? " FAT32"
                     : v.Kind == FoundKindFat12 ? " FAT12"
                                                : "";
  std::strcpy(end, kind);
  // Copied without its terminator, so that the blanks behind it stay part of the line.
  std::memcpy(line, head, std::strlen(head));
  // FAT12 and FAT16 keep the root directory at a fixed sector, FAT32 in a cluster chain, so a
  // different field tells whether it was found; -1 means not found.
  const bool root = v.Kind == FoundKindFat16 || v.Kind == FoundKindFat12 ? v.RootDirectorySector != -1
                                                                         : v.RootCluster != -1;
  line[29] = v.BootSector != -1 ? '+' : '-';
  line[34] = v.Fat1Found ? '+' : '-';
  line[39] = v.Fat2Found ? '+' : '-';
  line[44] = root ? '+' : '-';
  FormatArgs hits;
  hits.Push32(uint32_t(v.Hits));
  // Written last because its terminator ends the line after the digits; the limit of 14 keeps it
  // within the buffer.
  FormatText(line + 49, "%lu", ArgView(hits), uint16_t(CandidateLine - 49));
  std::strncpy(text, line, MaxItemText);
  text[MaxItemText] = '\0';
}

void FatFoundVolumeListView::HandleOwnEvent(Event& event) {
  if (event.what == EvKeyDown && event.keyCode == KbEnter) {
    PostEvent(EvCommand, CmdMountVolume, reinterpret_cast<intptr_t>(this));
    ClearEvent(event);
    return;
  }
  ListView::HandleOwnEvent(event);
}

void FatFoundVolumeListView::FocusItem(ItemIndex index, const Event& event) {
  // The base class goes first, so that Focused is already the clicked row when the dialog handles
  // the posted command.
  ListView::FocusItem(index, event);
  if (Focused >= 0 && event.what == EvMouseDown && event.isDouble && event.buttons == 1)
    PostEvent(EvCommand, CmdMountVolume, reinterpret_cast<intptr_t>(this));
}

// ---- The dialog ----

FatDetectDialog::FatDetectDialog(FatDetector* detector)
    : Dialog(Rect(0, 0, DialogWidth, DialogHeight), "\3Detect FAT logical disks"), Detector(detector) {}

bool FatDetectDialog::Build() {
  bool whole = true;
  // A part that could not be made clears `whole` but does not stop the building; the result is
  // tested once, before CandidateList is used.
  auto add = [&]<class T>(T* view) -> T* {
    if (!view) whole = false;
    else Insert(view);
    return view;
  };
  const uint16_t bps = Detector->Disk->SectorSize;
  add(new StaticText(Rect(3, 1, 75, 2), "Disks:  clus data_start FS   Boot Fat1 Fat2 Root found"));
  CandidateList = add(new FatFoundVolumeListView(Rect(3, 2, 58, 11), bps, Detector));
  // The data size must match what SetScanRangeLine pushes: three 32-bit numbers, 12 bytes, and one
  // text reference, in the order of the format.
  ScanRangeLine = add(InputLine::Create(Rect(3, 13, 75, 14), 12 + FormatArgs::kRefSize, LineLength,
                                        "Scan range: %lu - %lu (%lu sectors, %S)", false));
  ProgressLine = add(InputLine::Create(Rect(3, 14, 67, 15), 8, LineLength, "Sectors scanned: %lu (%lu%%)", false));
  add(new Button(Rect(60, 2, 75, 4), "Mount &volume", CmdMountVolume, 0));
  add(new Button(Rect(60, 6, 75, 8), "&Start/Stop", CmdStartStopScan, 0));
  add(new Button(Rect(60, 8, 75, 10), "Scan &range", CmdScanRange, 0));
  add(new Button(Rect(60, 10, 75, 12), "&Cancel", CmdCancel, 0));
  if (!whole) return false;
  // Forward from "Cancel", inserted last: the focus on "Start/Stop".
  SelectNext(true);
  SelectNext(true);
  CandidateList->SetRange(Detector->VolumeCount);
  SetProgressLine(0, 0);
  return true;
}

FatDetectDialog* FatDetectDialog::Create(FatDetector* detector) {
  if (!detector || !detector->Disk) return nullptr;
  auto* dialog = new FatDetectDialog(detector);
  if (!dialog) return nullptr;
  if (!dialog->Build()) {
    DestroyView(dialog);
    return nullptr;
  }
  return dialog;
}

void FatDetectDialog::Done() {
  // Before the base class takes the dialog down, so that the scan buffer is given back and no step
  // runs on a dialog being closed.
  StopFatScan(*this);
  Dialog::Done();
}

void FatDetectDialog::SetScanRangeLine(int32_t first, int32_t last, int32_t count, const char* size) {
  FormatArgs args;
  // The text goes in as a reference, so pass storage that lives as long as the line;
  // InitFatScanOrder uses the dialog's own RangeSizeText.
  args.Push32(uint32_t(first)).Push32(uint32_t(last)).Push32(uint32_t(count)).PushText(size);
  SetLine(ScanRangeLine, args);
}

void FatDetectDialog::SetProgressLine(int32_t sectors, int32_t percent) {
  FormatArgs args;
  args.Push32(uint32_t(sectors)).Push32(uint32_t(percent));
  SetLine(ProgressLine, args);
}

void FatDetectDialog::HandleOwnEvent(Event& event) {
  Dialog::HandleOwnEvent(event);
  if (event.what != EvCommand) return;
  FatDetector& d = *Detector;
  switch (event.command) {
    case CmdMountVolume:
      StopFatScan(*this);
      // Without a list or a focused candidate this is -1 and the dialog still ends with CmdOk, so
      // the caller must test SelectedVolume before mounting.
      d.SelectedVolume = int16_t(CandidateList && CandidateList->Focused < d.VolumeCount ? CandidateList->Focused : -1);
      EndModal(CmdOk);
      break;
    case CmdScanRange:
      if (d.Disk->DiskPartitions && RunScanRangeDialog(d.Disk->DiskPartitions, d.RangeFirst, d.RangeLast) == CmdOk) {
        d.Position = 0;
        InitFatScanOrder(*this);
        // If a scan is already running this returns at once, and the running scan goes on with the
        // new order and the buffer it has.
        StartFatScan(*this);
      }
      break;
    case CmdStartStopScan:
      if (Scanning)
        StopFatScan(*this);
      else
        StartFatScan(*this);
      break;
    // Other commands leave uncleared, for whoever else handles them.
    default: return;
  }
  ClearEvent(event);
}

// ---- The scan's running state ----

void InitFatScanOrder(FatDetectDialog& dialog) {
  FatDetector& d = *dialog.Detector;
  // Both ends count, and the sum is made in 64 bits so that a last sector of INT32_MAX cannot
  // overflow: 63 to 2047 gives 1985. A reversed range gives 0.
  const int32_t count = Clamp32(int64_t(d.RangeLast) + 1 - d.RangeFirst);
  FormatSize(dialog.RangeSizeText, uint32_t(count), d.Disk->SectorSize);
  dialog.SetScanRangeLine(d.RangeFirst, d.RangeLast, count, dialog.RangeSizeText);
  InitFatScanOrder(d);
}

void StartFatScan(FatDetectDialog& dialog) {
  if (dialog.Scanning) return;
  FatDetector& d = *dialog.Detector;
  // A step of 0 means that no order has been set up yet; a stopped scan keeps its step and so
  // resumes. A step below the chunk size means the scan has ended, and starting it again does
  // nothing until a new order is made.
  if (d.Step == 0) InitFatScanOrder(dialog);
  if (d.Step < d.Chunk) {
    FreeFatScanBuffer(d);
    return;
  }
  if (!AllocFatScanBuffer(d)) return;
  if (dialog.CandidateList) dialog.CandidateList->Select();
  // Set only once the buffer is there, since FatScanStep stops a scan that has none.
  dialog.Scanning = true;
}

// May be called with no scan running, as Done and the mount command do.
void StopFatScan(FatDetectDialog& dialog) {
  if (dialog.Detector) FreeFatScanBuffer(*dialog.Detector);
  dialog.Scanning = false;
}

void FatScanStep(FatDetectDialog& dialog) {
  if (!dialog.Scanning) return;
  FatDetector& d = *dialog.Detector;
  if (!d.ScanBuffer) {
    StopFatScan(dialog);
    return;
  }
  const bool goesOn = ScanFatChunk(d);
  ++dialog.StepCounter;
  // The end of the scan shows at once.
  if (goesOn && dialog.StepCounter % StepsPerProgress != 0) return;
  if (dialog.StepCounter >= StepsPerRefresh || !goesOn) {
    dialog.StepCounter = 0;
    if (dialog.CandidateList) {
      dialog.CandidateList->SetRange(d.VolumeCount);
      dialog.CandidateList->DrawView();
    }
  }
  const int32_t count = Clamp32(int64_t(d.RangeLast) + 1 - d.RangeFirst);
  const int32_t n = Clamp32(FatScannedSectors(d));
  dialog.SetProgressLine(n, Percent(n, count));
}

// ---- Opening ----

void OpenFatDetection(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last) {
  if (!CreateFatDetector(disk)) return;
  FatDetector* d = FatDetectorOf(disk);
  if (!d) return;
  if (!d->Dialog) {
    FatDetectDialog* created = FatDetectDialog::Create(d);
    if (!created) return;
    d->Dialog = created;
    d->DialogHooks = &Hooks;
    InitFatScanOrder(*created);
  }
  auto& dialog = *static_cast<FatDetectDialog*>(d->Dialog);
  if (row == -1 && first == -1) return;
  const int32_t lastSector = disk->TotalSectors - 1;
  // Starting from the present range means that a row outside the partition list changes nothing,
  // and the scan resumes.
  int32_t newFirst = d->RangeFirst, newLast = d->RangeLast;
  if (row != -1) {
    const PartitionList* list = disk->DiskPartitions;
    if (list && row >= 0 && row < list->RowCount) {
      const PartitionEntry& e = list->Rows[size_t(row)];
      newFirst = std::clamp(e.FirstSector, 0, lastSector);
      // The last sector is inclusive: 63 with 1000 sectors ends at 1062. A count of 0 ends before
      // the start, and that, like an end past the disk, becomes the disk's last sector.
      const int64_t end = int64_t(newFirst) + e.SectorCount - 1;
      newLast = end < newFirst || end > lastSector ? lastSector : int32_t(end);
    }
  } else {
    // With a last sector of 999, a request for 1200 to 1500 becomes 0 to 999. A last not above the
    // first also runs to the disk's end.
    newFirst = first > lastSector || first < 0 ? 0 : first;
    newLast = last > lastSector || last <= newFirst ? lastSector : last;
  }
  // Only a changed range is ordered anew; doing it for the same range would lose the place where
  // the scan stopped.
  if (newFirst != d->RangeFirst || newLast != d->RangeLast) {
    d->RangeFirst = newFirst;
    d->RangeLast = newLast;
    InitFatScanOrder(dialog);
  }
  StartFatScan(dialog);
}
