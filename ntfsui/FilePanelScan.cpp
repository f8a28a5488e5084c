#include "ntfsui/FilePanelScan.h"

#include <algorithm>

#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/FragmentOrder.h"
#include "ntfsui/NtfsDetector.h"

namespace {

constexpr int16_t TicksPerProgress = 32;

PanelItemArray& Items(PanelScanState& scan) { return *scan.Document.Items; }

bool ArrayFull(PanelScanState& scan) { return Items(scan).Full(); }

uint16_t HeaderFlags(std::span<const std::byte> record) {
  return uint16_t(RecordBytes(record).Get(FileRecordHeader::Flags));
}

// The base record of an extension record (the low 32 bits of its base
// reference), or -1 for a base record.
int32_t BaseRecordOf(std::span<const std::byte> record) {
  const uint64_t base = RecordNumberOf(RecordBytes(record).Get(FileRecordHeader::BaseRecord));
  return base == 0 ? -1 : int32_t(uint32_t(base));
}

// The first position in [lo, hi) whose value is not below `value`.
int32_t LowerBound(const PanelItemArray& items, int32_t lo, int32_t hi, uint64_t value) {
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (items.At(mid) < value) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

bool RunHolds(const PanelItemArray& items, int32_t lo, int32_t hi, uint64_t value) {
  const int32_t at = LowerBound(items, lo, hi, value);
  return at < hi && items.At(at) == value;
}

void UpdateList(PanelScanState& scan) {
  if (!scan.Panel) return;
  if (scan.TopLevel) {
    scan.Panel->UpdateListRange(scan.FrontCount + 1, scan.FocusedItem + scan.PseudoLines, scan.FrontCount + 1);
  } else {
    scan.Panel->UpdateListRange(Items(scan).Count() + scan.PseudoLines, scan.FocusedItem + scan.PseudoLines,
                                scan.FrontCount);
  }
}

void ShowProgressText(PanelScanState& scan, int32_t part, int32_t total, const char* what) {
  if (!scan.Panel) return;
  char text[132];
  FormatText(text, "%lu items  %ld%S",
             FormatArgs().Push32(uint32_t(Items(scan).Count())).Push32(uint32_t(Percent(part, total))).PushText(what),
             131);
  scan.Panel->ShowScanProgress(text);
}

void FreeRecordBuffer(PanelScanState& scan) {
  if (scan.RecordBuffer) MemFree(scan.RecordBuffer);
  scan.RecordBuffer = nullptr;
  scan.BufferSize = 0;
}

// Step 7 of an MFT pass: the pass ends, and after a $MFT pass in the deleted
// view (and at the top level) the fragment pass follows.
void EndMftPass(PanelScanState& scan) {
  FreeRecordBuffer(scan);
  ShowItemCount(scan);
  const bool aborted = scan.Abort != 0;
  if (!aborted && scan.Panel) {
    const int32_t range = scan.TopLevel ? scan.FrontCount + 1 : Items(scan).Count() + scan.PseudoLines;
    scan.Panel->ResetListRange(range, scan.FocusedItem + scan.PseudoLines, scan.FrontCount);
  }
  scan.Mode = ScanMode::Idle;
  if (!aborted && scan.UseMft && scan.DeletedView && BeginMftScan(scan, false, scan.TopLevel))
    scan.Mode = ScanMode::MftPass;
}

// Record `index` of fragment `number` into the record buffer; false when it
// was skipped (the live $MFT covers it) or could not be read.
bool ReadRecordOfFragment(PanelScanState& scan, int number, int64_t index) {
  const MftFragment& fragment = scan.Document.Fragments->Fragments[size_t(number)];
  const int64_t sector = int64_t(fragment.FirstSector) + index * fragment.SectorsPerRecord;
  if (sector < 0 || sector > INT32_MAX) return false;
  if (scan.Volume && scan.MftData) {
    const int64_t lcn = NtfsSectorToCluster(*scan.Volume, sector);
    if (lcn >= 0 && LcnToVcn(scan.MftData, lcn) >= 0) return false;
  }
  uint16_t size = scan.RecordSize;
  return ReadFileRecordAtSector(int32_t(sector), scan.Disk, scan.RecordBuffer, size, false);
}

// The FILE record of the current fragment position, into the record buffer;
// false when it was skipped (the live $MFT covers it) or could not be read.
bool ReadFragmentRecord(PanelScanState& scan, int32_t& kind) {
  kind = scan.Document.Order->Order[size_t(scan.FragmentIndex)];
  return ReadRecordOfFragment(scan, kind, scan.RecordInFragment);
}

// The current record, which the live $MFT could not give, from a detected
// fragment outside the live $MFT that holds that record number (the
// mirror's copy of the first records, a copy of a wiped extent); kind is
// that fragment's number. Only a folder's normal view asks: the deleted
// view and the top level read those fragments in their own pass.
bool ReadStandInRecord(PanelScanState& scan, int32_t& kind) {
  const FragmentOrder* order = scan.Document.Order;
  if (!order || !scan.Document.Fragments || scan.CurrentRecord < 0) return false;
  const int count = std::min<int>(order->Count, MaxMftFragments);
  for (int i = 0; i < count; ++i) {
    const int number = order->Order[size_t(i)];
    const MftFragment& f = scan.Document.Fragments->Fragments[size_t(number)];
    // The order ascends by first record.
    if (f.FirstRecord > scan.CurrentRecord) break;
    if (f.FirstRecord < 0 || scan.CurrentRecord >= f.EndRecord()) continue;
    if (ReadRecordOfFragment(scan, number, int64_t(scan.CurrentRecord) - f.FirstRecord)) {
      kind = number;
      return true;
    }
  }
  return false;
}

// Whether record `recordNumber` is listed already: as an $MFT record, or as
// an index entry with the same folder flag.
bool ListedAlready(PanelScanState& scan, int32_t recordNumber, bool isFolder) {
  const RecordBitmap& entries = isFolder ? scan.FolderEntries : scan.FileEntries;
  if (!scan.ListedRecords.Failed() && !entries.Failed())
    return scan.ListedRecords.Holds(recordNumber) || entries.Holds(recordNumber);
  // The sets could not be had: the listing itself is searched, record
  // numbers first, so that an entry's folder flag is read only for a
  // record number that matches.
  PanelItemArray& items = Items(scan);
  for (int32_t i = 0; i < items.Count(); ++i) {
    const PanelItem item{items.At(i)};
    if (ItemRecord(item) != recordNumber) continue;
    const int32_t k = ItemKind(item);
    if (k == MftItemKind) return true;
    if (k == IndexItemKind && (i < scan.FrontCount) == isFolder) return true;
  }
  return false;
}

// Whether a record read in a folder pass belongs in the listing.
bool ListsRecord(PanelScanState& scan, std::span<const std::byte> record, bool& isFolder) {
  const RecordBytes in(record);
  const bool inUse = (HeaderFlags(record) & FileRecordHeader::FlagInUse) != 0;
  if (!scan.ListAll && inUse == (scan.DeletedView != 0)) return false;
  // Extension records are told by their base reference: a deleted record
  // may have a link count of 0 (ntfs-3g sets it so), and is listed all the same.
  if (BaseRecordOf(record) != -1) return false;
  if (inUse && in.Get(FileRecordHeader::HardLinks) == 0) return false;
  if (!NamesFolderAsParent(isFolder, record, scan.Folder)) return false;
  // A folder whose $INDEX_ROOT lies in an extension record still says so in
  // its header.
  isFolder = isFolder || IsFolderRecord(record);
  return true;
}

}  // namespace

std::span<const std::byte> SoundFileName(std::span<const std::byte> value) {
  const RecordBytes in(value);
  if (!in.Holds(0, FileNameValue::FixedSize)) return {};
  const uint64_t length = in.Get(FileNameValue::NameLength);
  if (!in.Holds(FileNameValue::FixedSize, 2 * length)) return {};
  return value;
}

bool IsFolderRecord(std::span<const std::byte> record) {
  return (HeaderFlags(record) & FileRecordHeader::FlagFolder) != 0;
}

bool NamesFolderAsParent(bool& isFolder, std::span<const std::byte> record, int32_t folder) {
  isFolder = false;
  bool names = false;
  for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
    const auto attr = walk.Record();
    if (attr.empty()) continue;
    if (IsIndexRootI30Record(attr)) {
      isFolder = true;
    } else if (IsFileNameRecord(attr)) {
      const auto value = SoundFileName(ResidentValue(attr));
      if (!value.empty() && uint32_t(RecordBytes(value).Get(FileNameValue::ParentReference)) == uint32_t(folder))
        names = true;
    }
  }
  return names;
}

