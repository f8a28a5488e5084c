// The cluster link table on its own (runs added by hand to a volume without
// an allocation table) and linking kit volumes in the engine: the queries,
// overlapping runs, a table past 131072 runs filled in descending order,
// refused extended memory, Ctrl+Break, a second linking, and chains read
// through the table as the allocation table gives them.
#include <gtest/gtest.h>

#include "core/Events.h"
#include "core/Keyboard.h"
#include "core/MessageLine.h"
#include "fat/ClusterLinkTable.h"
#include "fat/ClusterLinking.h"
#include "fat/FatChain.h"
#include "fat/FatTable.h"
#include "fat/RunList.h"
#include "host/Clock.h"
#include "host/Keyboard.h"
#include "host/Xms.h"
#include "tests/fat/MountedVolume.h"

namespace {

using namespace fat_test;

constexpr int32_t End = int32_t(FatEndOfChain);

// A FAT32 volume of clusters 2 .. highest without an active allocation
// table: every cluster that no linked run holds is free.
FatVolume NoTableVolume(int32_t highest) {
  InstallHeapErrorHandler();
  FatVolume v;
  v.Type = Fat32;
  v.BytesPerSector = 512;
  v.SectorsPerCluster = 1;
  v.BytesPerCluster = 512;
  v.FatSector = -1;
  v.HighestCluster = highest;
  v.ClusterCount = highest - 1;
  return v;
}

class ClusterLinkTableTest : public ::testing::Test {
 protected:
  void SetUp() override { host::SetXmsSize(host::DefaultXmsKiB); }
  void TearDown() override {
    delete table;
    host::FailXmsAllocation(0);
  }
  FatVolume volume = NoTableVolume(1000000);
  ClusterLinkTable* table = nullptr;
};

TEST_F(ClusterLinkTableTest, QueriesFollowTheLinkedChains) {
  table = ClusterLinkTable::Init(volume);
  ASSERT_NE(table, nullptr);
  // Record 0 a folder (10-14), then a file in it of three runs 30-31,
  // 20-22, 60, and a one-run file 50.
  ASSERT_EQ(table->AddLinkRun(10, 5, LinkFirstRun | LinkLastRun), 0);
  table->AddLinkRun(30, 2, LinkFirstRun | 0);
  table->AddLinkRun(20, 3, 1);
  table->AddLinkRun(60, 1, 2 | LinkLastRun);
  table->AddLinkRun(50, 1, LinkFirstRun | LinkLastRun | 0);
  struct Case {
    const char* what;
    int32_t cluster, cursor, count;
    uint16_t mode;
    int32_t length, next, cursorAfter;
  };
  for (const Case& c : {
           Case{"the middle of a run: its rest, then the next run", 31, -1, 100, RunAllocated, 1, 20, 2},
           Case{"not cut by the count", 20, -1, 1, RunAllocated, 3, 60, 3},
           Case{"the chain's last run", 60, -1, 100, RunAllocated, 1, End, -1},
           Case{"a chain of one run, decided", 50, -1, 100, RunDecide, 1, End, -1},
           Case{"a linked cluster asked as free", 12, -1, 100, RunFree, 0, -1, 0},
           Case{"a gap as free: up to the next run", 40, -1, 100, RunFree, 10, 0, -1},
           Case{"a gap as free, at most the count", 40, -1, 4, RunFree, 4, 0, -1},
           Case{"below every run", 5, -1, 100, RunDecide, 5, 0, -1},
           Case{"above every run", 70, -1, 100, RunFree, 100, 0, -1},
           Case{"a gap asked as allocated, without a table", 40, -1, 100, RunAllocated, 0, -1, -1},
           Case{"a cursor that does not hold the cluster is looked past", 21, 4, 100, RunAllocated, 2, 60, 3},
       }) {
    SCOPED_TRACE(c.what);
    int32_t cluster = c.cluster, cursor = c.cursor;
    EXPECT_EQ(table->QueryLinkRun(cluster, cursor, c.count, c.mode), c.length);
    EXPECT_EQ(cluster, c.next);
    EXPECT_EQ(cursor, c.cursorAfter);
  }
  // Owners: the chain's first cluster and its holding folder's.
  struct Owner {
    int32_t cluster, start, holder, cursor;
  };
  for (const Owner& o : {Owner{21, 30, 10, 0}, Owner{60, 30, 10, 0}, Owner{14, 10, 10, 0}, Owner{50, 50, 10, 0},
                         Owner{15, -1, -1, -1}, Owner{2, -1, -1, -1}, Owner{61, -1, -1, -1}}) {
    int32_t cursor = -1, holder = 7;
    EXPECT_EQ(table->FindLinkOwner(o.cluster, cursor, holder), o.start) << o.cluster;
    EXPECT_EQ(holder, o.holder) << o.cluster;
    EXPECT_EQ(cursor, o.cursor) << o.cluster;
  }
  EXPECT_EQ(table->ChainCount(), 3);
  EXPECT_EQ(table->LinkedClusters(), 12);
}

TEST_F(ClusterLinkTableTest, OverlappingRunsAreJudgedByTheGreatestFirstClusterNotAbove) {
  table = ClusterLinkTable::Init(volume);
  ASSERT_NE(table, nullptr);
  table->AddLinkRun(100, 1, LinkFirstRun | LinkLastRun);  // the folder
  table->AddLinkRun(200, 10, LinkFirstRun | LinkLastRun);  // 200-209
  table->AddLinkRun(205, 10, LinkFirstRun | LinkLastRun);  // 205-214, cross-linked
  table->AddLinkRun(200, 3, LinkFirstRun | LinkLastRun);   // 200-202, the same start
  for (const auto& [cluster, start] : std::vector<std::pair<int32_t, int32_t>>{{201, 200}, {204, -1}, {206, 205},
                                                                                 {214, 205}, {215, -1}}) {
    int32_t cursor = -1, holder = -1;
    EXPECT_EQ(table->FindLinkOwner(cluster, cursor, holder), start) << cluster;
  }
  // Of equal first clusters, the later record is the floor.
  EXPECT_EQ(table->ReadLinkIndexEntry(table->LinkIndexFloor(201)), 3);
  // A walk that knows its record keeps to it.
  int32_t cluster = 206, cursor = 1;
  EXPECT_EQ(table->QueryLinkRun(cluster, cursor, 100, RunAllocated), 4);
  EXPECT_EQ(table->LinkedClusters(), 16);
}

TEST_F(ClusterLinkTableTest, HoldsMoreThan131072RunsAddedInDescendingOrder) {
  table = ClusterLinkTable::Init(volume);
  ASSERT_NE(table, nullptr);
  // Chains of three runs, each chain below the one before: every insertion
  // lands in front of everything stored.
  constexpr int32_t Chains = 100000;
  for (int32_t k = 0; k < Chains; ++k) {
    const int32_t base = 2 + 9 * (Chains - 1 - k);
    table->AddLinkRun(base + 6, 2, LinkFirstRun);
    table->AddLinkRun(base, 3, 1);
    table->AddLinkRun(base + 4, 1, 2 | LinkLastRun);
  }
  ASSERT_EQ(table->Count(), 3 * Chains);
  EXPECT_EQ(table->LostRuns(), 0);
  int32_t last = -1;
  for (int32_t position = 0; position < table->Count(); position += 997) {
    const int32_t record = table->ReadLinkIndexEntry(position);
    const auto first = int32_t(table->ReadLinkField(record, LinkFirstCluster));
    EXPECT_GE(first, last);
    last = first;
  }
  EXPECT_EQ(table->LinkIndexLowerBound(2), 0);
  EXPECT_EQ(table->LinkIndexFloor(9 * Chains + 10), table->Count() - 1);
  for (int32_t k : {0, 1, 54321, Chains - 1}) {
    const int32_t base = 2 + 9 * (Chains - 1 - k);
    int32_t cursor = -1, holder = -1;
    EXPECT_EQ(table->FindLinkOwner(base + 1, cursor, holder), base + 6) << k;
    int32_t cluster = base + 7;
    cursor = -1;
    EXPECT_EQ(table->QueryLinkRun(cluster, cursor, 100, RunAllocated), 1);
    EXPECT_EQ(cluster, base);
    EXPECT_EQ(cursor, 3 * k + 1);
  }
  EXPECT_EQ(table->LinkedClusters(), int64_t(6) * Chains);
}

TEST_F(ClusterLinkTableTest, RefusedExtendedMemory) {
  // No driver.
  host::SetXmsSize(0);
  EXPECT_EQ(ClusterLinkTable::Init(volume), nullptr);
  // A driver that refuses the second block: the first is given back.
  host::SetXmsSize(host::DefaultXmsKiB);
  host::FailXmsAllocation(2);
  EXPECT_EQ(ClusterLinkTable::Init(volume), nullptr);
  EXPECT_EQ(host::XmsHandlesInUse(), 0);
  // A table that cannot grow refuses runs and keeps what it holds.
  host::FailXmsAllocation(0);
  table = ClusterLinkTable::Init(volume);
  ASSERT_NE(table, nullptr);
  host::FailXmsAllocation(1);
  int32_t refused = 0;
  for (int32_t k = 0; k < 131073; ++k)
    if (table->AddLinkRun(2 + 2 * k, 1, LinkFirstRun | LinkLastRun) < 0) ++refused;
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(table->LostRuns(), 1);
  EXPECT_EQ(table->Count(), 131072);
  int32_t cursor = -1, holder = -1;
  EXPECT_EQ(table->FindLinkOwner(2 + 2 * 131071, cursor, holder), 2 + 2 * 131071);
  EXPECT_EQ(table->FindLinkOwner(2 + 2 * 131072, cursor, holder), -1);
}

// Linking kit volumes in the engine.
class LinkVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetXmsSize(host::DefaultXmsKiB);
    host::InstallClock();
    host::UseVirtualClock(true);
    host::InstallKeyboard();
    host::ResetKeyboard();
    ResetKeyboardDriver();
    ResetEventQueues();
    InitEvents();
  }
  void TearDown() override {
    DoneEvents();
    host::FailXmsAllocation(0);
  }
};

