// The detection dialog: its layout, its lines and commands, the manual
// parameters form and the opening of the detection on a disk.
#include "ntfsui/NtfsDetectDialog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "core/ScanText.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "disk/ScanRangeDialog.h"
#include "ntfsui/CandidateVolumes.h"
#include "ntfsui/FragmentOrder.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/StartSectorVotes.h"
#include "ui/Button.h"
#include "ui/Commands.h"
#include "ui/FormDialog.h"
#include "ui/MessageBox.h"
#include "ui/StaticText.h"

namespace {

constexpr int DialogWidth = 78;
constexpr int DialogHeight = 21;
constexpr uint16_t LineLength = 72;

void SetLine(InputLine* line, const FormatArgs& args) {
  if (!line) return;
  line->SetData(ArgView(args));
  line->DrawView();
}

// strncpy writes no terminator when the text fills the limit, so one is set by hand; `text` needs
// room for MaxItemText + 1 bytes.
void Copy(char* text, const char* from) {
  std::strncpy(text, from, MaxItemText);
  text[MaxItemText] = '\0';
}

// The columns the fragment and volume lists share, appended at line[n]:
// the cluster, MFT record and index record sizes in bytes, the offset and
// the start sector ("?" where undetermined). The line's new length.
template <class Found>
int AppendGeometry(char* line, size_t size, int n, const Found& f, int32_t start, uint16_t bytesPerSector) {
  // The sizes are kept in sectors and shown in bytes: 8 sectors per cluster at 512 bytes give
  // 4096. The product is made in 32 bits because it can pass 16.
  n += std::snprintf(line + n, size - size_t(n), " %5lu %5lu %5lu",
                     (unsigned long)(uint32_t(f.SectorsPerCluster) * bytesPerSector),
                     (unsigned long)(uint32_t(f.SectorsPerRecord) * bytesPerSector),
                     (unsigned long)(uint32_t(f.SectorsPerIndexRecord) * bytesPerSector));
  // Both forms take four columns, and both forms of the start sector below take eleven, so the
  // columns after an unknown value stay in line.
  if (f.Offset == -1)
    n += std::snprintf(line + n, size - size_t(n), "   ?");
  else
    n += std::snprintf(line + n, size - size_t(n), " %3lu", (unsigned long)uint32_t(f.Offset));
  if (start == -1)
    n += std::snprintf(line + n, size - size_t(n), "          ?");
  else
    n += std::snprintf(line + n, size - size_t(n), " %10lu", (unsigned long)uint32_t(start));
  return n;
}

}  // namespace

// ---- The lists ----

MftFragmentListView::MftFragmentListView(const Rect& bounds, NtfsDetector* detector)
    : ListView(bounds, 0, SvVBar), Table(detector->Fragments), Detector(detector) {
  // The sector size is read through the detector's disk, so neither may be nil;
  // NtfsDetectDialog::Create checks both before a list is built.
  BytesPerSector = detector->Disk->SectorSize;
}

void MftFragmentListView::GetText(int32_t index, char* text, int16_t, ListColours&) {
  text[0] = '\0';
  if (!Table || index < 0 || index >= MaxMftFragments || index >= Table->Count) return;
  // A row is not a slot of the table: Order maps the row to its fragment, here and where a key
  // toggles one.
  const MftFragment& f = Table->Fragments[Table->Order[size_t(index)]];
  char line[160];
  int n;
  // Without a first record only the length can be shown: 32 records give "?-?+31". With one, the
  // end is shown inclusive, so a first record of 0 and an end of 32 give 0-31.
  if (f.FirstRecord == -1)
    n = std::snprintf(line, sizeof line, "       ?-?+%-5lu", (unsigned long)uint32_t(f.RecordCount - 1));
  else
    n = std::snprintf(line, sizeof line, " %7lu-%-7lu", (unsigned long)uint32_t(f.FirstRecord),
                      (unsigned long)uint32_t(f.EndRecord() - 1));
  n = AppendGeometry(line, sizeof line, n, f, f.VolumeStart, BytesPerSector);
  std::snprintf(line + n, sizeof line - size_t(n), " %4lu", (unsigned long)uint32_t(f.DirectoryCount));
  // Both forms above start with a blank, so the mark overwrites no digit.
  if (f.Included) line[0] = char(0xFB);
  Copy(text, line);
}

