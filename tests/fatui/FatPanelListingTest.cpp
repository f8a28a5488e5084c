// The panel's folder listings on every FAT volume of the image kit against
// sleuthkit: each folder reachable from the root lists what fls lists
// (names, sizes), folders in front of files and each kind in folder order,
// with the start clusters istat gives; its deleted view lists what fls -d
// lists there. The 9,000-file folder lists whole.
#include <gtest/gtest.h>

#include <map>

#include "tests/fatui/FatPanelRig.h"

namespace {

using namespace fat_panel_test;

// Istat's start cluster of an entry: 0 for one without data.
int32_t IstatCluster(const KitVolume& v, const FatVolume& volume, uint64_t inode) {
  const IstatFacts f = Istat(v, inode);
  if (f.firstSector < 0) return 0;
  const int64_t dataStart = volume.FirstDataSector - volume.StartSector;
  return int32_t((f.firstSector - dataStart) / volume.SectorsPerCluster + 2);
}

// fls cuts the longest names; the panel keeps them whole.
void ExpectName(const std::string& ours, const std::string& theirs) {
  if (theirs.size() < ours.size() && theirs.size() >= 200) {
    EXPECT_EQ(ours.substr(0, theirs.size()), theirs);
  } else {
    EXPECT_EQ(ours, theirs);
  }
}

struct Walk {
  const KitVolume& v;
  PanelRig& rig;
  std::map<std::string, std::vector<FlsEntry>> byFolder;  // fls's entries by parent path
  int folders = 0;
  size_t lines = 0;

  // Lists the folder at `cluster` (its path in fls's terms), checks it and
  // its deleted view, and walks on into its live subfolders.
  void Check(int32_t cluster, int32_t parent, const std::string& path) {
    SCOPED_TRACE(v.name + ": /" + path);
    ++folders;
    std::vector<const FlsEntry*> live, deleted;
    for (const FlsEntry& e : byFolder[path]) (e.deleted ? deleted : live).push_back(&e);
    // The listing's order: fls's folders in their order, then its files.
    std::vector<const FlsEntry*> expected;
    for (const FlsEntry* e : live)
      if (e->folder) expected.push_back(e);
    for (const FlsEntry* e : live)
      if (!e->folder) expected.push_back(e);

    const std::vector<Line> got = rig.List(cluster, false, parent);
    EXPECT_EQ(rig.list.Range, int32_t(got.size()) + 2);
    ASSERT_EQ(got.size(), expected.size());
    lines += got.size();
    // istat for a sample of a big folder's entries.
    const size_t every = expected.size() > 60 ? expected.size() / 20 : 1;
    for (size_t i = 0; i < got.size(); ++i) {
      const FlsEntry& e = *expected[i];
      SCOPED_TRACE(e.name);
      ExpectName(got[i].Name, Cp866FromUtf8(e.name));
      EXPECT_EQ(got[i].Folder, e.folder);
      if (!e.folder) {
        EXPECT_EQ(got[i].Size, e.size);
      }
      if (!e.folder && e.size == 0) {
        EXPECT_EQ(got[i].Cluster, 0);
      } else if (i % every == 0 || i + 1 == got.size()) {
        // istat names no clusters for a chain that loops.
        const int32_t theirs = IstatCluster(v, rig.volume(), e.inode);
        if (theirs != 0) {
          EXPECT_EQ(got[i].Cluster, theirs);
        }
      }
      // The line's columns.
      ASSERT_EQ(got[i].Text.size(), 67u);
      EXPECT_EQ(got[i].Text.substr(26, 10) == "  <FOLDER>", e.folder);
      EXPECT_EQ(std::stol(got[i].Text.substr(56)), got[i].Cluster);
    }
    // The deleted view: fls's deleted entries of this folder, in folder order.
    const std::vector<Line> gone = rig.List(cluster, true, parent);
    EXPECT_EQ(rig.list.Range, int32_t(gone.size()) + 1);
    ASSERT_EQ(gone.size(), deleted.size());
    for (size_t i = 0, folderLines = 0; i < gone.size(); ++i) {
      EXPECT_TRUE(gone[i].Deleted);
      folderLines += gone[i].Folder;
      if (!gone[i].Folder) {
        EXPECT_EQ(folderLines, size_t(rig.state.Items.FolderCount()));
      }
    }
    for (const FlsEntry* e : deleted) {
      bool found = false;
      for (const Line& l : gone) found = found || (l.Name == Cp866FromUtf8(e->name) && l.Folder == e->folder);
      EXPECT_TRUE(found) << e->name;
    }
    // On into the subfolders, found again by name in a fresh listing.
    for (const FlsEntry* e : live) {
      if (!e->folder) continue;
      int32_t sub = -1;
      for (const Line& l : rig.List(cluster, false, parent))
        if (l.Folder && l.Name == Cp866FromUtf8(e->name)) sub = l.Cluster;
      ASSERT_NE(sub, -1) << e->name;
      Check(sub, cluster, path.empty() ? e->name : path + "/" + e->name);
    }
  }
};

TEST(FatPanelListing, EveryFolderOfTheKitVolumesListsAsFlsAndIstatSay) {
  size_t lines = 0;
  for (const std::string& image : FatKitImages()) {
    for (const KitVolume& v : VolumesOf(image)) {
      PanelRig rig(v);
      if (!rig.mounted.ok()) continue;
      Walk walk{v, rig, {}};
      for (const FlsEntry& e : FlsEntries(v)) walk.byFolder[e.parent].push_back(e);
      walk.Check(0, -1, "");
      lines += walk.lines;
    }
  }
  EXPECT_GT(lines, 9000u);
}

// The 9,000 files of BIG, past the 8,191 items of one 64 KB block: all of
// them, in folder order, the progress row saying so.
TEST(FatPanelListing, AFolderOfNineThousandFilesListsWhole) {
  PanelRig rig("fat-folder9000");
  ASSERT_TRUE(rig.mounted.ok());
  int32_t big = -1;
  for (const Line& l : rig.List(0))
    if (l.Name == "BIG") big = l.Cluster;
  ASSERT_GE(big, 2);
  rig.Start(big, false, 0);
  rig.Finish();
  ASSERT_EQ(rig.state.Items.Count(), 9000);
  EXPECT_EQ(rig.list.Range, 9002);
  EXPECT_EQ(rig.list.Progress, "9000 items  ");
  EXPECT_EQ(rig.LineOf(0).Name, "0001 Long name.txt");
  EXPECT_EQ(rig.LineOf(8999).Name, "9000 Long name.txt");
  EXPECT_EQ(rig.LineOf(8190).Name, "8191 Long name.txt");
  EXPECT_EQ(rig.LineOf(8191).Name, "8192 Long name.txt");
}

}  // namespace