TEST_F(LinkVolumeTest, ChainsReadThroughTheTableAsTheAllocationTableGivesThem) {
  for (const std::string& name : FatKitImages()) {
    if (name == "fat-loop") continue;  // its chains are cut where they loop
    for (const KitVolume& kit : VolumesOf(name)) {
      SCOPED_TRACE(kit.name);
      MountedVolume v(kit);
      ASSERT_TRUE(v.ok());
      ASSERT_EQ(LinkVolume(*v), LinkOutcome::Linked);
      ClusterLinkTable* table = v->LinkTable;
      ASSERT_NE(table, nullptr);
      if (v->Type != Fat32) {
        const LinkRun root = table->ReadLinkRun(0);
        EXPECT_EQ(root.First, 0);
        EXPECT_EQ(root.Length, 1);
        EXPECT_EQ(root.Owner, LinkFirstRun | LinkLastRun);
      }
      for (int32_t r = 0; r < table->Count(); ++r) {
        const LinkRun run = table->ReadLinkRun(r);
        if (!(run.Owner & LinkFirstRun) || run.First < 2) continue;
        RunList linked, read;
        EXPECT_EQ(BuildChainRunList(*v, linked, run.First), FatOk);
        v->LinkTable = nullptr;
        EXPECT_EQ(BuildChainRunList(*v, read, run.First), FatOk);
        v->LinkTable = table;
        ASSERT_EQ(linked.Count(), read.Count()) << run.First;
        for (int32_t i = 0; i < read.Count(); ++i) {
          int32_t a = -1, b = -1, la = 0, lb = 0;
          linked.GetRun(i, a, la);
          read.GetRun(i, b, lb);
          EXPECT_EQ(a, b);
          EXPECT_EQ(la, lb);
        }
      }
    }
  }
}