// The base list sees the event first, and only an Ins or Space it left uncleared toggles the
// focused fragment. The toggle changes the shared table directly; the posted command then makes
// the dialog recompute the selected volume in FragmentsChanged.
void MftFragmentListView::HandleOwnEvent(Event& event) {
  ListView::HandleOwnEvent(event);
  if (event.what != EvKeyDown || (event.keyCode != KbIns && event.keyCode != KbSpace)) return;
  const bool ins = event.keyCode == KbIns;
  if (Focused >= 0 && Focused < Range && Table && Focused < Table->Count) {
    MftFragment& f = Table->Fragments[Table->Order[size_t(Focused)]];
    f.Included = !f.Included;
    PostEvent(EvCommand, CmdFragmentsChanged, Focused);
    // Ins moves on to the next row, so a run of fragments can be marked by holding it; Space, or
    // Ins on the last row, stays and redraws the row.
    if (ins && Focused + 1 < Range)
      FocusItem(int32_t(Focused + 1), event);
    else
      DrawItem(Focused);
  }
  // The key is used up even when no row could be toggled.
  ClearEvent(event);
}

FoundVolumeListView::FoundVolumeListView(const Rect& bounds, NtfsDetector* detector, uint16_t bytesPerSector)
    : ListView(bounds, 0, SvVBar), BytesPerSector(bytesPerSector), Detector(detector) {}

void FoundVolumeListView::GetText(int32_t index, char* text, int16_t, ListColours&) {
  text[0] = '\0';
  // The count is read from the detector at each draw, so a row beyond the volumes now found is
  // left blank even if the list's range is still longer.
  if (!Detector || index < 0 || index >= Detector->VolumeCount) return;
  const FoundNtfsVolume& v = Detector->Volumes[size_t(index)];
  char line[160];
  int n = std::snprintf(line, sizeof line, " %3lu:", (unsigned long)index);
  n = AppendGeometry(line, sizeof line, n, v, v.StartSector, BytesPerSector);
  std::snprintf(line + n, sizeof line - size_t(n), " %10lu", (unsigned long)uint32_t(v.SizeInSectors));
  Copy(text, line);
}

void FoundVolumeListView::HandleOwnEvent(Event& event) {
  // Enter is taken before the base list can use it. Posting the command leaves the check of the
  // selection to the dialog, the same path as the mount button.
  if (event.what == EvKeyDown && event.keyCode == KbEnter) {
    PostEvent(EvCommand, CmdMountVolume, reinterpret_cast<intptr_t>(this));
    ClearEvent(event);
    return;
  }
  ListView::HandleOwnEvent(event);
}

void FoundVolumeListView::FocusItem(int32_t index, const Event& event) {
  ListView::FocusItem(index, event);
  // The base class handles the focus first, so the test sees its outcome; a double click then asks
  // for a mount just as Enter does.
  if (Focused >= 0 && event.what == EvMouseDown && event.isDouble && event.buttons == 1)
    PostEvent(EvCommand, CmdMountVolume, reinterpret_cast<intptr_t>(this));
}

StartSectorListView::StartSectorListView(const Rect& bounds, StartSectorVotes* votes)
    : ListView(bounds, 0, SvVBar), Votes(votes) {}

void StartSectorListView::GetText(int32_t index, char* text, int16_t, ListColours&) {
  text[0] = '\0';
  if (!Votes || index < 0) return;
  char line[64];
  // The row for the remaining votes stays blank while there are none.
  if (index == OtherStartRow) {
    if (!Votes->Other().Votes) return;
    std::snprintf(line, sizeof line, "other     (%s)", LongToDec(Votes->Other().Votes).c_str());
  } else {
    if (index >= Votes->RowCount) return;
    const StartVoteRow& r = Votes->Rows[size_t(index)];
    char start[32];
    // Nine blanks are added and the text is cut at ten characters, so a start of 63 becomes "63"
    // and eight blanks. "other" is padded to ten as well, which lines up the brackets.
    std::snprintf(start, sizeof start, "%s         ", LongToDec(r.Start).c_str());
    start[10] = '\0';
    std::snprintf(line, sizeof line, "%s(%s)", start, LongToDec(r.Votes).c_str());
  }
  Copy(text, line);
}