void ShowItemCount(PanelScanState& scan) {
  if (!scan.Panel) return;
  char text[132];
  if (Items(scan).Exhausted()) {
    FormatText(text, "%lu items  Out of memory: the list is not complete",
               FormatArgs().Push32(uint32_t(Items(scan).Count())), 131);
  } else {
    FormatText(text, "%lu items  ", FormatArgs().Push32(uint32_t(Items(scan).Count())), 131);
  }
  scan.Panel->ShowScanProgress(text);
}

void ReleaseScan(PanelScanState& scan) {
  FreeRecordBuffer(scan);
  if (scan.Mode == ScanMode::IndexScan) FindCloseEntry(scan.Cursor);
  scan.Cursor = IndexCursor{};
  if (scan.FolderOpen) CloseFile(scan.FolderFile);
  scan.FolderOpen = 0;
  scan.ListedRecords.Clear();
  scan.FolderEntries.Clear();
  scan.FileEntries.Clear();
  scan.Mode = ScanMode::Idle;
}

bool BeginMftScan(PanelScanState& scan, bool useMft, bool topLevel) {
  if (!scan.MftData) useMft = false;
  scan.UseMft = useMft;
  scan.ListAll = topLevel;
  scan.TopLevel = topLevel;
  if (!useMft) {
    scan.FragmentIndex = scan.RecordInFragment = scan.RecordsDone = 0;
    const FragmentOrder* order = scan.Document.Order;
    if (!scan.Document.Fragments || !order || order->Count <= 0) return false;
  }
  FreeRecordBuffer(scan);
  scan.RecordBuffer = static_cast<std::byte*>(MemAlloc(scan.RecordSize));
  if (!scan.RecordBuffer) return false;
  scan.BufferSize = scan.RecordSize;
  if (useMft) {
    scan.CurrentRecord = 0;
    scan.RecordsTotal = scan.Volume->MftRecordCount;
  } else {
    const FragmentOrder& order = *scan.Document.Order;
    const MftFragmentTable& table = *scan.Document.Fragments;
    scan.CurrentRecord = table.Fragments[order.Order[0]].FirstRecord;
    int64_t total = 0;
    for (int i = 0; i < order.Count; ++i) total += table.Fragments[order.Order[size_t(i)]].RecordCount;
    scan.RecordsTotal = int32_t(std::min<int64_t>(total, INT32_MAX));
  }
  return true;
}

