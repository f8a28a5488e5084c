// The panel's model: the item list (folders in front, limits, an exhausted
// heap), the top level's lost folders from the detection's candidate
// sectors (only first sectors of this volume's clusters, whose "." names
// their own cluster), a lost folder's listing with its ".." entry, and the
// focus kept on its item while folders go in before it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fat/SectorRecognisers.h"
#include "host/Heap.h"
#include "tests/fatui/FatPanelRig.h"

namespace {

using namespace fat_panel_test;

// The sectors of an image that begin a subfolder ("." then "..").
std::vector<int32_t> SubfolderStarts(const std::string& image, uint32_t sectorSize = 512) {
  std::vector<int32_t> out;
  std::ifstream in(image, std::ios::binary);
  std::string sector(sectorSize, '\0');
  for (int32_t n = 0; in.read(sector.data(), std::streamsize(sectorSize)); ++n)
    if (sector.compare(0, 11, ".          ") == 0 && sector.compare(32, 11, "..         ") == 0) out.push_back(n);
  return out;
}

// The first sector of every run of folder sectors of an image, as the
// detection lists them.
std::vector<int32_t> FolderRunStarts(const std::string& image) {
  std::vector<int32_t> out;
  std::ifstream in(image, std::ios::binary);
  std::vector<uint8_t> sector(512);
  bool previous = false;
  for (int32_t n = 0; in.read(reinterpret_cast<char*>(sector.data()), 512); ++n) {
    bool startsFolder = false;
    const bool folder = IsDirectorySector(512, sector, 0x0FFFFFFF, &startsFolder);
    if (folder && (!previous || startsFolder)) out.push_back(n);
    previous = folder;
  }
  return out;
}

TEST(FatPanelItems, FoldersStandInFrontOfFilesEachInTheOrderFound) {
  InstallHeapErrorHandler();
  FatPanelItems items;
  struct Add {
    int32_t cluster;
    bool folder;
    int32_t index;  // where it went
  } adds[] = {{10, false, 0}, {11, false, 1}, {20, true, 0}, {12, false, 3}, {21, true, 1}, {22, true, 2}};
  for (const Add& a : adds) EXPECT_EQ(items.Add({a.cluster, a.cluster * 32}, a.folder), a.index) << a.cluster;
  const int32_t order[] = {20, 21, 22, 10, 11, 12};
  ASSERT_EQ(items.Count(), 6);
  EXPECT_EQ(items.FolderCount(), 3);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(items.At(i), (FatPanelItem{order[i], order[i] * 32}));
  EXPECT_EQ(items.At(6), FatPanelItem{});
  EXPECT_EQ(items.At(-1), FatPanelItem{});
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  EXPECT_TRUE(host::HeapConsistent());
}

TEST(FatPanelItems, FullAtItsLimitOrWhenTheHeapHasNoPage) {
  InstallHeapErrorHandler();
  FatPanelItems items;
  items.Limit = 3;
  for (int i = 0; i < 3; ++i) ASSERT_GE(items.Add({i, 0}, i == 1), 0);
  EXPECT_TRUE(items.Full());
  EXPECT_EQ(items.Add({9, 0}, true), -1);
  EXPECT_FALSE(items.Exhausted());
  items.Limit = 0x7FFFFFFF;
  // A page of files is full; the next file needs a page the heap refuses.
  while (items.Count() - items.FolderCount() < FatPanelItems::PageItems) items.Add({1, 0}, false);
  host::FailHeapAllocation(1);
  EXPECT_EQ(items.Add({2, 0}, false), -1);
  host::FailHeapAllocation(0);
  EXPECT_TRUE(items.Exhausted());
  EXPECT_TRUE(items.Full());
  EXPECT_EQ(items.Add({3, 0}, true), -1);
  items.Clear();
  EXPECT_FALSE(items.Full());
}

// A listing that meets an exhausted heap ends there and says so.
TEST(FatPanelListing, AnExhaustedHeapEndsTheListingOnTheProgressRow) {
  PanelRig rig("fat-folder9000");
  ASSERT_TRUE(rig.mounted.ok());
  int32_t big = -1;
  for (const Line& l : rig.List(0))
    if (l.Name == "BIG") big = l.Cluster;
  rig.Start(big, false, 0);
  while (rig.state.Items.Count() < FatPanelItems::PageItems) FatScanStep(rig.scan);
  host::FailHeapAllocation(1);
  rig.Finish();
  host::FailHeapAllocation(0);
  EXPECT_EQ(rig.state.Items.Count(), FatPanelItems::PageItems);
  EXPECT_EQ(rig.list.Progress, "4096 items  Out of memory: the list is not complete");
  EXPECT_EQ(rig.list.Range, FatPanelItems::PageItems + 2);
}

// The top level of fat-lost (1 KiB clusters, data from sector 98): the
// lost folders PADS and LOST and the live RUNS from their first sectors;
// the root region's sector, a sector inside a cluster and a sector with
// no folder in it give no line.
TEST(FatPanelTopLevel, CandidateSectorsThatBeginAFolderClusterOfTheVolumeAreListed) {
  PanelRig rig("fat-lost");
  ASSERT_TRUE(rig.mounted.ok());
  const FatVolume& v = rig.volume();
  ASSERT_EQ(v.FirstDataSector, 98);
  ASSERT_EQ(v.SectorsPerCluster, 2);
  const std::vector<int32_t> starts = SubfolderStarts(KitImage("fat-lost"));
  ASSERT_EQ(starts.size(), 3u);
  const auto cluster = [&](int32_t s) { return (s - 98) / 2 + 2; };
  std::vector<int32_t> expected;
  for (int32_t s : starts) expected.push_back(cluster(s));
  rig.sectors.Sectors = {v.RootSector, starts[0], starts[1] + 1, 5000, starts[1], starts[2]};
  rig.Start(-1);
  EXPECT_EQ(rig.scan.Mode, FatScanMode::LostFolders);
  rig.Finish();
  ASSERT_EQ(rig.state.Items.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rig.state.Items.At(i).Cluster, expected[size_t(i)]);
    EXPECT_EQ(rig.state.Items.At(i).Second, i == 0 ? 1 : i + 3);
  }
  EXPECT_EQ(rig.list.Range, 4);
  EXPECT_EQ(rig.list.Progress, "3 items  ");
  EXPECT_EQ(rig.list.Resets, 1);