// ---- The dialog ----

NtfsDetectDialog::NtfsDetectDialog(NtfsDetector* detector)
    : Dialog(Rect(0, 0, DialogWidth, DialogHeight), "\3Detect NTFS logical disks"), Detector(detector) {}

// Creates and inserts the views. A nil view only clears `whole`, and the rest are still tried; the
// result is tested once at the end, before the lines get their first values.
bool NtfsDetectDialog::Build() {
  bool whole = true;
  auto add = [&]<class T>(T* view) -> T* {
    if (!view) whole = false;
    else Insert(view);
    return view;
  };
  const uint16_t bps = Detector->Disk->SectorSize;
  add(new StaticText(Rect(3, 1, 75, 2), "Disks:  clus  file  indx ofs  start_sec  size_in_sec"));
  CandidateList = add(new FoundVolumeListView(Rect(3, 2, 56, 7), Detector, bps));
  // The data size must match what the setter pushes: two texts here, 8 bytes for a pair of 32-bit
  // numbers in the lines below, and three numbers and a text for the scan range.
  LocationLine = add(InputLine::Create(Rect(3, 7, 75, 8), 2 * FormatArgs::kRefSize, LineLength,
                                       "Disk location:%S Min.size: %S", false));
  RecordsLine = add(InputLine::Create(Rect(3, 8, 75, 9), 8, LineLength, "MFT records found: %lu of %lu", false));
  add(new StaticText(Rect(3, 10, 56, 11), "Mft fragments:     clus  file  indx ofs   start_sec"));
  FragmentList = add(new MftFragmentListView(Rect(3, 11, 56, 17), Detector));
  add(new Button(Rect(59, 2, 75, 4), "Mount &volume", CmdMountVolume, 0));
  add(new Button(Rect(59, 4, 75, 6), "&Manual params", CmdManualParams, 0));
  add(new StaticText(Rect(57, 10, 75, 11), "Start sectors:"));
  StartList = add(new StartSectorListView(Rect(57, 11, 75, 17), &Detector->Votes));
  // The scan range line ends inside the dialog's frame, the search line
  // before the buttons of its row.
  ScanRangeLine = add(InputLine::Create(Rect(3, 17, 75, 18), 12 + FormatArgs::kRefSize, LineLength,
                                        "Scan range: %lu - %lu (%lu sectors, %S)", false));
  ProgressLine = add(InputLine::Create(Rect(3, 18, 67, 19), 8, LineLength, "Sectors scanned: %lu (%lu%%)", false));
  SearchLine = add(InputLine::Create(Rect(3, 19, 34, 20), 8, LineLength, "Search recs found: %lu(%lu)", false));
  add(new Button(Rect(35, 19, 48, 21), "&Start/Stop", CmdStartStopScan, 0));
  add(new Button(Rect(49, 19, 62, 21), "Scan &range", CmdScanRange, 0));
  add(new Button(Rect(63, 19, 76, 21), "&Cancel", CmdCancel, 0));
  if (!whole) return false;
  SelectNext(true);
  SelectNext(true);
  SetLocationLine("", "");
  SetRecordsLine(0, 0);
  SetSearchLine(0, 0);
  SetProgressLine(0, 0);
  return true;
}

NtfsDetectDialog* NtfsDetectDialog::Create(NtfsDetector* detector) {
  // The views read the disk's sector size and the fragment table while they are being built, so
  // all three must exist beforehand.
  if (!detector || !detector->Disk || !detector->Fragments) return nullptr;
  auto* dialog = new NtfsDetectDialog(detector);
  if (!dialog) return nullptr;
  if (!dialog->Build()) {
    // A dialog lacking some of its views is destroyed, not handed out, so callers get either a
    // whole one or nil.
    DestroyView(dialog);
    return nullptr;
  }
  return dialog;
}