void StartTopLevelScan(PanelScanState& scan) {
  Items(scan).Clear();
  scan.FrontCount = 0;
  if (BeginMftScan(scan, true, true)) scan.Mode = ScanMode::MftPass;
}

void StartFolderScan(PanelScanState& scan) {
  Items(scan).Clear();
  scan.FrontCount = 0;
  scan.TopLevel = 0;
  if (scan.Panel) scan.Panel->UpdateListRange(scan.PseudoLines, scan.FocusedItem + scan.PseudoLines, 0);
  if (!scan.DeletedView && scan.MftData) {
    if (OpenFile(scan.FolderFile, scan.Volume, scan.Folder) == NtfsOk) {
      NtfsResult error = NtfsOk;
      scan.Cursor = IndexCursor{};
      if (FindFirstEntry(scan.Cursor, scan.FolderFile, error)) {
        scan.ClustersPerIndexRecord = int32_t(scan.Cursor.VcnsPerBlock);
        scan.IndexRecordSize = int32_t(scan.Cursor.BlockSize);
        scan.FolderOpen = 1;
        scan.Mode = ScanMode::IndexScan;
        return;
      }
      CloseFile(scan.FolderFile);
    }
  }
  if (BeginMftScan(scan, true, false)) scan.Mode = ScanMode::MftPass;
}

bool NextFragmentRecord(PanelScanState& scan) {
  const FragmentOrder* order = scan.Document.Order;
  if (ArrayFull(scan) || !order || scan.FragmentIndex >= order->Count) return false;
  const MftFragmentTable& table = *scan.Document.Fragments;
  ++scan.RecordInFragment;
  if (scan.CurrentRecord != -1) ++scan.CurrentRecord;
  if (scan.RecordInFragment >= table.Fragments[order->Order[size_t(scan.FragmentIndex)]].RecordCount) {
    ++scan.FragmentIndex;
    // The order's end: there is no next fragment to take the record from.
    if (scan.FragmentIndex >= order->Count) return false;
    scan.RecordInFragment = 0;
    scan.CurrentRecord = table.Fragments[order->Order[size_t(scan.FragmentIndex)]].FirstRecord;
  }
  ++scan.RecordsDone;
  return true;
}

