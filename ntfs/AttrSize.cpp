// Attribute resizing, allocation growth and the resident/non-resident
// conversions.
#include "ntfs/AttrSize.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/AttrRecordBuilding.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/ClusterAllocation.h"
#include "ntfs/FlushFile.h"
#include "ntfs/MappingPairEditing.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"

namespace {

// The last loaded fragment of the attribute whose first fragment is `first`.
NtfsAttr& LastFragment(NtfsAttr& first) { return (&first)[first.FragmentsLoaded ? first.FragmentsLoaded - 1 : 0]; }

// Takes the length the copy states in its header, which is what the record will occupy, and not
// the size of the memory block.
uint32_t CopyLength(const std::byte* copy) {
  return uint32_t(RecordBytes({copy, MemSize(copy)}).Get(AttrHeader::Length));
}

// A list of cluster runs held in a MemBlock: the pieces an allocation took
// (to give back when it fails) or the clusters a shrink will free.
class RunList {
 public:
  RunList() = default;
  // The destructor frees the block, so two lists must not share one.
  RunList(const RunList&) = delete;
  RunList& operator=(const RunList&) = delete;
  ~RunList() {
    if (runs_) MemFree(runs_);
  }
  // Room is made for 16 pieces at a time, at counts 0, 16, 32 and so on. On false the piece is not
  // in the list, and the caller still has to deal with its clusters.
  bool Add(int64_t lcn, int64_t length) {
    if (count_ % 16 == 0 && !MemRealloc(runs_, int32_t((count_ + 16) * sizeof(Piece)))) return false;
    runs_[count_++] = {lcn, length};
    return true;
  }
  // Used to undo an allocation that has already failed: the first error is the one reported, so
  // errors here are dropped.
  void FreeAll(NtfsVolume& vol) const {
    for (uint32_t i = 0; i < count_; ++i) FreeClusters(vol, runs_[i].lcn, runs_[i].length);
  }
  // Goes on after an error, so that one bad run does not keep the others allocated; the last error
  // is returned.
  NtfsResult FreeAllChecked(NtfsVolume& vol) const {
    NtfsResult result = NtfsOk;
    for (uint32_t i = 0; i < count_; ++i)
      if (const NtfsResult r = FreeClusters(vol, runs_[i].lcn, runs_[i].length); r != NtfsOk) result = r;
    return result;
  }
  uint32_t Count() const { return count_; }

 private:
  struct Piece {
    int64_t lcn;
    int64_t length;
  };
  Piece* runs_ = nullptr;
  uint32_t count_ = 0;
};

// The last loaded fragment of an attribute as it was, to put back when a
// change of its runs fails.
class FragmentSnapshot {
 public:
  // Record copy and runs are duplicated, not just pointed to, because adding runs changes them.
  // The first fragment's run total and state are kept as well, since it can be another descriptor
  // than the last one.
  explicit FragmentSnapshot(NtfsAttr& attr) : attr_(attr) {
    NtfsAttr& frag = LastFragment(attr);
    copy_ = static_cast<std::byte*>(MemDup(frag.RecordCopy));
    runs_ = frag.Runs ? static_cast<CachedRun*>(MemDup(frag.Runs)) : nullptr;
    // An attribute without cached runs is fine; a duplicate that could not be made is not. Check
    // Ok() before changing anything.
    ok_ = copy_ && (runs_ || !frag.Runs);
    runsInFragment_ = frag.RunsInFragment;
    totalRuns_ = attr.TotalRuns;
    state_ = frag.State;
    firstState_ = attr.State;
  }
  FragmentSnapshot(const FragmentSnapshot&) = delete;
  FragmentSnapshot& operator=(const FragmentSnapshot&) = delete;
  ~FragmentSnapshot() {
    if (copy_) MemFree(copy_);
    if (runs_) MemFree(runs_);
  }
  bool Ok() const { return ok_; }
  // Hands the saved blocks to the descriptor and clears its own pointers, so the destructor does
  // not free them again. For that reason it can be used only once. Sizes are not part of the
  // snapshot: ExtendAllocation raises the allocated size only after its last step that can fail.
  void Restore() {
    NtfsAttr& frag = LastFragment(attr_);
    if (frag.RecordCopy) MemFree(frag.RecordCopy);
    if (frag.Runs) MemFree(frag.Runs);
    frag.RecordCopy = copy_;
    frag.Runs = runs_;
    frag.RunsInFragment = runsInFragment_;
    frag.State = state_;
    attr_.TotalRuns = totalRuns_;
    attr_.State = firstState_;
    copy_ = nullptr;
    runs_ = nullptr;
  }