void NtfsDetectDialog::Done() {
  // The scan works on this dialog, so it is stopped before the base class takes the dialog down.
  StopNtfsScan(*this);
  Dialog::Done();
}

uint16_t NtfsDetectDialog::GetHelpCtx() {
  const uint16_t context = Dialog::GetHelpCtx();
  // The detection help is only a fallback for when the base class reports no context of its own.
  return context != 0 ? context : DetectDialogHelpCtx;
}

void NtfsDetectDialog::SetLocationLine(const char* location, const char* size) {
  FormatArgs args;
  args.PushText(location).PushText(size);
  SetLine(LocationLine, args);
}

void NtfsDetectDialog::SetScanRangeLine(int32_t first, int32_t last, int32_t count, const char* size) {
  FormatArgs args;
  // The order of the pushes is the order of the format's fields: first, last, count, then the size
  // text.
  args.Push32(uint32_t(first)).Push32(uint32_t(last)).Push32(uint32_t(count)).PushText(size);
  SetLine(ScanRangeLine, args);
}

void NtfsDetectDialog::SetRecordsLine(int32_t covered, int32_t highestEnd) {
  FormatArgs args;
  args.Push32(uint32_t(covered)).Push32(uint32_t(highestEnd));
  SetLine(RecordsLine, args);
}

void NtfsDetectDialog::SetSearchLine(int32_t pairs, int32_t directories) {
  FormatArgs args;
  args.Push32(uint32_t(pairs)).Push32(uint32_t(directories));
  SetLine(SearchLine, args);
}

void NtfsDetectDialog::SetProgressLine(int32_t sectors, int32_t percent) {
  FormatArgs args;
  args.Push32(uint32_t(sectors)).Push32(uint32_t(percent));
  SetLine(ProgressLine, args);
}

// Reacts to a focus change in the volume list; the event's info tells which list sent it, and
// other senders are ignored. The focused row is stored before it is checked, so SelectedVolume can
// be out of range, and its other users test it themselves.
void NtfsDetectDialog::SelectFoundVolume(const Event& event) {
  if (event.info != reinterpret_cast<intptr_t>(CandidateList) || !CandidateList) return;
  NtfsDetector& d = *Detector;
  d.SelectedVolume = CandidateList->Focused;
  if (d.SelectedVolume < 0 || d.SelectedVolume >= d.VolumeCount) return;
  MftFragmentTable& table = *d.Fragments;
  // Each selection starts with all fragments included, dropping the marks made for the volume
  // before; FilterFragments then works on the full table.
  for (int i = 0; i < table.Count; ++i) table.Fragments[size_t(i)].Included = 1;
  FoundNtfsVolume& v = d.Volumes[size_t(d.SelectedVolume)];
  FilterFragments(v, table);
  v.SizeInSectors = 0;
  v.MftRecord0Fragment = -1;
  RecomputeVolumeExtent(v, table);
  FormatVolumeLocation(d);
}

// Recomputes the selected volume after a toggle. Unlike SelectFoundVolume it does not include all
// fragments first, as that would undo the mark the user has just changed.
void NtfsDetectDialog::FragmentsChanged() {
  NtfsDetector& d = *Detector;
  if (d.SelectedVolume < 0 || d.SelectedVolume >= d.VolumeCount) return;
  FoundNtfsVolume& v = d.Volumes[size_t(d.SelectedVolume)];
  FilterFragments(v, *d.Fragments);
  // The old extent is cleared so that nothing derived from the former set of fragments is carried
  // into the new computation.
  v.SizeInSectors = 0;
  v.MftRecord0Fragment = -1;
  RecomputeVolumeExtent(v, *d.Fragments);
  FormatVolumeLocation(d);
}

