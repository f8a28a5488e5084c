// The partition views in the real program under tmux, on the partition
// fixture images: the Partitions dialog that the window opens at start
// (partitions are loaded automatically for a hard disk) against mmls, the
// boot sector search finding a partition whose entry was zeroed, a 1 MiB-
// aligned disk as a new user meets it, and the MBR's table view (Alt+A)
// against sfdisk, Enter following the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "shell/ShellEdition.h"
#include "tests/disk/PartitionViewsRig.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
using partition_views::PartitionImage;
using partition_views::RunCommand;
using partition_views::SfdiskDump;
using partition_views::SfdiskPrimaries;
using partition_views::SfdiskPrimary;
using tmuxsession::HaveTmux;
using tmuxsession::Tmux;
using tmuxsession::WaitUntil;

std::string Binary() { return tmuxsession::BuiltProgram("brindemar-ntfs"); }

using Span = std::pair<long long, long long>;  // first, last sector

// The "first - last" pairs of the screen's lines.
std::set<Span> Sectors(const std::string& screen) {
  std::set<Span> spans;
  static const std::regex pair(R"(\s(\d+)!? -\s*(\d+))");
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, pair)) spans.insert({std::stoll(m[1]), std::stoll(m[2])});
  }
  return spans;
}

// The partitions that mmls lists (its tables and gaps left out).
std::set<Span> MmlsPartitions(const std::string& image) {
  std::set<Span> spans;
  static const std::regex row(R"(\d+:\s+\d+:\d+\s+(\d+)\s+(\d+)\s)");
  std::istringstream lines(RunCommand("mmls '" + image + "'"));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) spans.insert({std::stoll(m[1]), std::stoll(m[2])});
  }
  return spans;
}

class PartitionsTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(fs::exists(Binary()));
  }
  // The program on `image` as drive 80h, its drive chosen: the window opens
  // with the Partitions dialog.
  std::unique_ptr<Tmux> Start(const std::string& name, const std::string& image) {
    auto tmux = std::make_unique<Tmux>(
        name, tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + Binary() + " " + image + ":ro"), 80, 25);
    EXPECT_TRUE(tmux->WaitFor("Select drive")) << tmux->Screen();
    tmux->Keys("Enter");
    EXPECT_TRUE(tmux->WaitFor("FSystem")) << tmux->Screen();
    return tmux;
  }
  // Keys, then the screen once it has changed (its colours included: a
  // focus moved within the list may change nothing else).
  static std::string Press(const Tmux& tmux, const std::string& keys) {
    auto coloured = [&] { return tmux.Cmd("capture-pane -p -e -t t"); };
    const std::string before = coloured();
    tmux.Keys(keys);
    EXPECT_TRUE(WaitUntil([&] { return coloured() != before; })) << keys;
    return tmux.Screen();
  }
  static void Quit(const Tmux& tmux) {
    tmux.Keys("M-x");
    EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  }
};

// Every partition that mmls finds is a line of the dialog with the same
// first and last sector (the list is longer than the dialog: its top and
// its end are read).
TEST_F(PartitionsTmux, ThePartitionsDialogListsThePartitionsAsMmlsDoes) {
  for (const char* name : {"chain05", "four"}) {
    SCOPED_TRACE(name);
    const std::string image = PartitionImage(name);
    auto tmux = Start(std::string("parts-") + name, image);
    const std::set<Span> want = MmlsPartitions(image);
    ASSERT_FALSE(want.empty());
    std::set<Span> shown = Sectors(Press(*tmux, "Home"));
    Press(*tmux, "End");
    WaitUntil([&] {
      const std::set<Span> end = Sectors(tmux->Screen());
      shown.insert(end.begin(), end.end());
      return std::includes(shown.begin(), shown.end(), want.begin(), want.end());
    });
    for (const Span& s : want)
      EXPECT_TRUE(shown.count(s)) << s.first << " - " << s.second << "\n" << tmux->Screen();
    tmux->Keys("Escape");
    ASSERT_TRUE(tmux->WaitFor("FSystem", false)) << tmux->Screen();
    Quit(*tmux);
  }
}

// "Load boot inf" finds the FAT16 volume whose table entry was zeroed (and
// the others that lost theirs), between the two partitions still listed.
TEST_F(PartitionsTmux, LoadBootInfFindsAPartitionWhoseEntryWasZeroed) {
  const std::string image = PartitionImage("lost");
  auto tmux = Start("parts-lost", image);
  EXPECT_EQ(tmux->Screen().find("5040 -      10079"), std::string::npos) << tmux->Screen();
  tmux->Keys("M-l");
  ASSERT_TRUE(tmux->WaitFor("5040 -      10079")) << tmux->Screen();
  const std::string screen = tmux->Screen();
  // A loose FAT row, its boot sector found, no table entry.
  EXPECT_TRUE(std::regex_search(screen, std::regex(R"(    FAT           \.B\. .* 5040 -      10079)"))) << screen;
  EXPECT_TRUE(Sectors(screen).count({82152, 83159})) << "the partitions of the table stay" << screen;
  tmux->Keys("Escape");
  ASSERT_TRUE(tmux->WaitFor("FSystem", false)) << tmux->Screen();
  Quit(*tmux);
}

