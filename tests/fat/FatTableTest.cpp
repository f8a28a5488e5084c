// The allocation table: entries of the three widths normalised, runs in the
// three modes, a FAT12 entry across two sectors, unreadable table sectors,
// the link table's seam, and every chain of the kit volumes against the
// chains fsstat lists.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fat/FatChain.h"
#include "fat/FatSectorCache.h"
#include "fat/FatTable.h"
#include "fat/RunList.h"
#include "host/Disk.h"
#include "tests/fat/MountedVolume.h"
#include "tests/fat/TableLinks.h"

namespace {

using namespace fat_test;

TEST(FatTable, EntriesNormaliseTo28Bits) {
  struct Case {
    FatType type;
    uint32_t raw, value;
  } cases[] = {
      // A cluster number of the largest FAT12 and FAT16 volumes.
      {Fat12, 0x005, 0x005},           {Fat12, 0xFF0, 0xFF0},           {Fat12, 0xFF6, 0xFF6},
      {Fat12, 0xFF7, FatBadCluster},   {Fat12, 0xFF8, FatEndFirst},     {Fat12, 0xFFF, FatEndOfChain},
      {Fat16, 0xFFF0, 0xFFF0},         {Fat16, 0xFFF6, 0xFFF6},         {Fat16, 0xFFF7, FatBadCluster},
      {Fat16, 0xFFF8, FatEndFirst},    {Fat32, 0x1FFFFFFF, FatEndOfChain}, {Fat32, 0xF0000005, 5},
      {Fat32, 0x0FFFFFF7, FatBadCluster}, {Fat32, 0, FatFree},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseFatEntry(c.type, c.raw), c.value) << c.type << " " << c.raw;
}

// fat12-names' first file holds clusters 2 to 401, the rest of the volume
// is free from some way on.
TEST(FatTable, RunsInEachMode) {
  MountedVolume v("fat12-names");
  ASSERT_TRUE(v.ok());
  // Entry 341 starts in the last byte of the table's first sector.
  EXPECT_EQ(FatEntryOf(*v, 340), 341u);
  EXPECT_EQ(FatEntryOf(*v, 341), 342u);
  EXPECT_EQ(FatEntryOf(*v, 342), 343u);
  EXPECT_EQ(FatEntryOf(*v, 401), FatEndOfChain);
  struct Case {
    const char* what;
    int32_t cluster, count;
    uint16_t mode;
    int32_t length, value;
  } cases[] = {
      {"a whole run, decided", 2, 0, RunDecide, 400, int32_t(FatEndOfChain)},
      {"from inside the run", 300, 0, RunAllocated, 102, int32_t(FatEndOfChain)},
      {"at most the count: the next cluster", 2, 5, RunAllocated, 5, 7},
      {"a free run up to the highest cluster", 2840, 0, RunDecide, 9, 0},
      {"a free run at most the count", 2840, 3, RunFree, 3, 0},
      {"an allocated run asked as free", 2, 0, RunFree, 0, 0},
      {"a free cluster asked as allocated", 2840, 0, RunAllocated, 1, 0},
      {"past the highest cluster", 2849, 0, RunDecide, 0, -1},
      {"a negative cluster", -3, 0, RunDecide, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t cluster = c.cluster, cursor = 5;
    EXPECT_EQ(FatRunAt(*v, cluster, cursor, c.count, c.mode), c.length);
    EXPECT_EQ(cluster, c.value);
    EXPECT_EQ(cursor, -1);
  }
  // Without an active table every cluster reads as free.
  FatVolume copy = *v;
  copy.FatSector = -1;
  int32_t cluster = 2, cursor = 0;
  EXPECT_EQ(ReadFatRun(copy, cluster, 17, RunDecide), 17);
  EXPECT_EQ(cluster, 0);
  cluster = 2;
  EXPECT_EQ(ReadFatRun(copy, cluster, 17, RunAllocated), 0);
  EXPECT_EQ(cluster, -1);
  cluster = 2;
  EXPECT_EQ(FatRunAt(copy, cluster, cursor, 0, RunFree), 2847);
}

TEST(FatTable, AnUnreadableTableSectorReadsAsFree) {
  MountedVolume v("fat12-names");
  ASSERT_TRUE(v.ok());
  host::AddDiskFault(TestDrive, host::DiskFault{2, 2});  // the table's second sector: clusters 342 to 682
  DiskStatus status = 0;
  EXPECT_NE(CachedSectorPtr(v.disk(), 2, status), nullptr);
  EXPECT_EQ(status, 0x10);
  EXPECT_EQ(v.disk()->LastError, 0x10u << 16 | DiskReadFailed);
  EXPECT_GE(LoadCacheSlot(v.disk(), 1), 0);
  EXPECT_EQ(v.disk()->LastError, 0u);
  EXPECT_EQ(LoadCacheSlot(v.disk(), -1), -1);
  EXPECT_EQ(CachedSectorPtr(v.disk(), -1, status), nullptr);
  EXPECT_EQ(status, DiskInvalidSector);
  EXPECT_EQ(FatEntryOf(*v, 400), FatFree);
  EXPECT_EQ(FatEntryOf(*v, 300), 301u);
  RunList runs;
  EXPECT_EQ(BuildChainRunList(*v, runs, 2), FatNotReadable);
  host::ClearDiskFaults(TestDrive);
}

TEST(FatTable, ALinkedVolumeAsksItsLinkTable) {
  TableLinks links(std::vector<uint32_t>(100, FatFree));
  FatVolume v = LinkedVolume(links, 50);
  int32_t cluster = 10, cursor = -1;
  FatRunAt(v, cluster, cursor, 0, RunDecide);
  EXPECT_EQ(links.calls, 1);
  EXPECT_EQ(links.lastCount, 41) << "the count is cut to the highest cluster";
  EXPECT_EQ(cursor, 7) << "the table's cursor comes back";
  cluster = 10;
  FatRunAt(v, cluster, cursor, 100, RunDecide);
  EXPECT_EQ(links.lastCount, 41);
  cluster = 51;
  EXPECT_EQ(FatRunAt(v, cluster, cursor, 0, RunDecide), 0);
  EXPECT_EQ(links.calls, 2) << "a cluster past the highest is not asked";
  EXPECT_EQ(cursor, -1);
}

// The chains fsstat lists under "FAT CONTENTS" (runs of sectors and the
// sector each goes on to) as clusters, from every chain's first run.
std::vector<std::vector<::Run>> FsstatChains(const KitVolume& kit, const FatVolume& v) {
  std::istringstream fs(Shell("fsstat " + kit.Sleuth()));
  std::string line;
  const std::regex row(R"(^(\d+)-(\d+) \((\d+)\) -> (EOF|\d+)$)");
  std::map<int64_t, std::pair<int64_t, int64_t>> runs;  // first sector -> sectors, next (-1 EOF)
  std::set<int64_t> targets;
  bool contents = false;
  while (std::getline(fs, line)) {
    if (line.rfind("FAT CONTENTS", 0) == 0) contents = true;
    std::smatch m;
    if (!contents || !std::regex_match(line, m, row)) continue;
    const int64_t next = m[4] == "EOF" ? -1 : std::stoll(m[4]);
    runs[std::stoll(m[1])] = {std::stoll(m[3]), next};
    if (next >= 0) targets.insert(next);
  }
  const int64_t area = v.FirstDataSector - v.StartSector;
  std::vector<std::vector<::Run>> chains;
  for (const auto& [first, run] : runs) {
    if (targets.count(first)) continue;
    std::vector<::Run> chain;
    for (int64_t at = first; at >= 0 && runs.count(at) && chain.size() < 100000; at = runs[at].second)
      chain.push_back({int32_t((at - area) / v.SectorsPerCluster + 2), int32_t(runs[at].first / v.SectorsPerCluster)});
    chains.push_back(chain);
  }
  return chains;
}

TEST(FatTable, EveryChainOfTheKitVolumesAsFsstatListsIt) {
  std::size_t checked = 0;
  for (const std::string& name : FatKitImages()) {
    if (name == "fat-loop") continue;  // fsstat stops listing at a loop
    for (const KitVolume& kit : VolumesOf(name)) {
      SCOPED_TRACE(kit.name);
      MountedVolume v(kit);
      ASSERT_TRUE(v.ok());
      const auto chains = FsstatChains(kit, *v);
      checked += chains.size();
      for (const std::vector<::Run>& chain : chains) {
        SCOPED_TRACE("chain from cluster " + std::to_string(chain[0].First));
        RunList runs;
        EXPECT_EQ(BuildChainRunList(*v, runs, chain[0].First), FatOk);
        ASSERT_EQ(runs.Count(), int32_t(chain.size()));
        for (int32_t i = 0; i < runs.Count(); ++i) {
          int32_t first = 0, length = 0;
          runs.GetRun(i, first, length);
          EXPECT_EQ(first, chain[std::size_t(i)].First);
          EXPECT_EQ(length, chain[std::size_t(i)].Length);
        }
      }
    }
  }
  EXPECT_GT(checked, 100u);
}

}  // namespace