namespace {

// The manual form's record: cluster, MFT record and index record sizes in
// bytes, the start sector (-1 unknown) and the total sectors.
struct ManualParams {
  // The form exchanges this record with its input lines as raw data, so the fields must keep the
  // order of the five lines and their width of 4 bytes.
  uint32_t ClusterBytes = 4096;
  uint32_t RecordBytes = 1024;
  uint32_t IndexBytes = 4096;
  int32_t Start = -1;
  uint32_t Total = 0;
};

// The toolkit reads numbers without a sign, so a "-1" typed into the start
// line would leave the start the line was given. The line's text is read
// here when it holds a sign: "-N" is the start -N (only -1 is taken), text
// that is no number after the sign is refused too.
void ReadSignedStart(const InputLine& line, int32_t& start) {
  const char* text = line.Text();
  while (*text == ' ') ++text;
  // Without a sign the number the form has already stored stands.
  if (*text != '-') return;
  uint32_t magnitude = 0;
  // Text that is no number becomes INT32_MIN, which ManualParamsFault refuses as below -1. "-1"
  // gives -1, and "-5" gives -5 and is refused too; the 64-bit negation is limited so that a huge
  // number cannot wrap round to a valid start.
  if (ScanText(text + 1, "%lu", RecordArgsMut(magnitude)) != 0)
    start = INT32_MIN;
  else
    start = int32_t(std::max<int64_t>(-int64_t(magnitude), INT32_MIN));
}

uint16_t RunManualForm(ManualParams& params) {
  auto* form = new FormDialog(Rect(0, 0, 45, 10), "\3NTFS Logical disk parameters");
  if (!form) return CmdCancel;
  bool whole = true;
  auto add = [&]<class T>(T* view) -> T* {
    if (!view) whole = false;
    else form->Insert(view);
    return view;
  };
  add(new StaticText(Rect(3, 2, 26, 9),
                     "Cluster size:\rMFT record size:\rIndex record size:\rStart sector:\rTotal sectors number:\r"));
  InputLine* first = nullptr;
  InputLine* start = nullptr;
  for (int i = 0; i < 5 && whole; ++i) {
    // Only the start sector has a signed format, so that an unknown start shows as -1.
    InputLine* line = form->AddInputLine(Rect(26, 2 + i, 42, 3 + i), 4, 0, i == 3 ? "%ld" : "%lu");
    if (!line) whole = false;
    if (i == 0) first = line;
    if (i == 3) start = line;
  }
  add(new Button(Rect(10, 8, 21, 10), "&OK", CmdOk, BfDefault));
  add(new Button(Rect(25, 8, 36, 10), "&Cancel", CmdCancel, 0));
  uint16_t result = CmdCancel;
  if (whole && first) {
    first->Select();
    result = ExecuteDialog(form, &params);
    // The start line's text has to be read before the form and its lines are destroyed.
    if (result == CmdOk && start) ReadSignedStart(*start, params.Start);
  }
  DestroyView(form);
  return result;
}

// Why the typed values cannot be taken, or nil.
const char* ManualParamsFault(const ManualParams& p, uint16_t bps) {
  const uint32_t spc = p.ClusterBytes / bps;
  // At 512 bytes per sector, 4096 gives 8 sectors and 131072 the largest 256, while 1000 leaves a
  // remainder and is refused. The lower limit also keeps the sectors per cluster from being 0, by
  // which ManualVolumeParams divides.
  if (p.ClusterBytes < bps || p.ClusterBytes % bps != 0 || spc > 256)
    return "\3The cluster size must be 1 to 256 sectors.";
  if (p.RecordBytes < bps || p.RecordBytes % bps != 0 || p.RecordBytes > uint32_t(ScanBufferBytes))
    return "\3The MFT record size must be a whole number\r\3of sectors, at most 32768 bytes.";
  // The count is stored in 16 bits, hence the upper limit. A size of 0 passes.
  if (p.IndexBytes % bps != 0 || p.IndexBytes / bps > UINT16_MAX)
    return "\3The index record size must be a whole\r\3number of sectors.";
  // The total is stored as a signed 32-bit number of sectors, so larger values are refused before
  // the conversion.
  if (p.Start < -1 || p.Total > uint32_t(INT32_MAX)) return "\3The start sector must be -1 (unknown) or more.";
  return nullptr;
}

}  // namespace