// A disk partitioned on 1 MiB boundaries whose last logical drive ends at
// its last sector: nothing in the dialog runs past the disk; the goto
// prompt reaches the sector typed over its value; F7 names the FAT32 and
// NTFS backups copies and their main boot sectors not; the partition-table
// search stops at each extended boot record.
TEST_F(PartitionsTmux, AOneMiBAlignedDiskAsANewUserMeetsIt) {
  const std::string image = PartitionImage("aligned");
  auto tmux = Start("parts-aligned", image);
  std::string lines = Press(*tmux, "End");
  lines += Press(*tmux, "Home");
  EXPECT_EQ(lines.find('!'), std::string::npos) << lines;
  EXPECT_EQ(lines.find("surplus"), std::string::npos) << lines;
  EXPECT_TRUE(Sectors(lines).count({96256, 102399})) << lines;
  tmux->Keys("Escape");
  ASSERT_TRUE(tmux->WaitFor("FSystem", false)) << tmux->Screen();
  const struct {
    const char* sector;
    const char* title;
  } boots[] = {
      {"18432", " FAT32 boot record\n"},      {"18438", " FAT32 boot record(Copy)"},
      {"96256", " NTFS boot record\n"},       {"102399", " NTFS boot record(Copy)"},
  };
  for (const auto& b : boots) {
    tmux->Keys("M-p");
    ASSERT_TRUE(tmux->WaitFor("Goto physical sector")) << tmux->Screen();
    tmux->Keys(b.sector);
    tmux->Keys("Enter");
    ASSERT_TRUE(tmux->WaitFor(std::string("phys.sec:") + b.sector + " ")) << b.sector << "\n" << tmux->Screen();
    tmux->Keys("F7");
    EXPECT_TRUE(tmux->WaitFor(b.title)) << b.sector << "\n" << tmux->Screen();
  }
  tmux->Keys("M-p");
  ASSERT_TRUE(tmux->WaitFor("Goto physical sector")) << tmux->Screen();
  tmux->Keys("0");
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("phys.sec:0 ")) << tmux->Screen();
  // Tools, Search special sector, Search partition table sector.
  tmux->Keys("M-t");
  tmux->Keys("Down");
  tmux->Keys("Down");
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("Search partition table sector")) << tmux->Screen();
  tmux->Keys("Down");
  tmux->Keys("Down");
  tmux->Keys("Enter");
  EXPECT_TRUE(tmux->WaitFor("Phys. sector:       88064")) << tmux->Screen();
  tmux->Keys("C-g");
  EXPECT_TRUE(tmux->WaitFor("Phys. sector:       94208")) << tmux->Screen();
  tmux->Keys("C-g");
  EXPECT_TRUE(tmux->WaitFor("Not found")) << tmux->Screen();
  Quit(*tmux);
}

// Alt+A shows the MBR's entries with the start, size and type that sfdisk
// gives them; Enter on the extended entry opens the first EBR, and Enter on
// its link entry the next one.
TEST_F(PartitionsTmux, TheMbrTableShowsTheEntriesAndEnterFollowsTheChain) {
  if (!CurrentShellEdition().BuilderFor(ViewKind::PartitionTable))
    GTEST_SKIP() << "the partition table view is not in the program yet";
  const std::string image = PartitionImage("chain05");
  auto tmux = Start("parts-mbr", image);
  tmux->Keys("Escape");
  ASSERT_TRUE(tmux->WaitFor("FSystem", false)) << tmux->Screen();
  tmux->Keys("M-a");
  ASSERT_TRUE(tmux->WaitFor("SYSTEM ID")) << tmux->Screen();
  const std::string screen = tmux->Screen();
  const std::string dump = SfdiskDump(image);
  const std::vector<SfdiskPrimary> primaries = SfdiskPrimaries(dump);
  for (const SfdiskPrimary& p : primaries) {
    char type[8];
    std::snprintf(type, sizeof type, "%02lX:", p.type);
    const std::regex row(" " + std::string(type) + R"(.*\s)" + std::to_string(p.start) + R"(\s+)" +
                         std::to_string(p.size) + R"(\s)");
    EXPECT_TRUE(std::regex_search(screen, row)) << p.line << "\n" << screen;
  }
  EXPECT_EQ(primaries.size(), 2u) << dump;

  tmux->Keys("Down");
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("phys.sec:6144")) << tmux->Screen();
  EXPECT_TRUE(std::regex_search(tmux->Screen(), std::regex(R"( 83:.*\s2048\s+2048\s)"))) << tmux->Screen();
  tmux->Keys("Down");
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("phys.sec:10240")) << tmux->Screen();
  tmux->Keys("Escape");
  ASSERT_TRUE(tmux->WaitFor("phys.sec:6144")) << "Esc goes back" << tmux->Screen();
  Quit(*tmux);
}

}  // namespace