bool AddPanelItem(PanelScanState& scan, int32_t recordNumber, int32_t kind, int64_t value, bool isFolder) {
  PanelItemArray& items = Items(scan);
  if (kind == MftItemKind && ListedAlready(scan, recordNumber, isFolder)) return false;
  if (items.Full()) return false;
  PanelItem item;
  if (!PackPanelItem(recordNumber, kind, value, item)) {
    ++scan.UnpackableItems;
    return false;
  }
  int32_t index = isFolder ? scan.FrontCount : items.Count();
  if (!items.Insert(index, item.Bits)) return false;
  if (isFolder) ++scan.FrontCount;
  if (kind == MftItemKind) {
    scan.ListedRecords.Add(recordNumber);
  } else if (kind == IndexItemKind) {
    (isFolder ? scan.FolderEntries : scan.FileEntries).Add(recordNumber);
  }
  if (scan.FocusedItem >= index) ++scan.FocusedItem;
  return true;
}

void AddLostFolderRef(PanelScanState& scan, int32_t folder) {
  PanelItemArray& items = Items(scan);
  const uint64_t value = uint32_t(folder);
  const int32_t at = LowerBound(items, 0, scan.FrontCount, value);
  if (at < scan.FrontCount && items.At(at) == value) return;
  if (RunHolds(items, scan.FrontCount, items.Count(), value)) return;
  if (!items.Insert(at, value)) return;
  ++scan.FrontCount;
  if (scan.FocusedItem >= at) ++scan.FocusedItem;
  if (scan.Panel) scan.Panel->UpdateListRange(scan.FrontCount + 1, scan.FocusedItem + 1, scan.FrontCount + 1);
}

void MarkFolderSeen(PanelScanState& scan, int32_t folder) {
  PanelItemArray& items = Items(scan);
  const uint64_t value = uint32_t(folder);
  if (RunHolds(items, scan.FrontCount, items.Count(), value)) return;
  const int32_t lost = LowerBound(items, 0, scan.FrontCount, value);
  if (lost < scan.FrontCount && items.At(lost) == value) {
    // Moved from the lost run to the seen run: the array does not grow, so
    // this is done with a full array too.
    items.Erase(lost);
    --scan.FrontCount;
    items.Insert(LowerBound(items, scan.FrontCount, items.Count(), value), value);
    if (scan.FocusedItem >= lost) --scan.FocusedItem;
    if (scan.Panel) scan.Panel->ResetListRange(scan.FrontCount + 1, scan.FocusedItem + 1, scan.FrontCount);
    return;
  }
  if (items.Full()) return;
  items.Insert(LowerBound(items, scan.FrontCount, items.Count(), value), value);
}

bool ProcessTopLevelRecord(PanelScanState& scan, std::span<const std::byte> record) {
  bool changed = false;
  const int32_t base = BaseRecordOf(record);
  for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
    const auto attr = walk.Record();
    if (attr.empty()) continue;
    if (IsFileNameRecord(attr)) {
      const auto value = SoundFileName(ResidentValue(attr));
      if (value.empty()) continue;
      AddLostFolderRef(scan, int32_t(uint32_t(RecordBytes(value).Get(FileNameValue::ParentReference))));
      changed = true;
      if (ArrayFull(scan)) break;
    } else if (IsIndexRootI30Record(attr)) {
      // An $INDEX_ROOT in an extension record shows its base record's folder.
      MarkFolderSeen(scan, base != -1 ? base : scan.CurrentRecord);
      changed = true;
    }
  }
  return changed;
}