// Lets the user enter or correct a volume's geometry. The form starts from the selected row, or
// from the defaults of ManualParams; accepted values are turned from bytes back into sectors and
// written to that row or a new one.
void NtfsDetectDialog::ManualVolumeParams() {
  NtfsDetector& d = *Detector;
  const uint16_t bps = d.Disk->SectorSize;
  const bool fromRow = d.VolumeCount > 0 && d.SelectedVolume >= 0 && d.SelectedVolume < d.VolumeCount;
  ManualParams p;
  if (fromRow) {
    const FoundNtfsVolume& v = d.Volumes[size_t(d.SelectedVolume)];
    p = {uint32_t(v.SectorsPerCluster) * bps, uint32_t(v.SectorsPerRecord) * bps,
         uint32_t(v.SectorsPerIndexRecord) * bps, v.StartSector, uint32_t(std::max(v.SizeInSectors, 0))};
  }
  for (;;) {
    // `p` lives outside the loop, so after a refusal the form opens again with the values just
    // typed.
    if (RunManualForm(p) != CmdOk) return;
    const char* fault = ManualParamsFault(p, bps);
    if (!fault) break;
    MessageBox(fault, nullptr, MbOk);
  }
  // Only now is a row taken into use: a cancelled form leaves none.
  if (!fromRow) {
    // With volumes listed but none selected, the new row goes at the end, provided the table has
    // room; with an empty list it becomes row 0.
    if (d.VolumeCount > 0 && d.SelectedVolume < 0) {
      if (d.VolumeCount >= MaxFoundVolumes) return;
      d.SelectedVolume = d.VolumeCount++;
    } else {
      d.VolumeCount = 1;
      d.SelectedVolume = 0;
    }
    // The slot may still hold an earlier volume, so it is reset before the typed values go in.
    d.Volumes[size_t(d.SelectedVolume)] = FoundNtfsVolume{};
    if (CandidateList) CandidateList->SetRange(d.VolumeCount);
  }
  FoundNtfsVolume& v = d.Volumes[size_t(d.SelectedVolume)];
  v.SectorsPerCluster = uint16_t(p.ClusterBytes / bps);
  v.SectorsPerRecord = uint16_t(p.RecordBytes / bps);
  v.SectorsPerIndexRecord = uint16_t(p.IndexBytes / bps);
  v.StartSector = p.Start;
  // The offset is the start's place within a cluster: start 63 with 8 sectors per cluster gives 7.
  // An unknown start leaves it unknown.
  v.Offset = p.Start == -1 ? int16_t(-1) : int16_t(p.Start % v.SectorsPerCluster);
  v.SizeInSectors = int32_t(p.Total);
  if (CandidateList) CandidateList->SetFocused(d.SelectedVolume, true);
  // A forced refresh regroups the fragments with the new parameters and rewrites the location
  // lines.
  RefreshDetectionDialog(d, d.Position, true);
  if (CandidateList) CandidateList->DrawView();
}

bool NtfsDetectDialog::CheckMountSelection() {
  NtfsDetector& d = *Detector;
  if (d.VolumeCount <= 0) {
    MessageBox("\3No logical disks found.\r\3Scan drive first.", nullptr, MbOk);
    return false;
  }
  if (d.SelectedVolume < 0 || d.SelectedVolume >= d.VolumeCount) {
    MessageBox("\3Select logical disk first.", nullptr, MbOk);
    return false;
  }
  const FoundNtfsVolume& v = d.Volumes[size_t(d.SelectedVolume)];
  // A row without a record size cannot be mounted, and is refused without a message.
  if (v.SectorsPerRecord == 0) return false;
  // The question offers to go on scanning, so No is the answer that lets the mount proceed; any
  // other keeps the dialog open.
  if (v.StartSector == -1)
    return MessageBox(
               "\3Some parameters were not detected.\r\3Continue drive scanning?\r\3(Otherwise allocated data will be "
               "unavailable).",
               nullptr, MbYes | MbNo) == CmdNo;
  return true;
}

