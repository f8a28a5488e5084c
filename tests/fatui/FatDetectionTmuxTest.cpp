// The detection of lost FAT volumes in the real brindemar-fat under tmux, on
// the kit's disk whose MBR and boot sectors were zeroed (a FAT12, a FAT16
// with large files, a FAT16 with first-level folders only at an odd start,
// a FAT32 of 512-byte clusters at an odd start with its backup boot sector
// left, a FAT32 of 4 KiB clusters): Open > Detected FAT disks and Start list
// every volume as fsstat read it before the damage; the FAT12, the flat
// FAT16 and the 4 KiB FAT32 mount from their lines and the file panel
// lists their roots as fls listed them, the FAT32's top level its folders;
// the FAT32 whose backup boot sector survived starts where the volume did,
// before the copy. The image is opened read-only and stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fat/LostFatFacts.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using lost_fat::VolumeFacts;
using tmuxsession::FormValue;
using tmuxsession::Tmux;

std::string Sha256(const std::string& path) {
  return test_support::CommandOutput("sha256sum '" + path + "' | cut -d' ' -f1");
}

std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line of the dialog's candidate list.
struct Candidate {
  int index = -1;
  int64_t clusterBytes = 0;
  std::string type;
  char boot = '?', fat1 = '?', fat2 = '?', root = '?';
};

// The candidate lines on the screen, by data start.
std::map<int64_t, Candidate> Candidates(const std::string& screen) {
  static const std::regex line(R"(^ +(\d+): +(\d+) +(\d+) (FAT\d\d) ([+-]) +([+-]) +([+-]) +([+-]) +\d+)");
  std::map<int64_t, Candidate> found;
  for (const std::string& text : Lines(screen)) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    Candidate c;
    c.index = std::stoi(m[1]);
    c.clusterBytes = std::stoll(m[2]);
    c.type = m[4];
    c.boot = m[5].str()[0];
    c.fat1 = m[6].str()[0];
    c.fat2 = m[7].str()[0];
    c.root = m[8].str()[0];
    found[std::stoll(m[3])] = c;
  }
  return found;
}

// The lines of the file panel (the screen's left 38 columns, from its
// first line under the header down to its first empty line): name and
// size or "<FOLDER>" of each, the pseudo lines by their name alone.
std::vector<std::pair<std::string, std::string>> PanelLines(const std::string& screen) {
  static const std::regex line(R"(^ (\S(?:.*?\S)?)(?: {2,}(<FOLDER>|\d+))? *$)");
  std::vector<std::pair<std::string, std::string>> out;
  const std::vector<std::string> lines = Lines(screen);
  for (size_t y = 3; y < lines.size(); ++y) {
    std::string row = lines[y].substr(0, std::min<size_t>(lines[y].size(), 37));
    std::smatch m;
    if (!std::regex_match(row, m, line)) break;
    out.emplace_back(m[1], m[2]);
  }
  return out;
}

std::string TypeNumber(const std::string& type) { return type == "FAT12" ? "0" : type == "FAT16" ? "1" : "2"; }

class FatDetectionTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmuxsession::HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(std::filesystem::exists(tmuxsession::BuiltProgram("brindemar-fat")));
  }
  // Open > Detected FAT disks, leaving a mounted volume after its question.
  static void OpenDetection(const Tmux& tmux, bool mounted) {
    tmux.Keys("M-o");
    ASSERT_TRUE(tmux.WaitFor("Detected FAT disks")) << tmux.Screen();
    tmux.Keys("f");
    if (mounted) {
      ASSERT_TRUE(tmux.WaitFor("Current logical volume will be unmounted.")) << tmux.Screen();
      tmux.Keys("Enter");
    }
    ASSERT_TRUE(tmux.WaitFor("Detect FAT logical disks")) << tmux.Screen();
  }
  // The candidate at `index` of the list chosen: the mount form.
  static void Choose(const Tmux& tmux, int index) {
    tmux.Keys("Home");
    for (int i = 0; i < index; ++i) tmux.Keys("Down");
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Mount FAT disk")) << tmux.Screen();
  }
};

