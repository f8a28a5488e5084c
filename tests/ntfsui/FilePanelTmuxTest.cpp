// The file panel tried as a new user would, in the real program under tmux
// on the sample disk (an MBR, its NTFS partition at 2048) mounted from the
// Partitions dialog: Tab to the panel, each folder's lines against ntfsls,
// Enter into a folder and ".." back, its deleted view against fls and ils,
// Ctrl+U on a fragmented file against icat; with a folder's record zeroed,
// its lost-folder line at the top level and the files it lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/ntfsui/FilePanelScreen.h"
#include "tests/ntfsui/SampleDiskTmux.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using namespace panel_screen;
using tmuxsession::Tmux;

class FilePanelTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmuxsession::HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(std::filesystem::exists(tmuxsession::BuiltProgram("brindemar-ntfs")));
    char d[] = "/tmp/file-panel-tmux-XXXXXX";
    ASSERT_NE(::mkdtemp(d), nullptr);
    dir = d;
  }
  void TearDown() override { RunShell("rm -rf '" + dir + "'"); }

  // The program on the image, its NTFS partition mounted from the
  // Partitions dialog; the panel widened, and focused again with Tab after
  // a Tab to the object view.
  std::unique_ptr<Tmux> Mounted(const std::string& image) {
    auto tmux = std::make_unique<Tmux>(
        "panel", tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 TEMP=" + dir + " " +
                                   tmuxsession::BuiltProgram("brindemar-ntfs") + " " + image + ":ro"),
        132, 50);
    sample_tmux::MountNtfsRow(*tmux);
    // Tab to the object view, then on round to the panel.
    tmux->Keys("Tab");
    EXPECT_TRUE(tmux->WaitFor("<Enter> - enter/open", false)) << tmux->Screen();
    for (int i = 0; i < 4 && !tmux->WaitFor("<Enter> - enter/open", true, 500); ++i) tmux->Keys("Tab");
    EXPECT_TRUE(tmux->WaitFor("<Enter> - enter/open")) << tmux->Screen();
    for (int i = 0; i < 30; ++i) tmux->Keys("C-Right");
    EXPECT_TRUE(tmux->WaitFor("Mft number")) << tmux->Screen();
    return tmux;
  }
  // The panel once its title is `title` and its lines have settled.
  static Panel Shown(const Tmux& tmux, const std::string& title, size_t lines) {
    Panel p;
    tmuxsession::WaitUntil([&] {
      p = PanelOf(tmux.Screen(), false);
      return p.title == title && p.lines.size() == lines;
    });
    return p;
  }

  std::string dir;
};

TEST_F(FilePanelTmux, ANewUserWalksTheFoldersTheirDeletedFilesAndRecoversAFile) {
  const std::string image = test_support::KitImage("sample");
  ASSERT_FALSE(image.empty());
  const std::string volume = SampleVolume(image);
  const auto rootEntries = NtfslsLong(volume, "/");
  const auto docsEntries = NtfslsLong(volume, "/DOCS");
  auto tmux = Mounted(image);

  const Panel root = Shown(*tmux, "\\\\", 2 + rootEntries.size() + 1);
  ExpectListing(root, rootEntries, 2, true);
  // DOCS: the fifth line ("..", the deleted files, $Extend, ".", DOCS).
  tmux->Keys("Down Down Down Down Enter");
  const Panel docs = Shown(*tmux, "\\\\DOCS\\", 2 + docsEntries.size());
  ExpectListing(docs, docsEntries, 2, false);

  // Its deleted view: the files fls names deleted in DOCS whose entries ils
  // lists as unallocated.
  const std::string flsOut = RunShell("fls -d -o 2048 '" + image + "' 64");
  const std::string ilsOut = RunShell("ils -o 2048 '" + image + "'");
  std::vector<std::pair<std::string, int64_t>> deleted;
  std::istringstream lines(flsOut);
  for (std::string line; std::getline(lines, line);) {
    const size_t star = line.find("* "), tab = line.find('\t');
    if (star == std::string::npos || tab == std::string::npos) continue;
    const int64_t record = std::stoll(line.substr(star + 2));
    if (ilsOut.find("\n" + std::to_string(record) + "|f|") != std::string::npos)
      deleted.push_back({line.substr(tab + 1), record});
  }
  ASSERT_EQ(deleted.size(), 2u) << flsOut;
  tmux->Keys("Home Down Enter");
  const Panel gone = Shown(*tmux, "\\\\DOCS\\x", 1 + deleted.size());
  for (const auto& [name, record] : deleted) {
    const std::string line = LineOf(gone, record);
    ASSERT_FALSE(line.empty()) << name << "\n" << tmux->Screen();
    EXPECT_EQ(Trimmed(line.substr(0, 26)), name);
  }
  tmux->Keys("Home Enter");
  Shown(*tmux, "\\\\DOCS\\", 2 + docsEntries.size());
  tmux->Keys("Home Enter");
  EXPECT_EQ(Shown(*tmux, "\\\\", root.lines.size()).lines, root.lines);

  // Ctrl+U on "Fragmented file.bin" (MFT record 74): the proposal in TEMP
  // taken as it stands.
  int line = 0;
  for (size_t i = 0; i < root.lines.size(); ++i)
    if (root.lines[i].rfind("Fragmented file.bin", 0) == 0) line = int(i);
  ASSERT_GT(line, 0);
  tmux->Keys("Home");
  for (int i = 0; i < line; ++i) tmux->Keys("Down");
  EXPECT_TRUE(tmux->WaitFor("<Ctrl+U> - recovery file")) << tmux->Screen();
  tmux->Keys("C-u");
  EXPECT_TRUE(tmux->WaitFor("Recovery file")) << tmux->Screen();
  tmux->Keys("Enter");
  EXPECT_TRUE(tmux->WaitFor("recovered")) << tmux->Screen();
  EXPECT_EQ(RunShell("icat -o 2048 '" + image + "' 74 | cmp - '" + dir + "/Fragmented file.bin' && echo same"),
            "same\n");
  tmux->Keys("M-x");
  EXPECT_TRUE(tmux->WaitFor("EXIT=0")) << tmux->Screen();
  std::remove(volume.c_str());
}