void NtfsDetectDialog::HandleOwnEvent(Event& event) {
  Dialog::HandleOwnEvent(event);
  if (event.what != EvCommand) return;
  NtfsDetector& d = *Detector;
  switch (event.command) {
    case CmdManualParams: ManualVolumeParams(); break;
    case CmdScanRange:
      // The range dialog fills RangeFirst and RangeLast directly. The scan order depends on them,
      // so it is set up again before the scan starts.
      if (d.Disk->DiskPartitions && RunScanRangeDialog(d.Disk->DiskPartitions, d.RangeFirst, d.RangeLast) == CmdOk) {
        InitNtfsScanOrder(*this);
        StartNtfsScan(*this);
      }
      break;
    case CmdStartStopScan:
      if (Scanning)
        StopNtfsScan(*this);
      else
        StartNtfsScan(*this);
      break;
    case CmdListFocusChanged: SelectFoundVolume(event); break;
    case CmdFragmentsChanged: FragmentsChanged(); break;
    case CmdMountVolume:
      // A refused selection leaves a running scan alone; an accepted one stops it before the
      // dialog closes.
      if (CheckMountSelection()) {
        StopNtfsScan(*this);
        EndModal(CmdOk);
      }
      break;
    default: break;
  }
  // Any command that gets this far is cleared, including those the switch does not know.
  ClearEvent(event);
}

// ---- Refreshing and opening ----

int64_t ScannedSectorsShown(const NtfsDetector& d, int32_t position) {
  // Before a step is set nothing is counted, which also keeps the divisions below from dividing by
  // 0.
  if (d.Step <= 0) return 0;
  const int64_t b = std::max(d.SweepStart, d.RangeFirst);
  // With the sweep and range starting at 0, a last sector of 999, a step of 100 and a chunk of 16,
  // this gives 10, reduced to 9. A position of 300 adds 3, and 12 times 8 shows 96 sectors.
  int64_t q = (int64_t(d.RangeLast) + 1 - b) / d.Step;
  if (q > 0) --q;
  if (position > d.SweepStart) q += (int64_t(position) - d.SweepStart) / d.Step;
  return q * (d.Chunk / 2);
}

// Brings the dialog up to date with the detector. The plain call rewrites only the search and
// progress lines; a forced one also regroups the fragments into volumes, which can change the
// selection and the lists. It does nothing while there is no dialog.
void RefreshDetectionDialog(NtfsDetector& d, int32_t position, bool forced) {
  NtfsDetectDialog* dialog = d.Dialog;
  if (!dialog) return;
  dialog->SetSearchLine(d.DirIndexCount, CountDistinctDirs(*d.DirIndex, d.DirIndexCount));
  const int64_t rangeSize = int64_t(d.RangeLast) + 1 - d.RangeFirst;
  const auto n = int32_t(std::clamp<int64_t>(ScannedSectorsShown(d, position), 0, INT32_MAX));
  dialog->SetProgressLine(n, Percent(n, int32_t(std::clamp<int64_t>(rangeSize, 0, INT32_MAX))));
  if (!forced) return;
  bool selectedChanged = false, fragmentDropped = false;
  GroupFragmentsIntoVolumes(d, selectedChanged, fragmentDropped);
  // When volumes exist and none is selected, the first is taken, and its fragments are filtered
  // before the location lines are formatted from them.
  if (d.SelectedVolume < 0 && d.VolumeCount > 0) {
    if (dialog->CandidateList) dialog->CandidateList->SetFocused(0, true);
    d.SelectedVolume = 0;
    FilterFragments(d.Volumes[0], *d.Fragments);
  }
  if (d.SelectedVolume >= 0) FormatVolumeLocation(d);
  if (fragmentDropped && dialog->FragmentList) dialog->FragmentList->DrawView();
}