 private:
  NtfsAttr& attr_;
  std::byte* copy_ = nullptr;
  CachedRun* runs_ = nullptr;
  bool ok_ = false;
  uint32_t runsInFragment_ = 0;
  uint32_t totalRuns_ = 0;
  uint8_t state_ = 0;
  uint8_t firstState_ = 0;
};

// An attribute record held in none of the file's records (or not placed, -1,
// outside the base record's new attributes) cannot be written back.
bool PlacedOutside(const NtfsFile& file, const NtfsAttr& attr) {
  if (attr.HoldingRecord == file.BaseRecord || attr.HoldingRecord == -1) return false;
  for (int i = 0; i < file.RecordCount; ++i)
    if (file.Records[i] == attr.HoldingRecord) return false;
  return true;
}

// The largest size an attribute can have: its clusters must stay countable.
uint64_t MaxAttrBytes(const NtfsVolume& vol) { return uint64_t(MaxClusterNumber) * vol.BytesPerCluster; }

// Tells which attributes may move out into clusters when the record is full. The type codes come
// from the volume's own table, with the constants as a substitute when there is no volume.
bool IsMovableType(const NtfsFile& file, uint32_t type) {
  const NtfsVolume* vol = file.Volume;
  const uint32_t data = vol ? vol->AttrTypes[3] : AttrData;
  const uint32_t bitmap = vol ? vol->AttrTypes[6] : AttrBitmap;
  return type == data || type == bitmap;
}

// Builds the resized record, puts it into the descriptor on trial and measures the file's records
// with it in place. If one is too full, the old copy and state come back.
NtfsResult ResizeResident(NtfsFile& file, NtfsAttr& attr, uint64_t newSize) {
  if (!attr.RecordCopy) return ErrInvalid;
  const uint32_t recordSize = file.Volume ? file.Volume->MftRecordSize : file.RecordSize;
  // A value larger than a whole record cannot fit, and stopping here also keeps the narrowing to
  // 32 bits below exact. SetAttrSize takes ErrRecordFull as the sign to try clusters instead.
  if (newSize > recordSize) return ErrRecordFull;
  std::byte* made = BuildResidentAttrRecord(attr.RecordCopy, uint32_t(newSize));
  if (!made) return ErrNoMemory;
  std::byte* old = attr.RecordCopy;
  const uint8_t oldState = attr.State;
  attr.RecordCopy = made;
  attr.State = AttrChanged;
  if (MaxRecordBytesUsed(file) > recordSize) {
    attr.RecordCopy = old;
    attr.State = oldState;
    MemFree(made);
    return ErrRecordFull;
  }
  MemFree(old);
  const RecordBytes in({made, MemSize(made)});
  attr.ValueOffset = uint16_t(in.Get(ResidentAttr::ValueOffset));
  attr.DataSize = attr.InitializedSize = newSize;
  // The allocated size of a resident value is its padded length: 5 bytes at offset 40 in a record
  // of 48 give 8.
  attr.AllocatedSize = newSize == 0 ? 0 : in.Get(AttrHeader::Length) - attr.ValueOffset;
  return NtfsOk;
}

// Shrinks a non-resident attribute; the clusters past the new size are
// freed once the record without them is written.
NtfsResult ShrinkNonResident(NtfsFile& file, NtfsAttr& attr, uint64_t newSize) {
  if (attr.FragmentsLoaded == 0) return ErrInvalid;
  if (attr.FragmentsLoaded > 1) return ErrUnsupported;
  NtfsVolume& vol = *file.Volume;
  const uint64_t bpc = vol.BytesPerCluster;
  // Rounded up, so a partly used cluster stays: with clusters of 4096 bytes, 5000 bytes keep 2 and
  // 0 bytes keep none.
  const int64_t keep = int64_t((newSize + bpc - 1) / bpc);
  const int64_t old = VcnCount(&attr);
  RunList freed;
  if (keep < old) {
    int64_t lcn = NoCluster, left = 0;
    // Finds the run that holds the first cluster to go, and how much of it lies from there on.
    // With 4 clusters at 100 and 6 at 200, keeping 5 gives LCN 201 with 5 left.
    const int64_t index = FindRun(&attr, keep, lcn, left);
    if (index < 0) return ErrInvalid;
    if (lcn >= 0 && !freed.Add(lcn, left)) return ErrNoMemory;
    // The later runs go completely. All of them are listed before TruncateRuns, which takes them
    // out of the mapping; until then a failure leaves the attribute unchanged.
    for (int64_t i = index + 1; i < int64_t(TotalRuns(&attr)); ++i) {
      RunInfo run;
      if (!GetRunByIndex(&attr, i, run)) return ErrInvalid;
      if (run.Lcn >= 0 && !freed.Add(run.Lcn, run.Length)) return ErrNoMemory;
    }
    if (!TruncateRuns(&attr, keep)) return ErrInvalid;
    attr.AllocatedSize = uint64_t(keep) * bpc;
  }
  attr.DataSize = newSize;
  // The initialized size may not exceed the data size.
  attr.InitializedSize = std::min(attr.InitializedSize, newSize);
  attr.State = AttrChanged;
  NtfsResult result = NtfsOk;
  // The data size must already be 0 here, as MakeEmptyResident checks it. An error is held back,
  // because the runs are already cut and their clusters still have to be freed.
  if (newSize == 0) result = MakeEmptyResident(file, attr);
  // Without clusters to free there is no order to keep, so the change just waits for the next
  // flush.
  if (freed.Count() == 0) return result;
  // The record that no longer maps the clusters reaches the disk first.
  const NtfsResult flushed = FlushFile(file);
  // The record on disk may still map the clusters, so they stay marked as used.
  if (flushed != NtfsOk) return flushed;
  const NtfsResult freedResult = freed.FreeAllChecked(vol);
  return result != NtfsOk ? result : freedResult;
}

}  // namespace

