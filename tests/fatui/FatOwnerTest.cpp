// The owner of a cluster opened on linked kit volumes against fls and
// istat: at every fragment of a fragmented file (and in its middle and at
// its end) the file itself with the cursor on that cluster's first sector;
// a folder's cluster its folder; the FAT32 root cluster the root, linked
// or not; free and deleted clusters nothing; and, with a table made before
// the file's entry was deleted, the guessed chain that no longer holds the
// cluster opens with the cursor kept inside it. Every allocation of the
// opener may fail.
#include <gtest/gtest.h>

#include <set>

#include "core/Events.h"
#include "core/Keyboard.h"
#include "disk/PhysicalDisk.h"
#include "fat/ClusterLinking.h"
#include "fat/FatVolume.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "host/Clock.h"
#include "host/Heap.h"
#include "host/Keyboard.h"
#include "host/Xms.h"
#include "tests/fatui/FatObjectRig.h"
#include "viewer/DefaultViewKind.h"

namespace {

using namespace fat_objects;

class FatOwnerTest : public ::testing::Test {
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
  void TearDown() override { DoneEvents(); }
};

// fls's entry at `path` ("DOCS/Reports").
FlsEntry FlsAt(const KitVolume& v, const std::string& path) {
  for (const FlsEntry& e : FlsEntries(v))
    if ((e.parent.empty() ? e.name : e.parent + "/" + e.name) == path) return e;
  ADD_FAILURE() << "fls lists no " << path;
  return {};
}

// The clusters of an entry's data in chain order, from istat's sectors.
std::vector<int32_t> ClustersOf(const KitVolume& v, const FatVolume& m, uint64_t inode) {
  const IstatSectors facts = IstatOf(v, inode);
  const uint64_t used = facts.size ? (facts.size + m.BytesPerSector - 1) / m.BytesPerSector : facts.sectors.size();
  std::vector<int32_t> clusters;
  const int64_t area = int64_t(m.FirstDataSector) - m.StartSector;
  for (uint64_t i = 0; i < used && i < facts.sectors.size(); ++i) {
    const int32_t c = int32_t((facts.sectors[i] - area) / m.SectorsPerCluster + 2);
    if (clusters.empty() || clusters.back() != c) clusters.push_back(c);
  }
  return clusters;
}

struct Owned {
  const char* image;
  const char* path;     // of the file, as fls gives it
  const char* holder;   // its folder's path, "" for the root
  bool fragmented;
};

TEST_F(FatOwnerTest, AtEveryFragmentTheOwnerOpensTheFileOnThatCluster) {
  const Owned cases[] = {{"fat16-s2048", "Fragmented file.bin", "", true},
                         {"fat32-s1024", "Fragmented file.bin", "", true},
                         {"fat32-s1024", "DOCS/Reports/Q1.DOC", "DOCS/Reports", false},
                         {"fat-lost", "RUNS/MANY.BIN", "RUNS", true}};
  for (const Owned& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.path);
    const KitVolume kit = VolumesOf(c.image).at(0);
    MountedVolume m(kit);
    ASSERT_TRUE(m.ok());
    const FlsEntry file = FlsAt(kit, c.path);
    const std::vector<int32_t> clusters = ClustersOf(kit, *m, file.inode);
    ASSERT_FALSE(clusters.empty());
    const int32_t holder = *c.holder ? ClustersOf(kit, *m, FlsAt(kit, c.holder).inode).at(0) : 0;
    ObjectDescriptor d{};
    EXPECT_FALSE(OpenOwnerOfCluster(*m, clusters.back(), d)) << "a volume that is not linked knows no owner";
    EXPECT_TRUE(IsEmpty(d));
    ASSERT_EQ(LinkVolume(*m), LinkOutcome::Linked);
    // Each fragment's first cluster, the cluster after it, and the last.
    std::set<std::size_t> probes = {clusters.size() - 1};
    for (std::size_t i = 0; i < clusters.size(); ++i) {
      if (i == 0 || clusters[i] != clusters[i - 1] + 1) {
        probes.insert(i);
        if (i + 1 < clusters.size()) probes.insert(i + 1);
      }
    }
    if (c.fragmented) {
      EXPECT_GT(probes.size(), 3u) << "a fragmented file";
    }
    for (std::size_t i : probes) {
      SCOPED_TRACE("cluster " + std::to_string(clusters[i]) + ", the file's " + std::to_string(i));
      ASSERT_TRUE(OpenOwnerOfCluster(*m, clusters[i], d));
      const FatStreamContext* s = FatStreamOf(d);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->Fields.FirstCluster, clusters[0]);
      EXPECT_EQ(s->Fields.ParentCluster, holder);
      EXPECT_EQ(std::string(s->Fields.Name), Oem(file.name));
      EXPECT_EQ(d.ViewKind, DefaultViewKind);
      EXPECT_EQ(d.CursorRecord, int32_t(i) * m->SectorsPerCluster);
      EXPECT_EQ(d.CursorOffset, 0);
      EXPECT_EQ(d.CursorItem, 0);
      EXPECT_EQ(RecordToPhysicalSector(d, d.CursorRecord, 0).Sector, FatClusterToSector(*m, clusters[i]));
      FreeDescriptor(d);
    }
  }
}

