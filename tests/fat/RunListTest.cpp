// Run lists: runs in and out, the run of a unit index (binary search over
// pages of runs, and the next run at once), holes, extension, copies, and
// lists far longer than one heap block, also when memory runs out.
#include <gtest/gtest.h>

#include <random>

#include "core/MemBlock.h"
#include "fat/RunList.h"
#include "host/Heap.h"

namespace {

struct Found {
  int32_t index, cluster;
  int64_t left;
};

Found Find(const RunList& runs, int64_t unit) {
  Found f{};
  f.index = runs.FindRun(unit, f.cluster, f.left);
  return f;
}

TEST(RunList, RunsHolesAndUnitIndexes) {
  RunList runs;
  EXPECT_EQ(runs.TotalLength(), 0);
  EXPECT_FALSE(runs.ExtendLast(1)) << "an empty list has no last run";
  ASSERT_TRUE(runs.Append(5, 3));
  ASSERT_TRUE(runs.Append(-1, 2));  // a hole
  ASSERT_TRUE(runs.Append(20, 1));
  ASSERT_TRUE(runs.Append(6, 4));
  EXPECT_EQ(runs.Count(), 4);
  EXPECT_EQ(runs.TotalLength(), 10);
  struct Case {
    int64_t unit;
    Found found;
    int32_t cluster;  // VcnToCluster
  } cases[] = {
      {0, {0, 5, 3}, 5},     {2, {0, 7, 1}, 7},      {3, {1, -1, 2}, -1}, {4, {1, -1, 1}, -1},
      {5, {2, 20, 1}, 20},   {6, {3, 6, 4}, 6},      {9, {3, 9, 1}, 9},   {10, {-1, -1, 0}, -1},
      {-1, {-1, -1, 0}, -1}, {1LL << 40, {-1, -1, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    const Found f = Find(runs, c.unit);
    EXPECT_EQ(f.index, c.found.index);
    EXPECT_EQ(f.cluster, c.found.cluster);
    EXPECT_EQ(f.left, c.found.left);
    EXPECT_EQ(runs.VcnToCluster(c.unit), c.cluster);
  }
  // The first run that holds a cluster names its unit; holes never match.
  for (auto [cluster, unit] : {std::pair{5, 0LL}, {7, 2LL}, {20, 5LL}, {6, 1LL}, {9, 9LL}, {10, -1LL}, {-1, -1LL}})
    EXPECT_EQ(runs.ClusterToVcn(cluster), unit) << cluster;
  int32_t first = 0, length = 0;
  EXPECT_TRUE(runs.GetRun(1, first, length));
  EXPECT_EQ(first, -1);
  EXPECT_EQ(length, 2);
  EXPECT_FALSE(runs.GetRun(4, first, length));
  EXPECT_EQ(first, -1);
  EXPECT_EQ(length, 0);
  // A run inserted in front moves every unit after it.
  ASSERT_TRUE(runs.Insert(0, 100, 2));
  EXPECT_EQ(Find(runs, 2).cluster, 5);
  EXPECT_EQ(Find(runs, 7).cluster, 20);
  EXPECT_EQ(runs.TotalLength(), 12);
  EXPECT_TRUE(runs.ExtendLast(3));
  EXPECT_EQ(runs.VcnToCluster(14), 12);
  EXPECT_FALSE(runs.ExtendLast(-1));
  runs.KeepUnits(4);
  EXPECT_EQ(runs.Count(), 2);
  EXPECT_EQ(runs.TotalLength(), 4);
  EXPECT_EQ(runs.VcnToCluster(3), 6);
  EXPECT_EQ(runs.VcnToCluster(4), -1);
  runs.KeepUnits(100);
  EXPECT_EQ(runs.TotalLength(), 4);
  runs.Free();
  EXPECT_EQ(runs.Count(), 0);
  EXPECT_EQ(runs.TotalLength(), 0);
}

TEST(RunList, RefusesRunsItCannotHold) {
  RunList runs;
  ASSERT_TRUE(runs.Append(INT32_MAX - 9, 10));
  struct Case {
    const char* what;
    int32_t index, first, length;
  } cases[] = {
      {"an index past the end", 2, 5, 1},  {"a negative index", -1, 5, 1},      {"a length of 0", 1, 5, 0},
      {"a negative length", 1, 5, -3},     {"a first cluster below -1", 1, -2, 1},
      {"clusters past 32 bits", 1, INT32_MAX - 1, 3},
  };
  for (const Case& c : cases) EXPECT_FALSE(runs.Insert(c.index, c.first, c.length)) << c.what;
  EXPECT_EQ(runs.Count(), 1);
  EXPECT_FALSE(runs.ExtendLast(1)) << "the last run would pass 32 bits";
}

// Far more runs than one heap block holds: every run found from each of its
// units, visited in a random order (the binary search) and in order (the
// step to the next run), and a copy with its own runs.
TEST(RunList, HoldsAnyNumberOfRuns) {
  RunList runs;
  constexpr int32_t n = 20000;
  for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(runs.Append(i % 7 == 3 ? -1 : 3 * i + 2, 1 + i % 3)) << i;
  std::vector<int64_t> starts;
  int64_t unit = 0;
  for (int32_t i = 0; i < n; ++i) {
    starts.push_back(unit);
    unit += 1 + i % 3;
  }
  EXPECT_EQ(runs.TotalLength(), unit);
  std::vector<int32_t> order(n);
  for (int32_t i = 0; i < n; ++i) order[std::size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(36));
  for (int32_t i : order) {
    const int64_t last = starts[std::size_t(i)] + i % 3;
    for (int64_t u : {starts[std::size_t(i)], last}) {
      const Found f = Find(runs, u);
      ASSERT_EQ(f.index, i) << u;
      ASSERT_EQ(f.cluster, i % 7 == 3 ? -1 : int32_t(3 * i + 2 + (u - starts[std::size_t(i)])));
      ASSERT_EQ(f.left, last - u + 1);
    }
  }
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(Find(runs, starts[std::size_t(i)]).index, i);
  RunList copy;
  ASSERT_TRUE(runs.Copy(copy));
  runs.Free();
  EXPECT_EQ(copy.Count(), n);
  EXPECT_EQ(copy.VcnToCluster(starts[n - 1]), 3 * (n - 1) + 2);
}

TEST(RunList, OutOfMemoryLeavesTheListAsItWas) {
  InstallHeapErrorHandler();
  RunList runs;
  for (int32_t i = 0; i < 2048; ++i) ASSERT_TRUE(runs.Append(i * 2 + 2, 1));  // one page full
  host::FailHeapAllocation(1);
  EXPECT_FALSE(runs.Append(9000, 1));
  host::FailHeapAllocation(0);
  EXPECT_EQ(runs.Count(), 2048);
  EXPECT_EQ(runs.TotalLength(), 2048);
  RunList copy;
  ASSERT_TRUE(copy.Append(1, 1));
  host::FailHeapAllocation(1);
  EXPECT_FALSE(runs.Copy(copy));
  host::FailHeapAllocation(0);
  EXPECT_EQ(copy.Count(), 0) << "a failed copy leaves an empty target";
  EXPECT_TRUE(runs.Append(9000, 1));
}

}  // namespace