  // Without a detection, only the root line.
  rig.scan.Sectors = nullptr;
  rig.Start(-1);
  EXPECT_EQ(rig.scan.Mode, FatScanMode::Idle);
  EXPECT_EQ(rig.state.Items.Count(), 0);
}

// A sector whose "." names another cluster than its own is not the start
// of that folder; a folder sector at a cluster boundary without "." and
// ".." is listed (a folder's later cluster, or a folder that lost them).
TEST(FatPanelTopLevel, TheDotEntryMustNameTheCandidatesCluster) {
  ScratchImage scratch("fat-lost");
  const std::vector<int32_t> starts = SubfolderStarts(scratch.path());
  ASSERT_EQ(starts.size(), 3u);
  // A free cluster near the end gets a copy of the first folder's sector,
  // another one the same sector without its "." and "..".
  std::ifstream in(scratch.path(), std::ios::binary);
  std::string sector(512, '\0');
  in.seekg(std::streamoff(starts[0]) * 512);
  in.read(sector.data(), 512);
  const int32_t copy = 16000, plain = 16100;
  scratch.Patch(uint64_t(copy) * 512, sector);
  const std::string noDots = sector.substr(64) + std::string(64, '\0');  // "." and ".." gone
  scratch.Patch(uint64_t(plain) * 512, noDots);
  PanelRig rig(KitVolume{"scratch", scratch.path(), 512, 0});
  ASSERT_TRUE(rig.mounted.ok());
  rig.sectors.Sectors = {copy, starts[0], plain};
  rig.Start(-1);
  rig.Finish();
  ASSERT_EQ(rig.state.Items.Count(), 2);
  EXPECT_EQ(rig.state.Items.At(0).Cluster, (starts[0] - 98) / 2 + 2);
  EXPECT_EQ(rig.state.Items.At(1).Cluster, (plain - 98) / 2 + 2);
}

