// The runs of a chain: each a first cluster (-1 for a hole, read as zeros)
// and a length in clusters, in chain order. A unit index counts the
// clusters of the runs from 0 (the VCN of the chain). The list lives on the
// program's heap in pages, so it holds as many runs as memory allows; the
// run that a unit index falls in is found by binary search, and the run
// after the last one found at once.
#pragma once

#include <cstdint>

struct Run {
  int32_t First = -1;  // -1: a hole
  int32_t Length = 0;  // clusters, at least 1
  friend bool operator==(const Run&, const Run&) = default;
};

class RunList {
 public:
  RunList() = default;
  ~RunList() { Free(); }
  RunList(const RunList&) = delete;
  RunList& operator=(const RunList&) = delete;

  // Empty: no runs, nothing held (a list that held runs must be freed first).
  void Init();
  // Releases every run; the list is empty afterwards.
  void Free();
  // Makes `target` (freed first) a copy with its own runs; false, with an
  // empty target, when memory is short.
  bool Copy(RunList& target) const;
  // Inserts a run before run `index` (Count() appends); false when memory
  // is short, the index is outside 0..Count(), the length is not positive
  // or the run's clusters would pass 32 bits. The list is unchanged on
  // false.
  bool Insert(int32_t index, int32_t first, int32_t length);
  bool Append(int32_t first, int32_t length) { return Insert(count_, first, length); }
  // Keeps the first `units` units (the run they end in shortened) and drops
  // the rest.
  void KeepUnits(int64_t units);

  int32_t Count() const { return count_; }
  // Clusters of all runs, holes included; 0 for an empty list.
  int64_t TotalLength() const { return total_; }
  // Run `index`: false past the end, with first -1 and length 0.
  bool GetRun(int32_t index, int32_t& first, int32_t& length) const;
  // The run holding unit `unit`: its index, the cluster at that unit (-1 in
  // a hole) and the units left in the run counting that one; -1, -1 and 0
  // past the end.
  int32_t FindRun(int64_t unit, int32_t& cluster, int64_t& left) const;
  // The cluster at unit `unit`, or -1 in a hole or past the end.
  int32_t VcnToCluster(int64_t unit) const;
  // The unit index of `cluster` (the first run that holds it), or -1 for a
  // negative cluster or one that no run holds.
  int64_t ClusterToVcn(int32_t cluster) const;
  // Adds n clusters to the last run; false for an empty list, a negative n
  // or a length that would pass 32 bits.
  bool ExtendLast(int32_t n);

 private:
  struct StoredRun {
    int64_t Start;  // unit index of the run's first cluster
    int32_t First;
    int32_t Length;
  };
  static constexpr int32_t RunsPerPage = 2048;  // 32 KiB pages

  StoredRun& At(int32_t index) const { return pages_[index / RunsPerPage][index % RunsPerPage]; }
  bool Reserve(int32_t count);
  void Restart(int32_t from);

  StoredRun** pages_ = nullptr;  // a heap block of page pointers
  int32_t pageSlots_ = 0;        // entries of pages_
  int32_t pageCount_ = 0;        // pages allocated
  int32_t count_ = 0;
  int64_t total_ = 0;
  mutable int32_t last_ = 0;     // the run FindRun found last
};
