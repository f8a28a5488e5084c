// The FAT file panel in the real brindemar-fat under tmux, as a user meets
// it after mounting a volume of the kit's partitioned disk from its row of
// the Partitions dialog: the root folder and DOCS list the names and sizes
// fls gives, with the start clusters istat gives, folders first; their
// deleted views list what fls -d lists; ".." at the root leads to the top
// level, whose line is "$$\Root_folder\"; Ctrl+U on the fragmented file
// writes what icat reads. No image changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fat/FatKit.h"
#include "tests/fatui/FatOracle.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using fat_oracle::Fsstat;
using fat_test::FlsEntry;
using fat_test::KitVolume;
using tmuxsession::Tmux;

constexpr int Columns = 132, Rows = 40;
constexpr int FirstLineRow = 3;  // ".." under the title and the column titles

std::string Tool(const std::string& command) { return test_support::CommandOutput(command + " 2>&1"); }
std::string Sha256(const std::string& path) { return Tool("sha256sum '" + path + "' | cut -d' ' -f1"); }

std::string Trim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
  return s;
}

// One panel line as the screen shows it.
struct Shown {
  std::string name;     // the name column, as fitted to 25 characters
  std::string size;     // the size column: a number or "<FOLDER>"
  std::string cluster;  // the cluster column
};

// The panel's rows of the screen (the left half, up to the scroll bar),
// from the first list row down.
std::vector<std::string> PanelRows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  int y = 0;
  for (std::string line; std::getline(lines, line); ++y) {
    if (y < FirstLineRow) continue;
    // The scroll bar is the first character outside ASCII (the kit's names
    // here are all ASCII).
    const auto wide = std::find_if(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; });
    rows.push_back(line.substr(0, size_t(wide - line.begin())));
  }
  return rows;
}

class FatPanelTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmuxsession::HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(std::filesystem::exists(tmuxsession::BuiltProgram("brindemar-fat")));
    image = test_support::KitImage("fat-partitioned");
    ASSERT_FALSE(image.empty());
    before = Sha256(image);
    temp = test_support::CommandOutput("mktemp -d | tr -d '\\n'");
  }
  void TearDown() override {
    if (!image.empty()) {
      EXPECT_EQ(Sha256(image), before);
    }
    if (!temp.empty()) Tool("rm -rf '" + temp + "'");
  }

  // The program on the disk, the volume `downs` rows below the disk's row
  // mounted from the Partitions dialog; the mount leaves the panel focused
  // in the root folder.
  void Mount(const std::string& name, int downs, int64_t start) {
    tmux = std::make_unique<Tmux>(
        name,
        tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 TEMP=" + temp + " " +
                          tmuxsession::BuiltProgram("brindemar-fat") + " " + image + ":ro"),
        Columns, Rows);
    ASSERT_TRUE(tmux->WaitFor("Select drive")) << tmux->Screen();
    tmux->Keys("Enter");
    ASSERT_TRUE(tmux->WaitFor("FSystem")) << tmux->Screen();
    for (int i = 0; i < downs; ++i) tmux->Keys("Down");
    ASSERT_TRUE(tmux->WaitFor("phys.sec:" + std::to_string(start) + " ")) << tmux->Screen();
    tmux->Keys("M-m");
    ASSERT_TRUE(tmux->WaitFor("Mount FAT disk")) << tmux->Screen();
    tmux->Keys("Enter");
    ASSERT_TRUE(tmux->WaitFor("$$\\Deleted_files\\")) << tmux->Screen();
    ASSERT_TRUE(tmux->WaitFor("<Enter> - enter/open")) << "the panel is focused\n" << tmux->Screen();
  }

  // Waits for the listing of `count` items to end, then reads its lines:
  // the names and sizes as they stand, the clusters after the list is
  // scrolled right to the lines' ends.
  std::vector<Shown> Listed(size_t count, size_t pseudoLines) {
    // The progress row, at the screen's left edge, says how many.
    EXPECT_TRUE(tmux->WaitFor("\n" + std::to_string(count) + " items\n")) << tmux->Screen();
    const std::vector<std::string> left = PanelRows(tmux->Screen());
    for (int i = 0; i < 20; ++i) tmux->Keys("Right");
    std::vector<std::string> right;
    EXPECT_TRUE(tmuxsession::WaitUntil([&] {
      right = PanelRows(tmux->Screen());
      return right.size() > pseudoLines && Trim(right[0]).empty();  // ".." scrolled out of sight
    })) << tmux->Screen();
    tmux->Keys("Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left");
    EXPECT_TRUE(tmux->WaitFor(" .. ")) << tmux->Screen();
    std::vector<Shown> shown;
    for (size_t i = pseudoLines; i < left.size() && i < right.size() && shown.size() < count; ++i) {
      const std::string& row = left[i];
      if (row.size() < 37) break;
      std::istringstream words(right[i]);
      std::string word, last;
      while (words >> word) last = word;
      shown.push_back({Trim(row.substr(1, 25)), Trim(row.substr(27, 10)), last});
    }
    EXPECT_EQ(shown.size(), count) << tmux->Screen();
    return shown;
  }

  // The fitted name `shown` stands for `name`: the same, or its start and
  // end around "...".
  static void ExpectName(const std::string& shown, const std::string& name) {
    const size_t dots = shown.find("...");
    if (name.size() <= 25 || dots == std::string::npos) {
      EXPECT_EQ(shown, name);
      return;
    }
    EXPECT_EQ(name.substr(0, dots), shown.substr(0, dots));
    const std::string tail = shown.substr(dots + 3);
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
  }

  // The live lines of folder `path` (fls's terms) against fls and istat:
  // folders first, then files, each in folder order.
  void ExpectFolder(const KitVolume& v, const Fsstat& fs, const std::vector<FlsEntry>& all, const std::string& path) {
    SCOPED_TRACE("/" + path);
    std::vector<const FlsEntry*> expected;
    for (bool folders : {true, false})
      for (const FlsEntry& e : all)
        if (e.parent == path && !e.deleted && e.folder == folders) expected.push_back(&e);
    const std::vector<Shown> shown = Listed(expected.size(), 2);
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      const FlsEntry& e = *expected[i];
      SCOPED_TRACE(e.name);
      ExpectName(shown[i].name, e.name);
      const fat_test::IstatFacts facts = fat_test::Istat(v, e.inode);
      EXPECT_EQ(shown[i].size, e.folder ? "<FOLDER>" : std::to_string(facts.size));
      const int64_t cluster =
          facts.firstSector < 0 ? 0 : (facts.firstSector - fs.clusterAreaStart) / fs.sectorsPerCluster + 2;
      EXPECT_EQ(shown[i].cluster, std::to_string(cluster));
    }
  }

  // The deleted view of folder `path` against fls -d of it: the same names.
  void ExpectDeleted(const KitVolume& v, const std::string& inode) {
    std::set<std::string> theirs;
    std::istringstream fls(fat_test::Shell("fls -d " + v.Sleuth() + " " + inode));
    for (std::string line; std::getline(fls, line);) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos || line.find("(Volume Label Entry)") != std::string::npos) continue;
      theirs.insert(line.substr(tab + 1));
    }
    ASSERT_FALSE(theirs.empty()) << "the kit volume has deleted files here";
    std::set<std::string> ours;
    for (const Shown& s : Listed(theirs.size(), 1)) ours.insert(s.name);
    EXPECT_EQ(ours, theirs);
  }

  // Enter on list line `line` (".." is line 0).
  void EnterLine(int line) {
    tmux->Keys("Home");
    for (int i = 0; i < line; ++i) tmux->Keys("Down");
    tmux->Keys("Enter");
  }

  void Browse(const std::string& name, int downs, int64_t start) {
    const KitVolume v{name, image, 512, uint64_t(start)};
    const Fsstat fs(image, start);
    ASSERT_TRUE(fs.ok) << fs.out;
    const std::vector<FlsEntry> all = fat_test::FlsEntries(v);
    Mount(name, downs, start);
    ASSERT_TRUE(tmux->WaitFor(" \\\\ ")) << "the root's path in the title\n" << tmux->Screen();
    ExpectFolder(v, fs, all, "");

    // The root's deleted view, and back.
    EnterLine(1);
    ASSERT_TRUE(tmux->WaitFor(" \\\\x ")) << tmux->Screen();
    ExpectDeleted(v, "");
    EnterLine(0);
    ASSERT_TRUE(tmux->WaitFor(" \\\\ ")) << tmux->Screen();

    // DOCS, the first folder, and its deleted view.
    uint64_t docs = 0;
    for (const FlsEntry& e : all)
      if (e.parent.empty() && e.name == "DOCS") docs = e.inode;
    ASSERT_NE(docs, 0u);
    EnterLine(2);
    ASSERT_TRUE(tmux->WaitFor(" \\\\DOCS\\ ")) << tmux->Screen();
    ExpectFolder(v, fs, all, "DOCS");
    EnterLine(1);
    ASSERT_TRUE(tmux->WaitFor(" \\\\DOCS\\x ")) << tmux->Screen();
    ExpectDeleted(v, std::to_string(docs));

    // ".." twice to the root, a third time to the top level.
    EnterLine(0);
    ASSERT_TRUE(tmux->WaitFor(" \\\\DOCS\\ ")) << tmux->Screen();
    EnterLine(0);
    ASSERT_TRUE(tmux->WaitFor(" \\\\ ")) << tmux->Screen();
    ASSERT_TRUE(tmux->WaitFor("$$\\Deleted_files\\")) << tmux->Screen();
    EnterLine(0);
    ASSERT_TRUE(tmux->WaitFor(" $$\\Root_folder\\ ")) << tmux->Screen();
    EXPECT_EQ(tmux->Screen().find("$$\\Deleted_files\\"), std::string::npos) << tmux->Screen();
    // Its only line without a detection: the root folder.
    const std::vector<std::string> top = PanelRows(tmux->Screen());
    EXPECT_EQ(Trim(top.at(0)), "$$\\Root_folder\\");
    EXPECT_EQ(Trim(top.at(1)), "");
    EXPECT_NE(tmux->Screen().find("\n x "), std::string::npos) << "the top level's title\n" << tmux->Screen();
    EnterLine(0);
    ASSERT_TRUE(tmux->WaitFor("$$\\Deleted_files\\")) << tmux->Screen();

    // Ctrl+U on the fragmented file: what icat reads of it.
    const std::vector<Shown> root = Listed([&] {
      size_t n = 0;
      for (const FlsEntry& e : all) n += e.parent.empty() && !e.deleted;
      return n;
    }(), 2);
    int line = -1;
    for (size_t i = 0; i < root.size(); ++i)
      if (root[i].name == "Fragmented file.bin") line = int(i) + 2;
    ASSERT_NE(line, -1);
    tmux->Keys("Home");
    for (int i = 0; i < line; ++i) tmux->Keys("Down");
    tmux->Keys("C-u");
    ASSERT_TRUE(tmux->WaitFor(temp + "/Fragmented file.bin")) << tmux->Screen();
    tmux->Keys("Enter");
    ASSERT_TRUE(tmux->WaitFor("Done: ")) << tmux->Screen();
    tmux->Keys("M-x");
    EXPECT_TRUE(tmux->WaitFor("EXIT=0")) << tmux->Screen();
    uint64_t fragmented = 0;
    for (const FlsEntry& e : all)
      if (e.parent.empty() && e.name == "Fragmented file.bin") fragmented = e.inode;
    ASSERT_NE(fragmented, 0u);
    const std::string icat = Tool("icat " + v.Sleuth() + " " + std::to_string(fragmented) + " | sha256sum | cut -d' ' -f1");
    EXPECT_EQ(Sha256(temp + "/Fragmented file.bin"), icat);
    EXPECT_NE(icat, Tool("sha256sum /dev/null | cut -d' ' -f1"));
  }

  std::string image, before, temp;
  std::unique_ptr<Tmux> tmux;
};

// The rows of the Partitions dialog: the disk, a gap, FAT12, the extended
// partition, a gap, the logical FAT16, a gap, FAT32.
TEST_F(FatPanelTmux, TheFat16VolumesFoldersListAsFlsAndIstatSay) { Browse("fat16-panel", 5, 12288); }

TEST_F(FatPanelTmux, TheFat32VolumesFoldersListAsFlsAndIstatSay) { Browse("fat32-panel", 7, 45057); }

}  // namespace