// Folder sectors of the other volumes on the same disk (their root regions
// and folders): in fat-clusters the first volume's clusters are single
// sectors, so every later sector lies on one of its cluster boundaries;
// only those up to its highest cluster are its folders.
TEST(FatPanelTopLevel, CandidatesPastTheVolumesLastClusterAreNotListed) {
  const std::vector<KitVolume> volumes = VolumesOf("fat-clusters");
  ASSERT_EQ(volumes.size(), 8u);
  PanelRig rig(volumes[0]);
  ASSERT_TRUE(rig.mounted.ok());
  const FatVolume& v = rig.volume();
  ASSERT_EQ(v.SectorsPerCluster, 1);
  rig.sectors.Sectors = FolderRunStarts(volumes[0].image);
  ASSERT_GE(rig.sectors.Sectors.size(), 16u);  // the root and DIR of each volume
  rig.Start(-1);
  rig.Finish();
  ASSERT_EQ(rig.state.Items.Count(), 1);
  const int32_t dir = rig.state.Items.At(0).Cluster;
  EXPECT_LE(dir, v.HighestCluster);
  int32_t live = -1;
  for (const Line& l : rig.List(0))
    if (l.Name == "DIR") live = l.Cluster;
  EXPECT_EQ(dir, live);
}

// Entering a lost folder (depth 1, no parent known): its ".." entry is
// listed, naming the root folder by cluster 0, then its files.
TEST(FatPanelTopLevel, ALostFolderListsItsDotDotEntry) {
  PanelRig rig("fat-lost");
  ASSERT_TRUE(rig.mounted.ok());
  std::ifstream facts(KitImage("fat-lost").substr(0, KitImage("fat-lost").size() - 4) + ".files");
  std::string path;
  int32_t inside = 0;
  uint32_t size = 0;
  facts >> path >> inside >> size;
  ASSERT_EQ(path, "LOST/INSIDE.BIN");
  int32_t lost = -1;
  for (int32_t s : SubfolderStarts(KitImage("fat-lost"))) {
    const std::vector<Line> lines = rig.List((s - 98) / 2 + 2);
    if (lines.size() == 2 && lines[1].Name == "INSIDE.BIN") lost = (s - 98) / 2 + 2;
  }
  ASSERT_NE(lost, -1);
  const std::vector<Line> lines = rig.List(lost);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Name, "..");
  EXPECT_TRUE(lines[0].Folder);
  EXPECT_EQ(lines[0].Cluster, 0);
  EXPECT_EQ(lines[1].Cluster, inside);
  EXPECT_EQ(lines[1].Size, size);
  // One level deeper (its parent known) the ".." is not listed.
  EXPECT_EQ(rig.List(lost, false, 0).size(), 1u);
}

// Folders found while the focus is on a file go in before it; the focus
// follows its item.
TEST(FatPanelListing, TheFocusedItemStaysOnItsItemWhileFoldersAreInserted) {
  PanelRig rig("fat12-names");
  ASSERT_TRUE(rig.mounted.ok());
  // The root: files first on the disk, then DOCS and Empty.
  rig.Start(0, false, -1, 0);
  while (rig.state.Items.Count() < 3) FatScanStep(rig.scan);
  ASSERT_EQ(rig.state.Items.FolderCount(), 0);
  const FatPanelItem focused = rig.state.Items.At(1);
  rig.scan.FocusedItem = 1;  // line 3
  rig.Finish();
  ASSERT_EQ(rig.state.Items.FolderCount(), 2);
  EXPECT_EQ(rig.scan.FocusedItem, 3);
  EXPECT_EQ(rig.state.Items.At(rig.scan.FocusedItem), focused);
  EXPECT_EQ(rig.list.Focus, 5);
  EXPECT_EQ(rig.list.Folders, 2);
}

}  // namespace