TEST_F(LinkVolumeTest, TheDeletedFat32EntryIsGuessedAlikeOnALinkedVolume) {
  MountedVolume v("fat32-huge");
  ASSERT_TRUE(v.ok());
  // DELETED.BIN's low word (100) lies in low.bin; 65636 is free.
  EXPECT_EQ(GuessStartCluster(*v, 100, 8000), 65636);
  ASSERT_EQ(LinkVolume(*v), LinkOutcome::Linked);
  EXPECT_EQ(GuessStartCluster(*v, 100, 8000), 65636);
}

TEST_F(LinkVolumeTest, ASecondLinkingRebuildsTheTableInItsExtendedMemory) {
  MountedVolume v("fat12-names");
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(LinkVolume(*v), LinkOutcome::Linked);
  ClusterLinkTable* table = v->LinkTable;
  const int32_t runs = table->Count();
  const uint16_t handles = host::XmsHandlesInUse();
  const uint32_t free = host::XmsFreeKiB();
  const uint64_t allocations = host::XmsAllocations();
  ASSERT_EQ(LinkVolume(*v), LinkOutcome::Linked);
  EXPECT_EQ(v->LinkTable, table);
  EXPECT_EQ(table->Count(), runs);
  EXPECT_EQ(host::XmsHandlesInUse(), handles);
  EXPECT_EQ(host::XmsFreeKiB(), free);
  // Only the walk's own marks were allocated (and given back).
  EXPECT_EQ(host::XmsAllocations(), allocations + 1);
}