TEST_F(FatDetectionTmux, TheLostVolumesAreFoundAndMountFromTheDialog) {
  const std::string image = test_support::KitImage("lost-fat");
  ASSERT_FALSE(image.empty());
  const std::vector<VolumeFacts> facts = lost_fat::ReadFacts(image);
  ASSERT_EQ(facts.size(), 5u);
  const std::string before = Sha256(image);
  Tmux tmux("fat-detect",
            tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + tmuxsession::BuiltProgram("brindemar-fat") + " " +
                              image + ":ro"),
            80, 25);
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("Enter");
  // The Partitions dialog finds no table on the zeroed MBR; closed.
  ASSERT_TRUE(tmux.WaitFor("FSystem")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("FSystem", false)) << tmux.Screen();

  OpenDetection(tmux, false);
  ASSERT_TRUE(tmux.WaitFor("Scan range: 0 - 727039 (727040 sectors, 355.0 MiB)")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitFor("Sectors scanned: 0 (0%)")) << tmux.Screen();
  tmux.Keys("M-s");
  ASSERT_TRUE(tmux.WaitFor("Sectors scanned: 727040 (100%)", true, 120000)) << tmux.Screen();
  const std::map<int64_t, Candidate> candidates = Candidates(tmux.Screen());
  EXPECT_EQ(candidates.size(), facts.size()) << tmux.Screen();
  std::map<std::string, Candidate> byName;
  for (const VolumeFacts& v : facts) {
    SCOPED_TRACE(v.name);
    const auto it = candidates.find(v.Number("data"));
    ASSERT_NE(it, candidates.end()) << tmux.Screen();
    const Candidate& c = it->second;
    EXPECT_EQ(c.clusterBytes, v.Number("cluster"));
    EXPECT_EQ(c.type, v.values.at("type"));
    EXPECT_EQ(c.fat1, '+');
    EXPECT_EQ(c.fat2, '+');
    EXPECT_EQ(c.root, '+');
    EXPECT_EQ(c.boot, v.Number("boot") != -1 ? '+' : '-') << "the boot sector only where its backup survived";
    byName[v.name] = c;
  }

  // Each volume mounted from its line: the form says its kind, cluster size
  // and table size; the root shown where fsstat put it, with fls's names.
  bool mounted = false;
  for (const std::string name : {"fat12", "fat16-flat", "fat32-s8"}) {
    SCOPED_TRACE(name);
    const auto v = std::find_if(facts.begin(), facts.end(), [&](const VolumeFacts& f) { return f.name == name; });
    ASSERT_NE(v, facts.end());
    ASSERT_TRUE(byName.count(name));
    if (mounted) OpenDetection(tmux, true);
    Choose(tmux, byName[name].index);
    const std::string form = tmux.Screen();
    EXPECT_EQ(FormValue(form, "FAT12/FAT16/FAT32(0/1/2):"), TypeNumber(v->values.at("type"))) << form;
    EXPECT_EQ(FormValue(form, "Sectors per Cluster:"), std::to_string(v->Number("cluster") / 512)) << form;
    EXPECT_EQ(FormValue(form, "Sectors per FAT:"), std::to_string(v->Number("fat2") - v->Number("fat1"))) << form;
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor(" FAT directory")) << tmux.Screen();
    mounted = true;
    const std::string& root = v->values.at("root");
    const std::string rootSector = root.starts_with("cluster:") ? v->values.at("data") : root;
    ASSERT_TRUE(tmux.WaitFor(" phys.sec:" + rootSector + " ")) << tmux.Screen();
    const std::vector<std::string> fls = v->List("rootnames");
    // The panel beside the view lists the root as fls did.
    ASSERT_TRUE(tmux.WaitFor(std::to_string(fls.size()) + " items")) << tmux.Screen();
    std::set<std::string> listed;
    for (const auto& [text, size] : PanelLines(tmux.Screen()))
      if (!text.starts_with("..") && !text.starts_with("$$\\")) listed.insert(text);
    EXPECT_EQ(listed, std::set<std::string>(fls.begin(), fls.end())) << tmux.Screen();
    if (name != std::string("fat32-s8")) continue;
    // Its top level: the root and a line for each folder the scan saw on
    // the volume (its root's run in cluster 2 among them), none of the
    // other volumes'.
    tmux.Keys("Home Enter");
    ASSERT_TRUE(tmux.WaitFor("$$\\Root_folder\\")) << tmux.Screen();
    std::set<std::string> expected = {"$$\\Root_folder\\", "$$\\Folder_2\\"};
    for (int32_t sector : v->Folders())
      expected.insert("$$\\Folder_" + std::to_string((sector - v->Number("data")) / (v->Number("cluster") / 512) + 2) + "\\");
    ASSERT_TRUE(tmux.WaitFor(std::to_string(expected.size() - 1) + " items")) << tmux.Screen();
    std::set<std::string> top;
    for (const auto& [text, size] : PanelLines(tmux.Screen())) top.insert(text);
    EXPECT_EQ(top, expected) << tmux.Screen();
  }

  // The FAT32 whose backup boot sector survived starts at its volume's
  // start, its reserved sectors those before its first table.
  {
    SCOPED_TRACE("fat32-s1");
    const auto v = std::find_if(facts.begin(), facts.end(), [](const VolumeFacts& f) { return f.name == "fat32-s1"; });
    ASSERT_NE(v, facts.end());
    OpenDetection(tmux, true);
    Choose(tmux, byName["fat32-s1"].index);
    const std::string form = tmux.Screen();
    EXPECT_EQ(FormValue(form, "Start Sector:"), v->values.at("start")) << form;
    EXPECT_EQ(FormValue(form, "Reserved Sectors Number:"), std::to_string(v->Number("fat1") - v->Number("start")))
        << form;
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("Mount FAT disk", false)) << tmux.Screen();
  }
  tmux.Keys("M-x");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  EXPECT_EQ(Sha256(image), before) << "nothing written";
}

}  // namespace