TEST_F(FatOwnerTest, FoldersTheRootAndClustersThatNoFileOwns) {
  const KitVolume kit = VolumesOf("fat32-s1024").at(0);
  MountedVolume m(kit);
  ASSERT_TRUE(m.ok());
  ObjectDescriptor d{};
  // The FAT32 root owns itself, linked or not; clusters 0 and 1 stand for it.
  for (int32_t cluster : {0, 1, int32_t(m->RootCluster)}) {
    ASSERT_TRUE(OpenOwnerOfCluster(*m, cluster, d)) << cluster;
    EXPECT_EQ(FatStreamOf(d)->Fields.FirstCluster, 0);
    EXPECT_EQ(d.ViewKind, ViewKind::FatDirectory);
    EXPECT_EQ(d.CursorRecord, 0);
    FreeDescriptor(d);
  }
  ASSERT_EQ(LinkVolume(*m), LinkOutcome::Linked);
  const int32_t docs = ClustersOf(kit, *m, FlsAt(kit, "DOCS").inode).at(0);
  const int32_t reports = ClustersOf(kit, *m, FlsAt(kit, "DOCS/Reports").inode).at(0);
  ASSERT_TRUE(OpenOwnerOfCluster(*m, reports, d));
  EXPECT_EQ(d.ViewKind, ViewKind::FatDirectory);
  EXPECT_EQ(FatStreamOf(d)->Fields.FirstCluster, reports);
  EXPECT_EQ(FatStreamOf(d)->Fields.ParentCluster, docs);
  EXPECT_STREQ(FatStreamOf(d)->Fields.Name, "Reports");
  FreeDescriptor(d);

  // The deleted DOCS/GONE.TXT, a free cluster, and clusters past the end.
  const int32_t gone = ClustersOf(kit, *m, FlsAt(kit, "DOCS/_ONE.TXT").inode).at(0);
  for (int32_t cluster : {gone, m->HighestCluster, m->HighestCluster + 1, -1}) {
    EXPECT_FALSE(OpenOwnerOfCluster(*m, cluster, d)) << cluster;
    EXPECT_TRUE(IsEmpty(d));
  }

  // FAT12/16 have no root cluster.
  MountedVolume fat16("fat16-s2048");
  ASSERT_TRUE(fat16.ok());
  ASSERT_EQ(LinkVolume(*fat16), LinkOutcome::Linked);
  for (int32_t cluster : {0, 1}) EXPECT_FALSE(OpenOwnerOfCluster(*fat16, cluster, d)) << cluster;
}

TEST_F(FatOwnerTest, AChainOpenedOtherwiseThanItWasLinkedKeepsTheCursorInside) {
  // The table is made; then PIECE1.BIN's entry is deleted on the disk, so
  // that its start is guessed (its low word 3 is linked, 65539 is free).
  ScratchImage scratch("fat32-s1024");
  MountedVolume m(scratch.path(), 1024, 0);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(LinkVolume(*m), LinkOutcome::Linked);
  ObjectDescriptor root{};
  ASSERT_TRUE(OpenRootDirectoryObject(*m, root));
  FatDirEntry piece;
  const int32_t slot = SlotNamed(root, "PIECE1.BIN", &piece);
  ASSERT_GE(slot, 0);
  const int32_t start = piece.StartCluster(m->Type);
  const ObjectPosition at = RecordToPhysicalSector(root, 0, slot * 32);
  FreeDescriptor(root);
  scratch.Patch(uint64_t(at.Sector) * 1024 + uint64_t(at.Offset), "\xE5");
  ASSERT_EQ(RereadDiskSector(m.disk(), at.Sector), 0);

  ObjectDescriptor d{};
  ASSERT_TRUE(OpenOwnerOfCluster(*m, start + 1, d));
  EXPECT_EQ(FatStreamOf(d)->Fields.FirstCluster, start + 65536) << "the guessed start";
  EXPECT_EQ(d.CursorRecord, 0) << "not before the object's start";
  EXPECT_GT(ObjectRecordCount(d), 0);
  FreeDescriptor(d);
}

TEST_F(FatOwnerTest, EveryAllocationOfTheOwnerMayFail) {
  const KitVolume kit = VolumesOf("fat-lost").at(0);
  MountedVolume m(kit);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(LinkVolume(*m), LinkOutcome::Linked);
  const std::vector<int32_t> clusters = ClustersOf(kit, *m, FlsAt(kit, "RUNS/MANY.BIN").inode);
  ASSERT_GT(clusters.size(), 2u);
  const int32_t cluster = clusters[clusters.size() / 2];
  ObjectDescriptor d{};
  ASSERT_TRUE(OpenOwnerOfCluster(*m, cluster, d));
  const int32_t records = ObjectRecordCount(d), cursor = d.CursorRecord;
  FreeDescriptor(d);
  const std::size_t free = host::HeapFreeTotal();
  int failures = 0;
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    host::FailHeapAllocation(k);
    const uint64_t before = host::HeapAllocations();
    const bool opened = OpenOwnerOfCluster(*m, cluster, d);
    const bool hit = host::HeapAllocations() - before >= k;
    host::FailHeapAllocation(0);
    if (opened) {
      EXPECT_EQ(ObjectRecordCount(d), records);
      EXPECT_EQ(d.CursorRecord, cursor);
    } else {
      EXPECT_TRUE(IsEmpty(d));
    }
    FreeDescriptor(d);
    EXPECT_EQ(host::HeapFreeTotal(), free) << "a leak";
    if (!hit) break;
    ++failures;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
