// The NT tools in the real program run headless on a script, on a copy of
// the sample disk (an MBR, its NTFS partition at 2048) mounted from the
// Partitions dialog with the file panel on the root: Esc or Cancel at each
// command's last question, the refusals of Del and a name box's bad names
// leave every byte of the disk as it was; Del reaches a field editor
// wherever no file can be removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ntfsui/FilePanelScreen.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using panel_screen::PanelOf;
using panel_screen::Rows;

class NtToolsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char d[] = "/tmp/nt-tools-run-XXXXXX";
    ASSERT_NE(::mkdtemp(d), nullptr);
    dir = d;
    const std::string sample = test_support::KitImage("sample");
    ASSERT_FALSE(sample.empty());
    image = dir + "/disk.img";
    pristine = dir + "/pristine.img";
    test_support::CommandOutput("cp '" + sample + "' '" + image + "' && cp '" + sample + "' '" + pristine + "'");
  }
  void TearDown() override { test_support::CommandOutput("rm -rf '" + dir + "'"); }

  // The screens the script dumped, in order, of a run on the writable copy.
  std::vector<std::string> Run(const std::string& keys) const {
    std::ofstream(dir + "/script") << keys;
    test_support::CommandOutput("HOST_SCREEN=132x50 HOST_SCRIPT='" + dir + "/script' HOST_DUMP='" + dir +
                                "/dump' ASAN_OPTIONS=detect_leaks=0 timeout 300 '" +
                                tmuxsession::BuiltProgram("brindemar-ntfs") + "' '" + image + "' >/dev/null 2>&1");
    std::ifstream in(dir + "/dump");
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> screens;
    const std::string text = all.str();
    for (std::size_t at = text.find("screen 132x50"); at != std::string::npos;) {
      const std::size_t next = text.find("screen 132x50", at + 1);
      screens.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
    return screens;
  }
  bool Unchanged() const {
    return test_support::CommandOutput("cmp '" + pristine + "' '" + image + "' >/dev/null 2>&1 && echo same") ==
           "same\n";
  }
  // Each "|"-separated line of `box` is on the screen.
  static void ExpectShown(const std::string& screen, const std::string& box, std::size_t step) {
    for (std::size_t at = 0; at <= box.size();) {
      const std::size_t bar = std::min(box.find('|', at), box.size());
      const std::string line = box.substr(at, bar - at);
      EXPECT_NE(screen.find(line), std::string::npos) << "step " << step << ": " << line << "\n" << screen;
      at = bar + 1;
    }
  }

  std::string dir, image, pristine;
};

// The Partitions dialog, the NTFS row, Mount and the form's OK; the panel
// widened past its MFT number column.
std::string Mount() {
  std::string s = "key Enter\nidle 5\nkey Down\nkey Down\nkey Alt+M\nidle 5\nkey Enter\nidle 200\n";
  for (int i = 0; i < 30; ++i) s += "key Ctrl+Right\n";
  return s + "idle 20\n";
}
// The NTTools menu's item `n` (0: Create NT file, 1: Create NT folder,
// 2: Remove NT file, 3: Repair NT folder).
std::string Tool(int n) {
  std::string s = "key Alt+N\nidle 2\n";
  for (int i = 0; i < n; ++i) s += "key Down\n";
  return s + "key Enter\nidle 5\n";
}
std::string Clear() {
  std::string s = "key End\n";
  for (int i = 0; i < 40; ++i) s += "key Backspace\n";
  return s;
}
// "&Cancel": Tab moves the focus to it from a form's line and from "&OK".
std::string Cancel() { return "key Tab\nidle 2\nkey Enter\nidle 5\n"; }
// The focus on line `n` of the panel.
std::string Line(int n) {
  std::string s = "key Home\n";
  for (int i = 0; i < n; ++i) s += "key Down\n";
  return s + "idle 2\n";
}