void ScanMftStep(PanelScanState& scan) {
  if (scan.Mode != ScanMode::MftPass) return;
  if (scan.Abort) {
    EndMftPass(scan);
    return;
  }
  bool read = false;
  bool standIn = false;
  int32_t kind = MftItemKind;
  if (scan.UseMft) {
    if (scan.CurrentRecord >= scan.RecordsTotal) {
      EndMftPass(scan);
      return;
    }
    read = ReadMftRecord(scan.Volume, scan.CurrentRecord, scan.RecordBuffer) == NtfsOk;
    if (!read && !scan.DeletedView && !scan.TopLevel) read = standIn = ReadStandInRecord(scan, kind);
  } else {
    if (!scan.Document.Order || scan.FragmentIndex >= scan.Document.Order->Count) {
      EndMftPass(scan);
      return;
    }
    read = ReadFragmentRecord(scan, kind);
  }
  bool changed = false;
  if (read) {
    const std::span<const std::byte> record(scan.RecordBuffer, std::size_t(scan.BufferSize));
    if (scan.TopLevel) {
      changed = ProcessTopLevelRecord(scan, record);
    } else {
      bool isFolder = false;
      // A stand-in counts as the $MFT record it stands in for.
      if (scan.CurrentRecord >= 0 && ListsRecord(scan, record, isFolder) &&
          !(standIn && ListedAlready(scan, scan.CurrentRecord, isFolder)))
        changed = AddPanelItem(scan, scan.CurrentRecord, kind, 0, isFolder);
    }
  }
  if (changed) {
    UpdateList(scan);
    if (ArrayFull(scan)) {
      EndMftPass(scan);
      return;
    }
  }
  bool more = true;
  if (scan.UseMft) {
    if (scan.Tick == 0 && scan.RecordsTotal != 0)
      ShowProgressText(scan, scan.CurrentRecord, scan.RecordsTotal, "% mft processed");
    ++scan.CurrentRecord;
    more = scan.CurrentRecord < scan.RecordsTotal;
  } else {
    if (scan.Tick == 0) ShowProgressText(scan, scan.RecordsDone, scan.RecordsTotal, "% files processed");
    more = NextFragmentRecord(scan);
  }
  scan.Tick = int16_t((scan.Tick + 1) % TicksPerProgress);
  if (!more) EndMftPass(scan);
}

void ScanIndexStep(PanelScanState& scan) {
  if (scan.Mode != ScanMode::IndexScan) return;
  bool end = scan.Abort != 0;
  if (!end && scan.Cursor.IsReal) {
    const auto entry = scan.Cursor.Entry();
    const RecordBytes in(entry);
    const uint64_t keyLength = in.Get(IndexEntry::KeyLength);
    const auto key = SoundFileName(in.Bytes(IndexEntry::HeaderSize, keyLength));
    const RecordBytes name(key);
    // DOS names are the second name of a record listed by its long one.
    if (!key.empty() && name.Get(FileNameValue::Namespace) != 2) {
      const bool isFolder = (name.Get(FileNameValue::FileAttributes) & FileNameValue::FileAttrFolder) != 0;
      if (AddPanelItem(scan, int32_t(uint32_t(in.Get(IndexEntry::FileReference))), IndexItemKind,
                       scan.Cursor.Position, isFolder)) {
        UpdateList(scan);
      }
      if (ArrayFull(scan)) end = true;
    }
  }
  if (!end) {
    NtfsResult error = NtfsOk;
    if (!FindNextEntry(scan.Cursor, error)) {
      end = true;
    } else {
      if (scan.Tick == 0 && scan.Cursor.BlockCount != 0)
        ShowProgressText(scan, int32_t(std::min<uint32_t>(scan.Cursor.BlocksFinished, INT32_MAX)),
                         int32_t(std::min<uint32_t>(scan.Cursor.BlockCount, INT32_MAX)), "% dir processed");
      scan.Tick = int16_t((scan.Tick + 1) % TicksPerProgress);
      return;
    }
  }
  FindCloseEntry(scan.Cursor);
  if (scan.Panel) scan.Panel->UpdateListRange(Items(scan).Count() + scan.PseudoLines,
                                              scan.FocusedItem + scan.PseudoLines, scan.FrontCount);
  scan.Mode = ScanMode::Idle;
  if (!scan.Abort && BeginMftScan(scan, true, false)) scan.Mode = ScanMode::MftPass;
}

void ScanStep(PanelScanState& scan) {
  if (scan.Mode == ScanMode::MftPass) {
    ScanMftStep(scan);
  } else if (scan.Mode == ScanMode::IndexScan) {
    ScanIndexStep(scan);
  }
}