void FormatVolumeLocation(NtfsDetector& d) {
  NtfsDetectDialog* dialog = d.Dialog;
  if (!dialog || !d.Fragments) return;
  if (dialog->FragmentList) dialog->FragmentList->DrawView();
  FragmentOrder order;
  BuildFragmentOrder(order, d.Fragments);
  // These totals come from the fragment table, so they are shown even when no volume is selected.
  dialog->SetRecordsLine(order.CoveredRecords, order.HighestEnd);
  if (d.SelectedVolume < 0 || d.SelectedVolume >= d.VolumeCount) return;
  const FoundNtfsVolume& v = d.Volumes[size_t(d.SelectedVolume)];
  const uint16_t bps = d.Disk->SectorSize;
  if (v.StartSector == -1) {
    std::snprintf(dialog->LocationText, sizeof dialog->LocationText, "[?]");
  } else {
    char from[16], to[16];
    FormatSize(from, uint32_t(v.StartSector), bps);
    // The end is added in 64 bits: a start and a size of 2000000000 each give 4000000000, too
    // large for a signed 32-bit sum. Anything above UINT32_MAX is cut to it.
    FormatSize(to, uint32_t(std::min<int64_t>(int64_t(v.StartSector) + v.SizeInSectors, UINT32_MAX)), bps);
    std::snprintf(dialog->LocationText, sizeof dialog->LocationText, "[%s - %s]", from, to);
  }
  FormatSize(dialog->SizeText, uint32_t(std::max(v.SizeInSectors, 0)), bps);
  dialog->SetLocationLine(dialog->LocationText, dialog->SizeText);
}

// Opens the detection on a disk, creating detector and dialog only when needed. A partition row
// sets the scan range from that partition; without a row, `first` and `last` set it. With both
// `row` and `first` at -1 the range stays and no scan is started.
void OpenNtfsDetection(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last) {
  if (!CreateNtfsDetector(disk)) return;
  NtfsDetector* d = NtfsDetectorOf(disk);
  if (!d) return;
  if (!d->Dialog) {
    d->Dialog = NtfsDetectDialog::Create(d);
    if (!d->Dialog) return;
    InitNtfsScanOrder(*d->Dialog);
  }
  NtfsDetectDialog& dialog = *d->Dialog;
  if (row != -1 || first != -1) {
    int32_t newFirst = d->RangeFirst, newLast = d->RangeLast;
    const PartitionList* list = disk->DiskPartitions;
    if (row == -1) {
      // Values outside the disk fall back to its ends: on a disk whose last sector is 9999, first
      // 12000 and last 500 become 0 to 500. A last sector not after the first becomes 9999.
      newFirst = first > d->LastDiskSector || first < 0 ? 0 : first;
      newLast = last > d->LastDiskSector || last <= newFirst ? d->LastDiskSector : last;
      // The corrected start replaces the given one, so AddVolumeAtStart below gets a sector on the
      // disk.
      first = newFirst;
    } else if (list && row >= 0 && row < list->RowCount) {
      const PartitionEntry& e = list->Rows[size_t(row)];
      newFirst = std::clamp(e.FirstSector, 0, d->LastDiskSector);
      // The end is inclusive, so 1000 sectors from 63 end at 1062; 64 bits keep a large entry from
      // overflowing before the check.
      const int64_t end = int64_t(newFirst) + e.SectorCount - 1;
      newLast = end <= newFirst || end > d->LastDiskSector ? d->LastDiskSector : int32_t(end);
    }
    // An unchanged range keeps its scan order; only a new one needs it set up again.
    if (newFirst != d->RangeFirst || newLast != d->RangeLast) {
      d->RangeFirst = newFirst;
      d->RangeLast = newLast;
      InitNtfsScanOrder(dialog);
    }
    StartNtfsScan(dialog);
    if (first != -1) AddVolumeAtStart(*d, first);
  }
  if (dialog.FragmentList) dialog.FragmentList->SetRange(d->Fragments->Count);
  if (dialog.CandidateList) {
    dialog.CandidateList->SetRange(d->VolumeCount);
    // The earlier selection gets the focus back only when no start was given.
    if (first == -1 && d->VolumeCount > 0 && d->SelectedVolume >= 0)
      dialog.CandidateList->SetFocused(d->SelectedVolume, true);
  }
  // When there are other votes the range covers MaxStartRows + 1 rows even if fewer starts are
  // held; GetText leaves the unused rows blank.
  if (dialog.StartList)
    dialog.StartList->SetRange(d->Votes.Other().Votes ? int16_t(MaxStartRows + 1) : d->Votes.RowCount);
}