uint32_t RecordBytesUsed(const NtfsFile& file, int32_t recordNumber) {
  // The 8 bytes are the end marker. With attributes starting at 56 and records of 96 and 72 bytes,
  // the sum is 56 + 8 + 96 + 72 = 232. The start offset is read from the base record, whichever
  // record is asked about.
  uint64_t used = RecordBytes({file.Record, file.RecordSize}).Get(FileRecordHeader::FirstAttribute) + 8;
  for (const NtfsAttr& e : file.Table()) {
    if (e.HoldingRecord != recordNumber) continue;
    // A loaded copy shows the pending length, LengthInRecord the one from the record. Counting the
    // copy lets callers test a change before it is written.
    used += e.RecordCopy ? CopyLength(e.RecordCopy) : e.LengthInRecord;
  }
  return uint32_t(std::min<uint64_t>(used, UINT32_MAX));
}

uint32_t MaxRecordBytesUsed(const NtfsFile& file) {
  uint32_t most = 0;
  for (int i = 0; i < file.RecordCount; ++i) most = std::max(most, RecordBytesUsed(file, file.Records[i]));
  // With no record list, the base record is the one to measure.
  if (file.RecordCount == 0) most = RecordBytesUsed(file, file.BaseRecord);
  return most;
}

NtfsResult SetAttrSize(NtfsFile& file, NtfsAttr& attr, uint64_t newSize) {
  // An unchanged size succeeds before any other check, so it also does so for an attribute that
  // could not be resized.
  if (newSize == attr.DataSize) return NtfsOk;
  if (attr.Flags != 0 || PlacedOutside(file, attr)) return ErrUnsupported;
  if (attr.State == AttrUnloaded || attr.Continuation) return ErrInvalid;
  if (!attr.NonResident) {
    NtfsResult result = ResizeResident(file, attr, newSize);
    if (result != ErrRecordFull || !IsMovableType(file, attr.Type)) return result;
    // MakeNonResident leaves the data size at the old value's length but allocates for the new
    // one. The second call then takes the non-resident path and sets the size; it cannot come back
    // here, since the attribute is no longer resident.
    result = MakeNonResident(file, attr, newSize);
    if (result != NtfsOk) return result;
    return SetAttrSize(file, attr, newSize);
  }
  NtfsVolume* vol = file.Volume;
  if (!vol || vol->BytesPerCluster == 0) return ErrInvalid;
  if (newSize > MaxAttrBytes(*vol)) return ErrUnsupported;
  if (newSize < attr.DataSize) return ShrinkNonResident(file, attr, newSize);
  // A separate variable, because ExtendAllocation writes the size rounded to clusters back into
  // it, while the data size must stay exact.
  uint64_t allocated = newSize;
  const NtfsResult result = ExtendAllocation(file, attr, allocated, AllocWhole);
  if (result != NtfsOk) return result;
  attr.DataSize = newSize;
  attr.State = AttrChanged;
  return NtfsOk;
}

