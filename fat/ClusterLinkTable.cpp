// The cluster link table in extended memory: records, their index and the
// queries.
#include "fat/ClusterLinkTable.h"

#include <algorithm>
#include <new>

#include "fat/ExtendedMemory.h"
#include "fat/FatTable.h"
#include "fat/FatVolume.h"

namespace {

// Keeps runs of clusters as 12-byte records in extended memory and answers, for a cluster number,
// which run holds it, what follows it in its chain and who owns that chain. AddLinkRun and
// WriteLinkRun change only the records and mark the index stale; a query that needs the index
// calls BuildLinkIndex, which copies the records and sorts them by first cluster. The sort orders
// pieces in conventional memory, then merges them back and forth between the index and a scratch
// array. The static buffers below are shared by all tables, so two sorts or scans must not
// overlap.
constexpr uint32_t EntryBytes = 12;   // a record, and an index entry
constexpr uint32_t SortPiece = 4096;  // index entries sorted at a time in conventional memory
constexpr uint32_t MergeBuffer = 1024;  // entries each merge stream holds

uint32_t GetLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Three 32-bit fields, as records and index entries are stored.
struct Triple {
  // First cluster, length, and then the owner word in a record but the record number in an index
  // entry.
  uint32_t a = 0, b = 0, c = 0;
  static Triple From(const uint8_t* p) { return {GetLe32(p), GetLe32(p + 4), GetLe32(p + 8)}; }
  void To(uint8_t* p) const {
    PutLe32(p, a);
    PutLe32(p + 4, b);
    PutLe32(p + 8, c);
  }
};

// The index order: first cluster, then record number.
bool Before(const Triple& x, const Triple& y) { return x.a != y.a ? x.a < y.a : x.c < y.c; }

// The end is exclusive: First 10 with Length 5 holds 10 to 14. The 64-bit sum keeps a run near
// INT32_MAX from wrapping.
bool Holds(const LinkRun& run, int32_t cluster) {
  return cluster >= run.First && int64_t(cluster) < int64_t(run.First) + run.Length;
}

// Entries of one piece of an array, read a buffer at a time.
class EntryStream {
 public:
  // The buffer stays the caller's and must have room for MergeBuffer entries.
  EntryStream(const XmsArray& array, int64_t from, int64_t to, uint8_t* buffer)
      : array_(array), next_(from), end_(to), buffer_(buffer) {}
  // False at the end of the piece, or when a move failed (`failed`).
  bool Front(Triple& entry) {
    // Both counters start at 0, so the first call already fills the buffer.
    if (at_ == have_) {
      if (next_ >= end_) return false;
      have_ = uint32_t(std::min<int64_t>(MergeBuffer, end_ - next_));
      if (!array_.Read(next_, have_, buffer_)) {
        failed = true;
        next_ = end_;
        have_ = 0;
        return false;
      }
      next_ += have_;
      at_ = 0;
    }
    entry = Triple::From(buffer_ + at_ * EntryBytes);
    return true;
  }
  void Pop() { ++at_; }
  bool failed = false;

 private:
  const XmsArray& array_;
  int64_t next_, end_;
  uint8_t* buffer_;
  uint32_t have_ = 0, at_ = 0;
};

// The buffers of a merge: two streams in, one out.
uint8_t mergeIn[2][MergeBuffer * EntryBytes];
uint8_t mergeOut[MergeBuffer * EntryBytes];
uint8_t pieceBytes[SortPiece * EntryBytes];
Triple pieceEntries[SortPiece];

}  // namespace

// The caller owns the table, which keeps a pointer to the volume. Nil when extended memory cannot
// be started or a first block is refused.
ClusterLinkTable* ClusterLinkTable::Init(FatVolume& volume) {
  if (!XmsPresent() && !XmsInit()) return nullptr;
  auto* table = new ClusterLinkTable;
  if (!table) return nullptr;
  table->volume_ = &volume;
  // The first blocks: room for 131072 runs in each array.
  if (!table->records_.Reserve(1) || !table->index_.Reserve(1) || !table->scratch_.Reserve(1)) {
    delete table;
    return nullptr;
  }
  return table;
}

ClusterLinkTable::~ClusterLinkTable() {
  records_.Free();
  index_.Free();
  scratch_.Free();
}

// The blocks stay reserved for the next filling. An empty index is in order, hence not stale.
void ClusterLinkTable::Empty() {
  count_ = 0;
  lost_ = 0;
  indexed_ = true;
}

