// The detection's rules as tables: the sweep order, the vote table, the
// folder index pair table, the settled rule, the offset formula and the
// records an ordered set of fragments covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "ntfsui/FragmentOrder.h"
#include "ntfsui/MftFragments.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/StartSectorVotes.h"

namespace {

// Every chunk position of the whole order, sweep by sweep.
std::vector<std::vector<int64_t>> Sweeps(int32_t first, int32_t last, int32_t chunk) {
  std::vector<std::vector<int64_t>> sweeps;
  for (ScanSweep s = FirstSweep(first, last, chunk); s.Step >= chunk; s = NextSweep(s, first)) {
    std::vector<int64_t> at;
    for (int64_t p = s.Position; p <= last; p += s.Step) at.push_back(p);
    sweeps.push_back(at);
    if (sweeps.size() > 64) break;
  }
  return sweeps;
}

TEST(SweepOrder, CoarseToFineOverTheRange) {
  struct Case {
    int32_t first, last, chunk;
    int32_t firstStep;
    size_t sweeps;
  };
  const Case cases[] = {
      {0, 999'999, 32, 524'288, 16},  // 1,000,000 sectors: step 524,288, ..., last step 32
      {0, 40, 32, 32, 2},             // under two chunks: step = chunk, then the half-chunk sweep
      {1000, 1500, 32, 256, 5},       // an unaligned first sector
      {123'457, 323'456, 32, 131'072, 14},
      {0, 4095, 4, 4096, 12},         // 4 KiB sectors: chunks of 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    const ScanSweep s0 = FirstSweep(c.first, c.last, c.chunk);
    EXPECT_EQ(s0.Step, c.firstStep);
    EXPECT_EQ(s0.HalfStep, 0);
    const auto sweeps = Sweeps(c.first, c.last, c.chunk);
    EXPECT_EQ(sweeps.size(), c.sweeps);
    // The last sweep reads at the odd multiples of half a chunk.
    for (int64_t p : sweeps.back()) EXPECT_EQ(((p % c.chunk) + c.chunk) % c.chunk, c.chunk / 2) << p;
    // Each sweep reads the midpoints of the one before: no position twice.
    std::set<int64_t> seen;
    for (const auto& sweep : sweeps)
      for (int64_t p : sweep) EXPECT_TRUE(seen.insert(p).second) << p;
    // The chunks cover every sector of the range, the first ones included.
    std::vector<bool> covered(size_t(c.last - c.first + 1));
    for (const auto& sweep : sweeps)
      for (int64_t p : sweep)
        for (int64_t s = std::max<int64_t>(p, c.first); s < std::min<int64_t>(p + c.chunk, c.last + 1); ++s)
          covered[size_t(s - c.first)] = true;
    EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0);
  }
}

TEST(SweepOrder, LatticeAfterAFragmentKeepsTheSweep) {
  // In a sweep at half steps the next position after a fragment is again a
  // midpoint of the sweep, never a position of an earlier sweep.
  ScanSweep s{1024, 512, 512, 512, 32};
  EXPECT_EQ(NextLatticePosition(s, 600), 1536);
  EXPECT_EQ(NextLatticePosition(s, 1536), 1536);
  EXPECT_EQ(NextLatticePosition(s, 2049), 2560);
  s.HalfStep = 0;
  EXPECT_EQ(NextLatticePosition(s, 1), 1024);
}

StartSectorVotes Full(std::initializer_list<int32_t> top, int32_t rest) {
  StartSectorVotes v;
  int32_t start = 1000;
  for (int32_t n : top) v.Rows[size_t(v.RowCount++)] = {start++, n, 0, 0};
  while (v.RowCount < MaxStartRows) v.Rows[size_t(v.RowCount++)] = {start++, rest, 0, 0};
  return v;
}

TEST(StartVotes, Table) {
  struct Case {
    const char* what;
    StartSectorVotes votes;
    int32_t start, count;
    int32_t rowOfStart;     // -1: no row
    int32_t other;          // the other row's votes after
    int32_t rowCount;
  };
  StartSectorVotes some;
  AddStartVote(some, 63, 2, false);
  AddStartVote(some, 2048, 3, false);
  const Case cases[] = {
      {"a new start below the last row's votes only raises other", Full({}, 3), 5, 1, -1, 1, 128},
      // The row with the fewest votes gives way; the true start with 5
      // votes stays above the new one.
      {"full: the last row gives way", Full({10, 5, 5}, 2), 7, 5, 1, 2, 128},
      {"a start raised to 3 moves above every other 3", some, 63, 1, 0, 0, 2},
      {"a new start in a table with room", StartSectorVotes{}, 2048, 1, 0, 0, 1},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    AddStartVote(c.votes, c.start, c.count, false);
    EXPECT_EQ(FindStartRow(c.votes, c.start), c.rowOfStart);
    EXPECT_EQ(c.votes.Other().Votes, c.other);
    EXPECT_EQ(c.votes.RowCount, c.rowCount);
    for (int i = 1; i < c.votes.RowCount; ++i) EXPECT_GE(c.votes.Rows[size_t(i - 1)].Votes, c.votes.Rows[size_t(i)].Votes);
  }
  // A full table of 10, 5, 5, 2...: the new 5 stands above both earlier 5s.
  StartSectorVotes v = Full({10, 5, 5}, 2);
  AddStartVote(v, 7, 5, false);
  EXPECT_EQ(v.Rows[1].Start, 7);
  EXPECT_EQ(VotesOfStart(v, 1001), 5);
  EXPECT_EQ(VotesOfStart(v, 1002), 5);
}

TEST(StartVotes, FlagsStayWithTheRow) {
  StartSectorVotes v;
  AddStartVote(v, 2048, 4, true);
  AddStartVote(v, 2048, 1, false);
  EXPECT_TRUE(IsStartTested(v, 2048));
  EXPECT_EQ(VotesOfStart(v, 2048), 5);
  EXPECT_FALSE(IsStartTested(v, 63));
  SetStartTested(v, 63, true);  // no row: nothing
  EXPECT_EQ(FindStartRow(v, 63), -1);
}

TEST(DirIndexPairs, FindAndInsert) {
  DirIndexTable table{};
  int16_t count = 0, place = 0;
  for (auto [d, s] : {std::pair{7, 300}, {7, 100}, {3, 50}, {9, 10}}) {
    FindDirIndexPair(table, count, d, s, place);
    InsertDirIndexPair(table, count, place, d, s);
  }
  ASSERT_EQ(count, 4);
  // {7,100},{7,300}: a search for (7,200) gives the first pair of 7 and the
  // place after {7,100}.
  EXPECT_EQ(FindDirIndexPair(table, count, 7, 200, place), 1);
  EXPECT_EQ(place, 2);
  EXPECT_TRUE(HoldsDirIndexPair(table, count, 7, 300));
  EXPECT_FALSE(HoldsDirIndexPair(table, count, 7, 200));
  EXPECT_EQ(FindDirIndexPair(table, count, 8, 0, place), -1);
  EXPECT_EQ(place, 3);
  EXPECT_EQ(CountDistinctDirs(table, count), 3);
  // A full table drops its last pair.
  count = 0;
  for (int i = 0; i < MaxDirIndexPairs; ++i) InsertDirIndexPair(table, count, int16_t(i), 100 + i, 0);
  InsertDirIndexPair(table, count, 0, 1, 0);
  EXPECT_EQ(count, MaxDirIndexPairs);
  EXPECT_EQ(table[0].Directory, 1);
  EXPECT_EQ(table[MaxDirIndexPairs - 1].Directory, 100 + MaxDirIndexPairs - 2);
}

TEST(SettledRule, Table) {
  struct Case {
    int c, n;
    bool settled;
  } const cases[] = {
      {4, 4, true}, {3, 4, false}, {7, 20, true}, {6, 20, false}, {12, 40, true}, {11, 40, false}, {0, 0, true}, {1, 4, false},
  };
  for (const Case& k : cases) EXPECT_EQ(IsSettled(k.c, k.n), k.settled) << k.c << " of " << k.n;
}

TEST(FragmentOffset, Table) {
  struct Case {
    int64_t firstSector;
    int32_t firstRecord;
    uint16_t spr, spc;
    int16_t offset;
  } const cases[] = {
      {10000, 0, 2, 8, 0},      // 1 KiB records, 4 KiB clusters: (10000 - 0) mod 8
      {10006, 3, 2, 8, 0},      // record 3 is the cluster's fourth: (10006 - 3 x 2) mod 8
      {123459, 1, 2, 8, 1},     // an odd volume start 123457 shows as offset 1
      {5, 7, 2, 8, 7},          // would be negative with a truncating modulo: (5 - 6) mod 8 = 7
      {1001, 4, 2, 1, 0},       // one sector per cluster
      {1001, 4, 8, 4, 1},       // a record larger than a cluster: the first sector's remainder
      {1001, -1, 2, 8, -1},     // numbering unknown
      {1001, 4, 2, 0, -1},      // cluster size unknown
  };
  for (const Case& c : cases)
    EXPECT_EQ(FragmentOffset(c.firstSector, c.firstRecord, c.spr, c.spc), c.offset)
        << c.firstSector << " record " << c.firstRecord;
}

TEST(CoveredRecords, Table) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> fragments;  // first record, count
    int32_t covered, highestEnd;
  };
  const Case cases[] = {
      {{{0, 100}, {50, 100}}, 150, 150},
      {{{50, 100}, {0, 100}}, 150, 150},
      {{{0, 4}, {684, 32}, {716, 16}}, 52, 732},
      {{{10, 5}, {0, 30}, {12, 2}}, 30, 30},
      {{{0, 10}, {-1, 5}}, 10, 10},  // an undetermined fragment is left out (and loses its mark)
  };
  for (const Case& c : cases) {
    MftFragmentTable table{};
    for (auto [first, count] : c.fragments)
      table.Fragments[size_t(table.Count++)] = MftFragment{.FirstRecord = first, .RecordCount = count, .Included = 1};
    FragmentOrder order;
    BuildFragmentOrder(order, &table);
    EXPECT_EQ(order.CoveredRecords, c.covered);
    EXPECT_EQ(order.HighestEnd, c.highestEnd);
    for (int i = 1; i < order.Count; ++i)
      EXPECT_LE(table.Fragments[order.Order[size_t(i - 1)]].FirstRecord, table.Fragments[order.Order[size_t(i)]].FirstRecord);
    for (int i = 0; i < table.Count; ++i)
      EXPECT_TRUE(table.Fragments[size_t(i)].FirstRecord != -1 || !table.Fragments[size_t(i)].Included);
  }
}