TEST_F(FilePanelTmux, AFolderWhoseRecordIsZeroedIsALostFolderAtTheTopLevel) {
  const std::string kit = test_support::KitImage("sample");
  ASSERT_FALSE(kit.empty());
  const std::string volume = SampleVolume(kit);
  const auto docsEntries = NtfslsLong(volume, "/DOCS");
  std::remove(volume.c_str());
  // DOCS (record 64) zeroed where istat places it.
  const std::string image = dir + "/lost.img";
  const int64_t offset = RecordOffset(kit, 2048, 64);
  ASSERT_GT(offset, 0);
  RunShell("cp '" + kit + "' '" + image + "' && dd if=/dev/zero of='" + image + "' bs=1024 count=1 seek=" +
           std::to_string(offset / 1024) + " conv=notrunc status=none");
  auto tmux = Mounted(image);
  // ".." from the root leads to the top level.
  tmux->Keys("Home Enter");
  const Panel top = Shown(*tmux, "x", 2);
  EXPECT_EQ(top.lines, (std::vector<std::string>{"$$\\Root_folder\\", "$$\\Folder_64\\"})) << tmux->Screen();
  tmux->Keys("Down Enter");
  const Panel lost = Shown(*tmux, "\\?\\", 2 + docsEntries.size());
  ExpectListing(lost, docsEntries, 2, false);
  tmux->Keys("M-x");
  EXPECT_TRUE(tmux->WaitFor("EXIT=0")) << tmux->Screen();
}

// Keys are answered while a listing fills: on ntfs-mft100k (a bare volume,
// mounted from its boot sector) the root's index lists D001 ... D100 at
// once, and the pass over its 100,000 MFT records that follows takes a
// while; Enter on D001 during that pass enters D001 and lists its files.
TEST_F(FilePanelTmux, EnterWhileTheListingFillsEntersTheFolder) {
  const std::string image = test_support::KitImage("ntfs-mft100k");
  ASSERT_FALSE(image.empty());
  Tmux tmux("fill", tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " +
                                      tmuxsession::BuiltProgram("brindemar-ntfs") + " " + image + ":ro"),
            100, 30);
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("FSystem")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("FSystem", false)) << tmux.Screen();
  tmux.Keys("F7");
  ASSERT_TRUE(tmux.WaitFor(" NTFS boot record")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Mount NTFS disk")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("% mft processed", true, 60000)) << tmux.Screen();
  // D001: line 4 after "..", the deleted files, $Extend and ".".
  tmux.Keys("Down Down Down Down Enter");
  ASSERT_TRUE(tmuxsession::WaitUntil([&] { return PanelOf(tmux.Screen(), false).title == "\\\\D001\\"; }))
      << tmux.Screen();
  EXPECT_TRUE(tmux.WaitFor("f000001.txt")) << tmux.Screen();
  tmux.Keys("M-x");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

}  // namespace