// Returns the new record's number, or -1 with the loss counted in lost_. Room is reserved in all
// three arrays here, so a later index build and its merges need no more memory.
int32_t ClusterLinkTable::AddLinkRun(int32_t first, int32_t length, uint32_t owner) {
  const int64_t need = int64_t(count_) + 1;
  if (count_ == INT32_MAX || !records_.Reserve(need) || !index_.Reserve(need) || !scratch_.Reserve(need)) {
    ++lost_;
    return -1;
  }
  uint8_t bytes[EntryBytes];
  Triple{uint32_t(first), uint32_t(length), owner}.To(bytes);
  if (!records_.Write(count_, 1, bytes)) {
    ++lost_;
    return -1;
  }
  indexed_ = false;
  // The count grows only after the write has succeeded, so a failed record never becomes visible.
  return count_++;
}

bool ClusterLinkTable::WriteLinkRun(int32_t record, const LinkRun& run) {
  if (record < 0 || record >= count_) return false;
  uint8_t bytes[EntryBytes];
  Triple{uint32_t(run.First), uint32_t(run.Length), run.Owner}.To(bytes);
  // Marked stale before the write, so the index is rebuilt even if the write fails.
  indexed_ = false;
  return records_.Write(record, 1, bytes);
}

// A bad number or a failed read gives a default LinkRun, with no separate sign of failure.
LinkRun ClusterLinkTable::ReadLinkRun(int32_t record) {
  if (record < 0 || record >= count_) return {};
  uint8_t bytes[EntryBytes];
  if (!records_.Read(record, 1, bytes)) return {};
  const Triple t = Triple::From(bytes);
  return {int32_t(t.a), int32_t(t.b), t.c};
}

uint32_t ClusterLinkTable::ReadLinkField(int32_t record, LinkField field) {
  const LinkRun run = ReadLinkRun(record);
  switch (field) {
    case LinkFirstCluster: return uint32_t(run.First);
    case LinkRunLength: return uint32_t(run.Length);
    default: return run.Owner;
  }
}

bool ClusterLinkTable::BuildLinkIndex() {
  if (indexed_) return true;
  // Every record's entry, in record order.
  for (int32_t at = 0; at < count_;) {
    const auto n = uint32_t(std::min<int64_t>(SortPiece, count_ - at));
    if (!records_.Read(at, n, pieceBytes)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      Triple t = Triple::From(pieceBytes + i * EntryBytes);
      // The record number replaces the owner word, leading from a sorted entry back to its record:
      // entry 5 of the second piece gets 4096 + 5 = 4101.
      t.c = uint32_t(at) + i;
      t.To(pieceBytes + i * EntryBytes);
    }
    if (!index_.Write(at, n, pieceBytes)) return false;
    at += int32_t(n);
  }
  if (!SortIndex()) return false;
  // Set only once everything has succeeded; after a failure the next query tries the build again.
  indexed_ = true;
  return true;
}

// A bottom-up merge sort. With 10000 entries the pieces are 4096, 4096 and 1808 long; the first
// pass gives 8192 and 1808, the second the whole, back in index_.
bool ClusterLinkTable::SortIndex() {
  const int64_t n = count_;
  for (int64_t at = 0; at < n; at += SortPiece) {
    const auto k = uint32_t(std::min<int64_t>(SortPiece, n - at));
    if (!index_.Read(at, k, pieceBytes)) return false;
    for (uint32_t i = 0; i < k; ++i) pieceEntries[i] = Triple::From(pieceBytes + i * EntryBytes);
    // Record numbers differ, so entries with equal first clusters still have one fixed order.
    std::sort(pieceEntries, pieceEntries + k, Before);
    for (uint32_t i = 0; i < k; ++i) pieceEntries[i].To(pieceBytes + i * EntryBytes);
    if (!index_.Write(at, k, pieceBytes)) return false;
  }
  XmsArray* from = &index_;
  XmsArray* to = &scratch_;
  for (int64_t width = SortPiece; width < n; width *= 2) {
    for (int64_t lo = 0; lo < n; lo += 2 * width) {
      const int64_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      if (!Merge(*from, *to, lo, mid, hi)) return false;
    }
    std::swap(from, to);
  }
  // After an odd number of passes the sorted entries lie in scratch_, so the two arrays trade
  // places.
  if (from != &index_) index_.Swap(scratch_);
  return true;
}

