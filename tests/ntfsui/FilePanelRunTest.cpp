// The file panel as a user meets it, in the real program run headless on a
// script: a volume mounted from its partition (the sample disk) or from its
// boot sector (kit volumes), its folders listed with names, sizes, dates
// and MFT numbers as ntfsls lists them, Enter into folders and back, the
// deleted view against fls and ils, the top level and a lost folder, the
// path near its 259-character limit, Ctrl+Enter, and Ctrl+U against icat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ntfsui/FilePanelRig.h"
#include "tests/ntfsui/FilePanelScreen.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using namespace panel_screen;

// The screens a script dumped, in order.
std::vector<std::string> RunScript(const std::string& image, const std::string& keys, const std::string& env = "") {
  const std::string base = "/tmp/file-panel-run-" + std::to_string(::getpid());
  std::ofstream(base + ".script") << keys;
  test_support::CommandOutput(env + " HOST_SCREEN=132x50 HOST_SCRIPT=" + base + ".script HOST_DUMP=" + base +
                              ".dump ASAN_OPTIONS=detect_leaks=0 timeout 300 '" +
                              tmuxsession::BuiltProgram("brindemar-ntfs") + "' '" + image + ":ro' >/dev/null 2>&1");
  std::ifstream in(base + ".dump");
  std::stringstream all;
  all << in.rdbuf();
  std::remove((base + ".script").c_str());
  std::remove((base + ".dump").c_str());
  std::vector<std::string> screens;
  const std::string text = all.str();
  for (std::size_t at = text.find("screen 132x50"); at != std::string::npos;) {
    const std::size_t next = text.find("screen 132x50", at + 1);
    screens.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return screens;
}

// Mounting the sample disk's NTFS partition (Partitions dialog, its row,
// Mount, OK), then the panel widened past its MFT number column.
std::string MountSample() {
  std::string s = "key Enter\nidle 5\nkey Down\nkey Down\nkey Alt+M\nidle 5\nkey Enter\nidle 200\n";
  for (int i = 0; i < 30; ++i) s += "key Ctrl+Right\n";
  return s + "idle 20\n";
}
// A bare kit volume mounted from its boot sector.
std::string MountBare() {
  std::string s = "key Enter\nidle 5\nkey Esc\nidle 5\nkey F7\nidle 5\nkey Enter\nidle 5\nkey Enter\nidle 200\n";
  for (int i = 0; i < 30; ++i) s += "key Ctrl+Right\n";
  return s + "idle 20\n";
}
std::string Keys(const std::string& key, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "key " + key + "\n";
  return s;
}

TEST(FilePanelRun, FoldersListAsNtfslsAndEnterWalksIntoThemAndBack) {
  const std::string image = test_support::KitImage("sample");
  ASSERT_FALSE(image.empty());
  const std::string volume = SampleVolume(image);
  // The root; DOCS (line 4: "..", the deleted files, $Extend, ".", DOCS);
  // Reports in it; ".." twice back to the root; ".." once more to the top
  // level; the root folder again.
  const auto screens = RunScript(image, MountSample() + "dump\n" + Keys("Down", 4) + "key Enter\nidle 50\ndump\n" +
                                            Keys("Down", 2) + "key Enter\nidle 50\ndump\n" +
                                            "key Home\nkey Enter\nidle 50\ndump\nkey Home\nkey Enter\nidle 50\ndump\n" +
                                            "key Home\nkey Enter\nidle 200\ndump\nkey Home\nkey Enter\nidle 50\ndump\n");
  ASSERT_EQ(screens.size(), 8u);  // and the one at the script's end
  const Panel root = PanelOf(screens[0]);
  EXPECT_EQ(root.title, "\\\\");
  ASSERT_GE(root.lines.size(), 2u);
  EXPECT_EQ(root.lines[0], "..");
  EXPECT_EQ(root.lines[1], "$$\\Deleted_or_lost_files\\");
  ExpectListing(root, NtfslsLong(volume, "/"), 2, true);
  EXPECT_NE(screens[0].find("\n21 items"), std::string::npos);

  const Panel docs = PanelOf(screens[1]);
  EXPECT_EQ(docs.title, "\\\\DOCS\\");
  ExpectListing(docs, NtfslsLong(volume, "/DOCS"), 2, false);
  const Panel reports = PanelOf(screens[2]);
  EXPECT_EQ(reports.title, "\\\\DOCS\\Reports\\");
  ExpectListing(reports, NtfslsLong(volume, "/DOCS/Reports"), 2, false);
  EXPECT_EQ(PanelOf(screens[3]).title, "\\\\DOCS\\");
  EXPECT_EQ(PanelOf(screens[4]).title, "\\\\");
  EXPECT_EQ(PanelOf(screens[4]).lines, root.lines);
  const Panel top = PanelOf(screens[5]);
  EXPECT_EQ(top.title, "x");  // the top level is listed as a deleted view
  EXPECT_EQ(top.lines, std::vector<std::string>{"$$\\Root_folder\\"});
  EXPECT_EQ(PanelOf(screens[6]).lines, root.lines);
  std::remove(volume.c_str());
}

// The deleted view of a folder lists the files fls names deleted in it
// whose MFT entries ils lists as unallocated; its title ends in "x"; ".."
// returns to the normal view of the folder.
TEST(FilePanelRun, TheDeletedViewListsWhatFlsAndIlsCallDeleted) {
  const std::string image = test_support::KitImage("ntfs-deleted");
  ASSERT_FALSE(image.empty());
  const int32_t docs = panel_test::Ntfsls(image, "/").at("DOCS");
  const auto unallocated = panel_test::UnallocatedRecords(image);
  std::map<std::string, int32_t> deleted;
  for (const auto& [name, record] : panel_test::FlsDeleted(image, docs))
    if (unallocated.count(record)) deleted[name] = record;
  ASSERT_EQ(deleted.size(), 4u);
  // DOCS is line 5 ("..", the deleted files, $Extend, ".", the long name, DOCS).
  const auto screens = RunScript(image, MountBare() + Keys("Down", 5) + "key Enter\nidle 50\n" +
                                            "key Down\nkey Enter\nidle 100\ndump\nkey Home\nkey Enter\nidle 50\ndump\n");
  ASSERT_EQ(screens.size(), 3u);  // and the one at the script's end
  const Panel view = PanelOf(screens[0]);
  EXPECT_EQ(view.title, "\\\\DOCS\\x");
  ASSERT_EQ(view.lines.size(), 1 + deleted.size());
  EXPECT_EQ(view.lines[0], "..");
  for (const auto& [name, record] : deleted) {
    const std::string line = LineOf(view, record);
    ASSERT_FALSE(line.empty()) << name;
    EXPECT_EQ(Trimmed(line.substr(0, 26)), name);
  }
  const Panel normal = PanelOf(screens[1]);
  EXPECT_EQ(normal.title, "\\\\DOCS\\");
  EXPECT_EQ(normal.lines.size(), 2u + 2u);  // keep1.txt, keep2.txt
}

// With a folder's FILE record zeroed, the top level shows it as a lost
// folder, and Enter on that line lists its files.
TEST(FilePanelRun, AFolderWithoutItsRecordIsALostFolderThatListsItsFiles) {
  const std::string kit = test_support::KitImage("ntfs-deleted");
  ASSERT_FALSE(kit.empty());
  const int32_t work = panel_test::Ntfsls(kit, "/").at("Work");
  const auto files = panel_test::Ntfsls(kit, "/Work");
  const int64_t offset = RecordOffset(kit, 0, work);
  ASSERT_GT(offset, 0);
  const std::string image = kit.substr(0, kit.size() - 4) + "-lost-folder.img";
  RunShell("cp '" + kit + "' '" + image + "' && dd if=/dev/zero of='" + image + "' bs=1024 count=1 seek=" +
           std::to_string(offset / 1024) + " conv=notrunc status=none");
  const auto screens = RunScript(image, MountBare() + "key Home\nkey Enter\nidle 300\ndump\nkey Down\nkey Enter\n"
                                                      "idle 100\ndump\n");
  ASSERT_EQ(screens.size(), 3u);  // and the one at the script's end
  const Panel top = PanelOf(screens[0]);
  EXPECT_EQ(top.lines, (std::vector<std::string>{"$$\\Root_folder\\", "$$\\Folder_" + std::to_string(work) + "\\"}));
  const Panel lost = PanelOf(screens[1]);
  EXPECT_EQ(lost.title, "\\?\\");
  ASSERT_EQ(lost.lines.size(), 2 + files.size());
  for (const auto& [name, record] : files) {
    const std::string line = LineOf(lost, record);
    ASSERT_FALSE(line.empty()) << name;
    EXPECT_EQ(Trimmed(line.substr(0, 26)), name);
  }
  std::remove(image.c_str());
}

// The path near its limit: a 253-character name takes the path to 256
// characters, "b" to 258, so that C only adds a "\" and D nothing; ".."
// takes back exactly what each step added.
TEST(FilePanelRun, APathNearItsLimitGrowsAndShrinksByWhatWasAppended) {
  const std::string image = test_support::KitImage("ntfs-deleted");
  ASSERT_FALSE(image.empty());
  const std::string a(253, 'a');
  // The long name is line 4; b, C and D are each line 2 of their parent.
  std::string keys = MountBare() + Keys("Down", 4) + "key Enter\nidle 50\ndump\n";
  for (int i = 0; i < 3; ++i) keys += "key Home\nkey Down\nkey Down\nkey Enter\nidle 50\ndump\n";
  for (int i = 0; i < 4; ++i) keys += "key Home\nkey Enter\nidle 50\ndump\n";
  const auto screens = RunScript(image, keys);
  ASSERT_EQ(screens.size(), 9u);  // and the one at the script's end
  // The title row shows a path's last characters behind "..." when it is
  // longer than the row: the panel's last 60 or so.
  auto tail = [&](size_t i) { return PanelOf(screens[i]).title; };
  const std::string path1 = "\\\\" + a + "\\";
  const std::string path2 = path1 + "b\\";
  const std::string path3 = path2 + "\\";
  auto ends = [](const std::string& title, const std::string& path) {
    if (title.size() < 4 || title.compare(0, 3, "...") != 0) return false;
    const std::string shown = title.substr(3);
    return path.size() >= shown.size() && path.compare(path.size() - shown.size(), shown.size(), shown) == 0;
  };
  EXPECT_TRUE(ends(tail(0), path1)) << tail(0);
  EXPECT_TRUE(ends(tail(1), path2)) << tail(1);
  EXPECT_TRUE(ends(tail(2), path3)) << tail(2);
  EXPECT_TRUE(ends(tail(3), path3)) << tail(3);  // D: nothing appended
  EXPECT_EQ(PanelOf(screens[3]).lines.size(), 3u);  // "..", the deleted files, e.txt
  EXPECT_TRUE(ends(tail(4), path3)) << tail(4);
  EXPECT_TRUE(ends(tail(5), path2)) << tail(5);
  EXPECT_TRUE(ends(tail(6), path1)) << tail(6);
  EXPECT_EQ(tail(7), "\\\\");
}

// Ctrl+U on a file line recovers it under its name (equal to icat); a
// folder line offers no recovery. Ctrl+J (Ctrl+Enter) on ".." shows the
// folder's index in the object view.
TEST(FilePanelRun, CtrlURecoversAFileLineAndCtrlEnterShowsTheFolder) {
  const std::string image = test_support::KitImage("sample");
  ASSERT_FALSE(image.empty());
  char dir[] = "/tmp/file-panel-temp-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  // "Fragmented file.bin" (record 74) is line 20 of the root; DOCS line 4.
  const auto screens = RunScript(image, MountSample() + Keys("Down", 20) + "idle 5\ndump\nkey Ctrl+U\nidle 5\ndump\n" +
                                            "key Enter\nidle 200\nkey Home\n" + Keys("Down", 4) +
                                            "idle 5\ndump\nkey Enter\nidle 50\nkey Home\nkey Ctrl+J\nidle 50\ndump\n",
                                 std::string("TEMP=") + dir);
  ASSERT_EQ(screens.size(), 5u);  // and the one at the script's end
  EXPECT_NE(screens[0].find("<Ctrl+U> - recovery file"), std::string::npos) << screens[0];
  EXPECT_NE(screens[1].find("Recovery file"), std::string::npos) << screens[1];
  const auto box = Rows(screens[1]);
  // The proposal on the input line under "Save as file:".
  const auto label = std::find_if(box.begin(), box.end(),
                                  [](const std::string& row) { return row.find("Save as file:") != std::string::npos; });
  ASSERT_TRUE(label != box.end() && label + 1 != box.end()) << screens[1];
  EXPECT_NE((label + 1)->find("Fragmented file.bin"), std::string::npos) << screens[1];
  EXPECT_EQ(RunShell("icat -o 2048 '" + image + "' 74 | cmp - '" + dir + "/Fragmented file.bin' && echo same"), "same\n");
  EXPECT_EQ(screens[2].find("<Ctrl+U> - recovery file"), std::string::npos) << screens[2];
  // DOCS's index in the view: its entry Reports beside the panel's lines.
  const auto rows = Rows(screens[3]);
  EXPECT_NE(rows[1].find("NTFS directory"), std::string::npos) << screens[3];
  EXPECT_NE(screens[3].find("Reports"), std::string::npos);
  RunShell(std::string("rm -rf '") + dir + "'");
}

// Unmounting the volume while its panel is open, from inside a command (the
// detection's question answered yes, the detection then cancelled): the
// panel is freed once the command's routing ends, after its document and
// volume; the program goes on, and the partition mounts again with its
// panel listing the root.
TEST(FilePanelRun, AVolumeUnmountedWithItsPanelOpenMountsAgain) {
  const std::string image = test_support::KitImage("sample");
  ASSERT_FALSE(image.empty());
  const auto screens = RunScript(
      image, MountSample() + "dump\nkey F10\nkey Enter\nkey n\nidle 5\ndump\nkey Enter\nidle 5\nkey Esc\nidle 20\n" +
                 "dump\nkey Ctrl+P\nidle 5\nkey Home\nkey Down\nkey Down\nkey Alt+M\nidle 5\nkey Enter\nidle 200\n" +
                 Keys("Ctrl+Right", 30) + "idle 20\ndump\n");
  ASSERT_EQ(screens.size(), 5u);  // and the one at the script's end
  const Panel before = PanelOf(screens[0]);
  ASSERT_GE(before.lines.size(), 2u);
  EXPECT_EQ(before.lines[1], "$$\\Deleted_or_lost_files\\");
  EXPECT_NE(screens[1].find("Current logical volume will be unmounted."), std::string::npos) << screens[1];
  EXPECT_EQ(screens[2].find("$$\\Deleted_or_lost_files\\"), std::string::npos) << screens[2];
  const Panel again = PanelOf(screens[3]);
  EXPECT_EQ(again.title, "\\\\");
  EXPECT_EQ(again.lines, before.lines);
}

// Ctrl+F1 closes the panel and takes its item count off the progress row;
// Ctrl+F1 again opens it on the same folder, counted afresh.
TEST(FilePanelRun, ClosingThePanelClearsItsCount) {
  const std::string image = test_support::KitImage("sample");
  ASSERT_FALSE(image.empty());
  const auto screens =
      RunScript(image, MountSample() + "dump\nkey Ctrl+F1\nidle 5\ndump\nkey Ctrl+F1\nidle 50\ndump\n");
  ASSERT_EQ(screens.size(), 4u);  // and the one at the script's end
  for (int i : {0, 2}) EXPECT_NE(screens[size_t(i)].find("\n21 items"), std::string::npos) << screens[size_t(i)];
  EXPECT_EQ(screens[1].find(" items"), std::string::npos) << screens[1];
  EXPECT_EQ(screens[1].find("Deleted_or_lost_files"), std::string::npos) << screens[1];
}

}  // namespace