NtfsResult ExtendAllocation(NtfsFile& file, NtfsAttr& attr, uint64_t& newAllocated, uint16_t flags) {
  if (attr.Flags != 0 || PlacedOutside(file, attr)) return ErrUnsupported;
  if (!attr.NonResident) return ErrInvalid;
  if (newAllocated <= attr.AllocatedSize) return NtfsOk;
  NtfsVolume* vol = file.Volume;
  if (!vol || vol->BytesPerCluster == 0 || attr.FragmentsLoaded == 0) return ErrInvalid;
  if (newAllocated > MaxAttrBytes(*vol)) return ErrUnsupported;
  const uint64_t bpc = vol->BytesPerCluster;
  const int64_t vcns = VcnCount(&attr);
  // New runs are added behind the last mapped cluster. If the runs and the allocated size
  // disagreed, the clusters added would not cover the range asked for.
  if (uint64_t(vcns) * bpc != attr.AllocatedSize) return ErrInvalid;
  // From 8192 to 10000 bytes with clusters of 4096, (1808 + 4095) / 4096 = 1 cluster is added and
  // the caller gets back 12288.
  const auto clusters = int64_t((newAllocated - attr.AllocatedSize + bpc - 1) / bpc);
  if (clusters == 0) return NtfsOk;
  const uint32_t recordSize = vol->MftRecordSize;
  FragmentSnapshot snapshot(attr);
  if (!snapshot.Ok()) return ErrNoMemory;
  // The cluster after the last mapped one: where a run lengthens.
  const auto next = [&]() -> int64_t {
    // Gives NoCluster when nothing is mapped or the last run has no clusters, as there is then no
    // place to continue from.
    const int64_t n = VcnCount(&attr);
    const int64_t lcn = n > 0 ? VcnToLcn(&attr, n - 1) : NoCluster;
    return lcn >= 0 ? lcn + 1 : NoCluster;
  };
  RunList taken;
  NtfsResult result = NtfsOk;
  const auto addPiece = [&](int64_t lcn, int64_t count) {
    // The piece is noted before it is mapped, so that any later failure can give it back. If even
    // the note fails, it is freed on the spot, because no list knows it.
    if (!taken.Add(lcn, count)) {
      FreeClusters(*vol, lcn, count);
      return ErrNoMemory;
    }
    // A piece that starts right behind the last cluster lengthens that run, which saves a mapping
    // pair; another one becomes a new run. The record is measured after each piece, as each can
    // make the pairs longer.
    const bool lengthen = lcn == next();
    if (!(lengthen ? ExtendLastRun(&attr, count) : AppendRun(&attr, lcn, count))) return ErrInvalid;
    return MaxRecordBytesUsed(file) > recordSize ? ErrRecordFull : NtfsOk;
  };
  int64_t lcn = next(), count = clusters;
  // `lcn` goes in as the wished place and comes back, like `count`, as what was taken.
  result = AllocateClusters(*vol, lcn, count, uint16_t(flags | AllocWhole));
  if (result == NtfsOk) {
    result = addPiece(lcn, count);
  } else if (result == ErrNoSpace) {
    // No single free run holds it: several runs, when the free clusters
    // suffice at all.
    int64_t longest = 0;
    // Nothing has been taken or changed yet, so no undo is needed.
    if (CountFreeClusters(*vol, longest) < uint64_t(clusters)) return ErrNoSpace;
    result = NtfsOk;
    // Each round asks for all that is missing and accepts less: a need of 100 may be met by 60, 30
    // and 10. The wished place is worked out again, since the last run has grown.
    for (int64_t need = clusters; need > 0 && result == NtfsOk;) {
      lcn = next();
      count = need;
      result = AllocateClusters(*vol, lcn, count, uint16_t(flags & ~AllocWhole));
      if (result != NtfsOk) break;
      result = addPiece(lcn, count);
      need -= count;
    }
  } else {
    return result;
  }
  if (result != NtfsOk) {
    // The old runs come back before the clusters are freed, so the descriptor does not map
    // clusters that are already free.
    snapshot.Restore();
    taken.FreeAll(*vol);
    return result;
  }
  attr.AllocatedSize += uint64_t(clusters) * bpc;
  attr.State = AttrChanged;
  newAllocated = attr.AllocatedSize;
  return NtfsOk;
}