bool ClusterLinkTable::Merge(const XmsArray& from, XmsArray& to, int64_t lo, int64_t mid, int64_t hi) {
  // Two pieces already in order (the common case: a volume walked in the
  // order it was filled) move block to block.
  if (mid < hi) {
    uint8_t last[EntryBytes], first[EntryBytes];
    if (!from.Read(mid - 1, 1, last) || !from.Read(mid, 1, first)) return false;
    if (!Before(Triple::From(first), Triple::From(last))) return to.CopyFrom(from, lo, hi - lo);
  } else {
    // A piece without a partner must be copied too, since the next pass reads only the target
    // array.
    return to.CopyFrom(from, lo, hi - lo);
  }
  EntryStream left(from, lo, mid, mergeIn[0]), right(from, mid, hi, mergeIn[1]);
  int64_t out = lo;
  uint32_t held = 0;
  Triple a, b;
  bool hasA = left.Front(a), hasB = right.Front(b);
  while (hasA || hasB) {
    if (hasA && (!hasB || !Before(b, a))) {
      a.To(mergeOut + held * EntryBytes);
      left.Pop();
      hasA = left.Front(a);
    } else {
      b.To(mergeOut + held * EntryBytes);
      right.Pop();
      hasB = right.Front(b);
    }
    if (++held == MergeBuffer) {
      if (!to.Write(out, held, mergeOut)) return false;
      out += held;
      held = 0;
    }
  }
  if (held > 0 && !to.Write(out, held, mergeOut)) return false;
  // A failed read ends a stream just as its last entry does; without this test a short result
  // would pass as sorted.
  return !left.failed && !right.failed;
}

// Does not build the index itself: callers must have called BuildLinkIndex first.
ClusterLinkTable::IndexEntry ClusterLinkTable::ReadIndexEntry(int32_t position) {
  uint8_t bytes[EntryBytes];
  if (position < 0 || position >= count_ || !index_.Read(position, 1, bytes)) return {};
  const Triple t = Triple::From(bytes);
  return {t.a, t.b, t.c};
}

int32_t ClusterLinkTable::ReadLinkIndexEntry(int32_t position) {
  if (position < 0 || position >= count_ || !BuildLinkIndex()) return -1;
  return int32_t(ReadIndexEntry(position).Record);
}