TEST_F(LinkVolumeTest, WithoutExtendedMemoryTheVolumeStaysUnlinked) {
  MountedVolume v("fat12-names");
  ASSERT_TRUE(v.ok());
  host::SetXmsSize(0);
  EXPECT_EQ(LinkVolume(*v), LinkOutcome::NoTable);
  EXPECT_FALSE(IsLinked(*v));
  EXPECT_STREQ(MessageLine.text, "");
  int32_t cursor = 5, holder = 5;
  EXPECT_EQ(OwnerOfCluster(*v, 2, cursor, holder), -1);
  EXPECT_EQ(cursor, -1);
  EXPECT_EQ(holder, -1);
  // The walk's marks refused: no table either.
  host::SetXmsSize(host::DefaultXmsKiB);
  host::FailXmsAllocation(4);
  EXPECT_EQ(LinkVolume(*v), LinkOutcome::NoTable);
  EXPECT_FALSE(IsLinked(*v));
  EXPECT_EQ(host::XmsHandlesInUse(), 0);
}

TEST_F(LinkVolumeTest, CtrlBreakStopsTheWalkInALongChainAndThePartIsAttached) {
  MountedVolume v("fat-lost");
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(LinkVolume(*v), LinkOutcome::Linked);
  const int32_t whole = v->LinkTable->Count();
  // A break from before the walk is not for it.
  host::PressKey(0x46, true, host::ModCtrl);
  EXPECT_TRUE(BreakPressed());
  EXPECT_EQ(LinkVolume(*v), LinkOutcome::Linked);
  EXPECT_EQ(v->LinkTable->Count(), whole);
  // One that comes during the walk stops it inside RUNS/MANY.BIN, the
  // third entry walked, whose chain has more than 100 runs.
  host::PressKey(0x46, true, host::ModCtrl);
  EXPECT_EQ(LinkVolume(*v), LinkOutcome::Interrupted);
  EXPECT_FALSE(BreakPressed());
  ClusterLinkTable* table = v->LinkTable;
  ASSERT_NE(table, nullptr);
  EXPECT_GT(table->Count(), 3);
  EXPECT_LT(table->Count(), whole - 50);
  // The chain stored so far ends with its last run.
  const LinkRun last = table->ReadLinkRun(table->Count() - 1);
  EXPECT_TRUE(last.Owner & LinkLastRun);
  EXPECT_FALSE(last.Owner & LinkFirstRun);
  int32_t cursor = -1, holder = -1;
  EXPECT_EQ(OwnerOfCluster(*v, last.First, cursor, holder), table->ReadLinkRun(2).First);
}

}  // namespace