TEST(FragmentMatch, GeometryAndStart) {
  const MftFragment f{.FirstSector = 5000, .FirstRecord = 684, .RecordCount = 32, .SectorsPerRecord = 2,
                      .SectorsPerCluster = 8, .SectorsPerIndexRecord = 8, .Offset = 0, .VolumeStart = 2048};
  struct Case {
    const char* what;
    FoundNtfsVolume v;
    bool matches;
  } const cases[] = {
      {"same", {2, 8, 8, 0, 2048, 0, -1}, true},
      {"unknowns agree", {0, 0, 0, -1, -1, 0, -1}, true},
      {"record size differs", {4, 8, 8, 0, 2048, 0, -1}, false},
      {"start differs", {2, 8, 8, 0, 4096, 0, -1}, false},
      {"start past the fragment", {2, 8, 8, 0, 6000, 0, -1}, false},
      {"offset differs", {2, 8, 8, 3, -1, 0, -1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FragmentMatches(f, c.v), c.matches) << c.what;
  MftFragment undetermined = f;
  undetermined.VolumeStart = -1;
  EXPECT_TRUE(FragmentMatches(undetermined, {2, 0, 0, -1, -1, 0, -1}));
  EXPECT_FALSE(FragmentMatches(undetermined, {0, 0, 0, -1, -1, 0, -1}));
}

TEST(BootRecordSize, ClustersPerRecordTable) {
  struct Case {
    uint8_t spc;
    int32_t value;  // the dword at 0x40
    uint16_t sectors;
  } const cases[] = {
      {8, 0xF6, 2},    // 2^10 bytes
      {8, 0xF4, 8},    // 4 KiB
      {8, 0xF1, 64},   // 32 KiB
      {8, 0xF0, 0},    // 64 KiB: larger than any record taken
      {8, 0xF8, 0},    // 256 bytes: below a sector
      {8, 0x80, 0},    // -128: the shift would overflow
      {1, 2, 2},       // two clusters of one sector
      {8, 0x1002, 2},  // a positive byte in a dword above 256: 1024 bytes
  };
  for (const Case& c : cases) {
    uint8_t boot[512] = {};
    boot[13] = c.spc;
    boot[0x40] = uint8_t(c.value);
    boot[0x41] = uint8_t(c.value >> 8);
    EXPECT_EQ(BootSectorsPerRecord(boot, 512), c.sectors) << std::hex << c.value;
  }
}

}  // namespace