TEST_F(NtToolsRun, EscOrCancelAtEachLastQuestionAndEveryRefusalLeaveTheDiskAsItWas) {
  const std::string source = dir + "/source.bin";
  std::ofstream(source, std::ios::binary) << std::string(3000, 'x');
  // The root's lines: "..", the deleted files, $Extend, ".", DOCS, Empty,
  // Photos 2024, then the files, tiny.txt last.
  const std::string keys =
      Mount() +
      // Create NT file: the source box, the name box by Esc and by Cancel
      // (Tab and Enter, or Alt+C from the line),
      // an existing name declined twice, then the bad names.
      Tool(0) + "dump\nkey Esc\nidle 5\n" +
      Tool(0) + "type \"" + source + "\"\nkey Enter\nidle 5\ndump\nkey Esc\nidle 5\n" +
      Tool(0) + "key Enter\nidle 5\n" + Cancel() +
      Tool(0) + "key Enter\nidle 5\ntype \"x\"\nkey Alt+C\nidle 5\n" +
      Tool(0) + "key Enter\nidle 5\n" + Clear() + "type \"tiny.txt\"\nkey Enter\nidle 5\ndump\nkey Alt+N\nidle 5\n" +
      "dump\nkey Alt+N\nidle 5\n" +
      Tool(0) + "key Enter\nidle 5\n" + Clear() + "key Enter\nidle 5\ndump\nkey Enter\nidle 5\n" +
      Tool(0) + "key Enter\nidle 5\n" + Clear() + "type \"..\"\nkey Enter\nidle 5\ndump\nkey Enter\nidle 5\n" +
      Tool(0) + "key Enter\nidle 5\n" + Clear() + "type \"a:b\"\nkey Enter\nidle 5\ndump\nkey Enter\nidle 5\n" +
      Tool(0) + "key Enter\nidle 5\n" + Clear() + "type \"name.\"\nkey Enter\nidle 5\ndump\nkey Enter\nidle 5\n" +
      // Create NT folder: Esc, Cancel, and a name that is there.
      Tool(1) + "dump\nkey Esc\nidle 5\n" + Tool(1) + "type \"New\"\n" + Cancel() +
      Tool(1) + "type \"New\"\nkey Alt+C\nidle 5\n" +
      Tool(1) + "type \"docs\"\nkey Enter\nidle 5\ndump\nkey Enter\nidle 5\n" +
      // Repair NT folder: Esc and Cancel.
      Tool(3) + "dump\nkey Esc\nidle 5\n" + Tool(3) + Cancel() +
      // Del: on tiny.txt by Esc and by Cancel; on $Extend and "."; on DOCS,
      // which holds files.
      "key End\nidle 2\nkey Del\nidle 5\ndump\nkey Esc\nidle 5\nkey Del\nidle 5\n" + Cancel() +
      Line(2) + "key Del\nidle 5\ndump\nkey Enter\nidle 5\n" + Line(3) + "key Del\nidle 5\ndump\nkey Enter\nidle 5\n" +
      Line(4) + "key Del\nidle 5\ndump\nkey Enter\nidle 5\ndump\nkey Enter\nidle 20\ndump\n";
  const auto screens = Run(keys);
  ASSERT_EQ(screens.size(), 18u);  // and the one at the script's end
  const std::vector<std::string> expected = {
      "Create NT file|Read data from file:",
      "Create NT file|Enter file name to create in folder|\"\\\\\"|source.bin|Read the documentation before!",
      "File exists already.|Do you want to overwrite it?",
      "Append new data to file?",
      "No name was given.",
      "\".\" and \"..\" cannot be created:|they name the folder and its parent.",
      "A name cannot hold \"\\\", \"/\" or \":\".",
      "A name cannot end in \".\" or a blank.",
      "Create NT folder|Enter directory name to create in folder|\"\\\\\"|Read the documentation before!",
      "Name exists.",
      "Repair folder|\"\\\\\"?|Read the documentation before!",
      "Delete \"tiny.txt\"?|Read the program documentation before!",
      "Cannot delete system file.",
      "Cannot delete system file.",
      "Delete \"DOCS\"?|Read the program documentation before!",
      "Could not remove.|Folder is not empty.",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) ExpectShown(screens[i], expected[i], i);
  // The panel is back on the root with every line.
  EXPECT_EQ(PanelOf(screens[16]).title, "\\\\");
  EXPECT_TRUE(Unchanged()) << test_support::CommandOutput("cmp -l '" + pristine + "' '" + image + "' | head");
}

// With the volume mounted, Del is the panel's only while the panel has the
// focus: in the volume's boot sector (Alt+B) in edit mode it deletes the
// character under the cursor, the first of "512" bytes per sector.
TEST_F(NtToolsRun, DelEditsAFieldWhereNoFileCanBeRemoved) {
  const auto screens =
      Run(Mount() + "key Alt+B\nidle 5\nkey Ctrl+E\nkey Down\nidle 2\nkey Del\nidle 5\ndump\nkey Alt+X\n");
  ASSERT_GE(screens.size(), 1u);
  EXPECT_NE(screens[0].find(" NTFS boot record"), std::string::npos) << screens[0];
  EXPECT_NE(screens[0].find(" Bytes per Sector        12 "), std::string::npos) << screens[0];
  EXPECT_EQ(screens[0].find("Delete \""), std::string::npos) << screens[0];
  EXPECT_TRUE(Unchanged());
}

}  // namespace