NtfsResult MakeNonResident(NtfsFile& file, NtfsAttr& attr, uint64_t allocSize) {
  if (!attr.RecordCopy || attr.NonResident || attr.Continuation) return ErrInvalid;
  if (!file.Volume) return ErrInvalid;
  std::byte* made = BuildNonResidentAttrRecord(attr.RecordCopy);
  if (!made) return ErrNoMemory;
  // A plain copy of the descriptor: it keeps the pointer to the old record, which holds the value
  // to be written and is needed for the way back. That record may be freed only at the end.
  NtfsAttr saved = attr;
  const auto value = std::span<const std::byte>(saved.RecordCopy, MemSize(saved.RecordCopy))
                         .subspan(std::min<std::size_t>(saved.ValueOffset, MemSize(saved.RecordCopy)));
  // The data size is limited to the bytes that really lie behind the value offset in the copy.
  const auto valueLength = uint32_t(std::min<uint64_t>(saved.DataSize, value.size()));
  // The new header replaces the descriptor's fields, but the place in the MFT record is passed on,
  // as the attribute still occupies it there. The fragment count is put back by hand.
  SetAttrFromHeader(attr, {made, MemSize(made)}, saved.OffsetInRecord, saved.LengthInRecord);
  attr.FragmentCount = saved.FragmentCount;
  attr.State = AttrChanged;
  NtfsResult result = AddFragment(&attr, made);
  if (result != NtfsOk) {
    MemFree(made);
    attr = saved;
    return ErrNoMemory;
  }
  // At least the old value must find room, even when the caller asks for less. If both are 0, no
  // clusters are taken.
  uint64_t allocated = std::max<uint64_t>(allocSize, valueLength);
  result = ExtendAllocation(file, attr, allocated, AllocWhole);
  // ExtendAllocation returns early when there is nothing to allocate, without measuring the
  // record, so it is measured here too.
  if (result == NtfsOk && MaxRecordBytesUsed(file) > file.Volume->MftRecordSize) result = ErrRecordFull;
  if (result == NtfsOk && valueLength > 0) {
    IoRequest io{1, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(value.data())), uint16_t(valueLength)};
    // The clusters already cover the value, so this write does not call back into resizing. It
    // also sets the data and initialized sizes, which are 0 in the new record.
    result = WriteAttrData(file.Volume, &file, attr, 0, io);
    if (result == NtfsOk && io.Count != valueLength) result = ErrIo;
  }
  if (result != NtfsOk) {
    // The clusters taken go back; the resident record comes back.
    for (int64_t i = 0; i < int64_t(TotalRuns(&attr)); ++i) {
      RunInfo run;
      if (GetRunByIndex(&attr, i, run) && run.Lcn >= 0) FreeClusters(*file.Volume, run.Lcn, run.Length);
    }
    ReleaseFragments(&attr);
    attr = saved;
    return result;
  }
  MemFree(saved.RecordCopy);
  attr.State = AttrChanged;
  return NtfsOk;
}

NtfsResult MakeEmptyResident(NtfsFile& file, NtfsAttr& attr) {
  if (attr.DataSize != 0) return ErrUnsupported;
  if (!attr.NonResident || attr.FragmentsLoaded == 0 || !attr.RecordCopy) return ErrInvalid;
  // The new record takes type, id and name from the old copy, so it is built before
  // ReleaseFragments gives that copy up.
  std::byte* made = BuildResidentAttrRecord(attr.RecordCopy, 0);
  if (!made) return ErrNoMemory;
  // Saved because the descriptor is filled again from a bare header, which does not know its place
  // in the MFT record or its fragment count.
  const uint16_t offset = attr.OffsetInRecord, length = attr.LengthInRecord, fragments = attr.FragmentCount;
  ReleaseFragments(&attr);
  SetAttrFromHeader(attr, {made, MemSize(made)}, offset, length);
  attr.FragmentCount = fragments;
  // The descriptor owns the new record from here on.
  attr.RecordCopy = made;
  attr.FragmentsLoaded = 1;
  attr.State = AttrChanged;
  (void)file;
  return NtfsOk;
}