// The first position whose run starts at or after the cluster, count_ when there is none or the
// index cannot be built. With starts 5, 9, 9, 20, cluster 9 gives position 1.
int32_t ClusterLinkTable::LinkIndexLowerBound(int32_t cluster) {
  if (!BuildLinkIndex()) return count_;
  int32_t lo = 0, hi = count_;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (int64_t(ReadIndexEntry(mid).First) < cluster)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The last position whose run starts at or before the cluster: with starts 5, 9, 9, 20, cluster 9
// gives 2. Position 0 is also the answer when every run starts later, so the caller must compare
// the entry itself.
int32_t ClusterLinkTable::LinkIndexFloor(int32_t cluster) {
  if (!BuildLinkIndex()) return 0;
  int32_t lo = 0, hi = count_;
  while (lo + 1 < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (cluster < int64_t(ReadIndexEntry(mid).First))
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

// Tries the cursor's record first, which spares a sequential walk the index search. When no run is
// found, nextStart is the start of the next linked run, or -1 if none is known.
int32_t ClusterLinkTable::RecordHolding(int32_t cluster, int32_t cursor, LinkRun& run, int64_t& nextStart) {
  nextStart = -1;
  if (cursor >= 0 && cursor < count_) {
    run = ReadLinkRun(cursor);
    if (Holds(run, cluster)) return cursor;
  }
  if (count_ == 0 || !BuildLinkIndex()) return -1;
  const int32_t position = LinkIndexFloor(cluster);
  const IndexEntry e = ReadIndexEntry(position);
  if (int64_t(e.First) > cluster) {
    nextStart = e.First;
    return -1;
  }
  if (int64_t(cluster) < int64_t(e.First) + e.Length) {
    run = ReadLinkRun(int32_t(e.Record));
    return int32_t(e.Record);
  }
  if (position + 1 < count_) nextStart = ReadIndexEntry(position + 1).First;
  return -1;
}

// Returns the clusters from `cluster` to the end of its run, then moves cluster and cursor to the
// chain's next run. For a linked run the result is not limited by count.
int32_t ClusterLinkTable::QueryLinkRun(int32_t& cluster, int32_t& cursor, int32_t count, uint16_t mode) {
  LinkRun run;
  int64_t nextStart = -1;
  const int32_t record = RecordHolding(cluster, cursor, run, nextStart);
  if (record < 0) {
    // No linked run holds it: the allocation table answers, up to the next
    // linked run.
    cursor = -1;
    // At cluster 100 with the next linked run at 130, a count of 50 is cut to 30.
    if (nextStart > cluster) count = int32_t(std::min<int64_t>(count, nextStart - cluster));
    if (volume_) return ReadFatRun(*volume_, cluster, count, mode);
    // Without a volume every cluster outside the linked runs counts as free.
    if (mode == RunAllocated) {
      cluster = -1;
      return 0;
    }
    cluster = 0;
    return count;
  }
  // A linked cluster is not free, so the free run here has length 0.
  if (mode == RunFree) {
    cursor = record;
    cluster = -1;
    return 0;
  }
  // A run of 10 from cluster 100, asked at 103, has 7 left.
  const auto rest = int32_t(int64_t(run.First) + run.Length - cluster);
  cursor = -1;
  cluster = int32_t(FatEndOfChain);
  // A chain's runs must lie in consecutive records. A following record marked as a first run
  // belongs to another chain, so this one ends here.
  if (!(run.Owner & LinkLastRun) && record + 1 < count_) {
    const LinkRun next = ReadLinkRun(record + 1);
    if (!(next.Owner & LinkFirstRun)) {
      cursor = record + 1;
      cluster = next.First;
    }
  }
  return rest;
}

// Returns the first cluster of the chain holding `cluster`, with the holder's record in cursor and
// that record's first cluster in holder; all are -1 on failure.
int32_t ClusterLinkTable::FindLinkOwner(int32_t cluster, int32_t& cursor, int32_t& holder) {
  LinkRun run;
  int64_t nextStart = -1;
  int32_t record = RecordHolding(cluster, cursor, run, nextStart);
  cursor = holder = -1;
  if (record < 0) return -1;
  if (!(run.Owner & LinkFirstRun)) {
    // In a later run the owner value is the distance back to the chain's first run, in the first
    // run it is the holder's record number. Record 7 with value 2 leads to record 5, whose value 3
    // names record 3.
    const uint32_t back = run.Owner & LinkOwnerValue;
    if (back > uint32_t(record)) return -1;
    record -= int32_t(back);
    run = ReadLinkRun(record);
    if (!(run.Owner & LinkFirstRun)) return -1;
  }
  const uint32_t holderRecord = run.Owner & LinkOwnerValue;
  if (holderRecord >= uint32_t(count_)) return -1;
  cursor = int32_t(holderRecord);
  holder = ReadLinkRun(cursor).First;
  return run.First;
}

// Counts first runs, except those starting at cluster 0. A failed read ends the scan with the
// count so far.
int32_t ClusterLinkTable::ChainCount() {
  int32_t chains = 0;
  for (int32_t at = 0; at < count_;) {
    const auto n = uint32_t(std::min<int64_t>(SortPiece, count_ - at));
    if (!records_.Read(at, n, pieceBytes)) break;
    for (uint32_t i = 0; i < n; ++i) {
      const Triple t = Triple::From(pieceBytes + i * EntryBytes);
      if ((t.c & LinkFirstRun) && t.a != 0) ++chains;
    }
    at += int32_t(n);
  }
  return chains;
}

// Counts a cluster once even where runs overlap, which relies on the index order. Runs 5 to 14, 8
// to 10 and 12 to 17 add 10, 0 and 3, giving 13.
int64_t ClusterLinkTable::LinkedClusters() {
  if (!BuildLinkIndex()) return 0;
  int64_t clusters = 0;
  int64_t reach = 2;  // the clusters below it are counted
  for (int32_t at = 0; at < count_;) {
    const auto n = uint32_t(std::min<int64_t>(SortPiece, count_ - at));
    if (!index_.Read(at, n, pieceBytes)) break;
    for (uint32_t i = 0; i < n; ++i) {
      const Triple t = Triple::From(pieceBytes + i * EntryBytes);
      const int64_t end = int64_t(t.a) + t.b;
      if (end <= reach) continue;
      clusters += end - std::max<int64_t>(reach, t.a);
      reach = end;
    }
    at += int32_t(n);
  }
  return clusters;
}
