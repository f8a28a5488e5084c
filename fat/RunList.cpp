/*
 * Keeps a chain's runs in fixed-size heap pages reached through a growing block of page pointers.
 * Each stored run carries the unit index it starts at, so lookups by unit can use binary search;
 * edits must therefore keep the starts contiguous and the total equal to their end. Insertions
 * reserve room first, shift the later runs and then recompute the starts from the changed place.
 */
#include "fat/RunList.h"

#include <algorithm>

#include "core/MemBlock.h"

namespace {
constexpr int32_t MostPageSlots = MaxMemBlock / int32_t(sizeof(void*));
}

void RunList::Init() {
  pages_ = nullptr;
  pageSlots_ = pageCount_ = count_ = 0;
  total_ = 0;
  last_ = 0;
}

void RunList::Free() {
  for (int32_t p = 0; p < pageCount_; ++p) MemFree(pages_[p]);
  if (pages_) MemFree(pages_);
  Init();
}

bool RunList::Reserve(int32_t count) {
  // Rounds up to whole pages: 2048 runs fit in one page, 2049 need two.
  const int32_t pages = (count + RunsPerPage - 1) / RunsPerPage;
  if (pages > MostPageSlots) return false;
  if (pages > pageSlots_) {
    // Doubling the pointer block keeps reallocations rare; it starts at 4 entries and stops at the
    // largest heap block.
    const int32_t slots = std::min(MostPageSlots, std::max({pages, 2 * pageSlots_, 4}));
    if (!MemRealloc(pages_, slots * int32_t(sizeof(StoredRun*)))) return false;
    pageSlots_ = slots;
  }
  while (pageCount_ < pages) {
    auto* page = static_cast<StoredRun*>(MemAlloc(RunsPerPage * int32_t(sizeof(StoredRun))));
    if (!page) return false;
    // Counted as soon as it is stored, so when a later page fails, the pages already allocated
    // still belong to the list and Free releases them.
    pages_[pageCount_++] = page;
  }
  return true;
}

// Recomputes the starts from run `from` on and the total, trusting the runs before it to be right.
void RunList::Restart(int32_t from) {
  int64_t start = from > 0 ? At(from - 1).Start + At(from - 1).Length : 0;
  for (int32_t i = std::max(from, 0); i < count_; ++i) {
    At(i).Start = start;
    start += At(i).Length;
  }
  total_ = start;
}

bool RunList::Insert(int32_t index, int32_t first, int32_t length) {
  if (index < 0 || index > count_ || length <= 0 || first < -1 || count_ == INT32_MAX) return false;
  if (first >= 0 && int64_t(first) + length - 1 > INT32_MAX) return false;
  if (!Reserve(count_ + 1)) return false;
  // Moves from the back so that no run is overwritten before it is copied. The slot at count_
  // exists because Reserve was asked for one more run.
  for (int32_t i = count_; i > index; --i) At(i) = At(i - 1);
  At(index) = StoredRun{0, first, length};
  ++count_;
  Restart(index);
  return true;
}

void RunList::KeepUnits(int64_t units) {
  if (units >= total_) return;
  int32_t cluster = -1;
  int64_t left = 0;
  // Looks up the last unit to keep. With runs of 10 and 5 clusters, keeping 12 units finds unit 11
  // in the second run, which starts at 10 and is cut to 2.
  const int32_t last = units <= 0 ? -1 : FindRun(units - 1, cluster, left);
  count_ = last + 1;
  if (last >= 0) At(last).Length = int32_t(units - At(last).Start);
  const int32_t pages = (count_ + RunsPerPage - 1) / RunsPerPage;
  while (pageCount_ > pages) MemFree(pages_[--pageCount_]);
  total_ = units > 0 ? units : 0;
  last_ = 0;
}

bool RunList::Copy(RunList& target) const {
  // The target must be a different list, since its runs are released before this one's are read.
  target.Free();
  if (count_ == 0) return true;
  if (!target.Reserve(count_)) {
    target.Free();
    return false;
  }
  for (int32_t i = 0; i < count_; ++i) target.At(i) = At(i);
  target.count_ = count_;
  target.total_ = total_;
  return true;
}

bool RunList::GetRun(int32_t index, int32_t& first, int32_t& length) const {
  if (index < 0 || index >= count_) {
    first = -1;
    length = 0;
    return false;
  }
  first = At(index).First;
  length = At(index).Length;
  return true;
}

int32_t RunList::FindRun(int64_t unit, int32_t& cluster, int64_t& left) const {
  cluster = -1;
  left = 0;
  if (unit < 0 || unit >= total_) return -1;
  auto holds = [&](int32_t i) { return At(i).Start <= unit && unit < At(i).Start + At(i).Length; };
  int32_t found = -1;
  // Tries the last run found and then its successor, so a sequential reader seldom needs the
  // search. This const method updates last_, so even lookups change the object.
  if (last_ < count_ && holds(last_)) {
    found = last_;
  } else if (last_ + 1 < count_ && holds(last_ + 1)) {
    found = last_ + 1;
  } else {
    // The last run that starts at or before the unit.
    int32_t lo = 0, hi = count_;
    // Run lo starts at or before the unit, and run hi, if there is one, starts after it. The range
    // check above guarantees at least one run.
    while (hi - lo > 1) {
      const int32_t mid = lo + (hi - lo) / 2;
      (At(mid).Start <= unit ? lo : hi) = mid;
    }
    found = lo;
  }
  last_ = found;
  const StoredRun& r = At(found);
  left = r.Start + r.Length - unit;
  cluster = r.First < 0 ? -1 : int32_t(r.First + (unit - r.Start));
  return found;
}

int32_t RunList::VcnToCluster(int64_t unit) const {
  int32_t cluster = -1;
  int64_t left = 0;
  FindRun(unit, cluster, left);
  return cluster;
}

int64_t RunList::ClusterToVcn(int32_t cluster) const {
  if (cluster < 0) return -1;
  // Runs are ordered by unit and not by cluster number, so each has to be tried. Holes are left
  // out.
  for (int32_t i = 0; i < count_; ++i) {
    const StoredRun& r = At(i);
    if (r.First >= 0 && cluster >= r.First && int64_t(cluster) < int64_t(r.First) + r.Length)
      return r.Start + (cluster - r.First);
  }
  return -1;
}

bool RunList::ExtendLast(int32_t n) {
  if (count_ == 0 || n < 0) return false;
  StoredRun& r = At(count_ - 1);
  const int64_t length = int64_t(r.Length) + n;
  if (length > INT32_MAX || (r.First >= 0 && r.First + length - 1 > INT32_MAX)) return false;
  r.Length = int32_t(length);
  // Growing the last run moves no other run's start, so only the total changes.
  total_ += n;
  return true;
}
