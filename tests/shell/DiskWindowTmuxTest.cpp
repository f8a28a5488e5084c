// The real program in tmux: the drive dialog at start, the disk window it
// opens, the dialog again on Alt+D, and a refused geometry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "shell/ShellEdition.h"
#include "tests/host/DiskImages.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
using tmuxsession::HaveTmux;
using tmuxsession::Tmux;

std::string Binary() { return tmuxsession::BuiltProgram("brindemar-ntfs"); }

std::string Line(const std::string& screen, int y) {
  std::istringstream in(screen);
  std::string line;
  for (int i = 0; i <= y && std::getline(in, line); ++i) {
  }
  return line;
}

class DiskWindowTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(fs::exists(Binary()));
    ASSERT_FALSE(disk.empty());
    ASSERT_FALSE(floppy.empty());
  }
  // The program ends with its window in place, which a leak check at the
  // process's end would report.
  std::string Command() const {
    return tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + Binary() + " " + disk + ":ro --floppy " + floppy +
                             ":ro");
  }
  const std::string disk = disk_images::Make("partitioned.img", "partitioned.sh");
  const std::string floppy = disk_images::Make("floppy.img", "floppy.sh");
};

TEST_F(DiskWindowTmux, TheDialogListsTheDrivesAndOpensTheWindowAgainAndAgain) {
  Tmux tmux("diskwindow", Command(), 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  std::string screen = tmux.Screen();
  const size_t floppyRow = screen.find("Floppy disk 0x00"), diskRow = screen.find("Hard disk   0x80");
  ASSERT_NE(floppyRow, std::string::npos) << screen;
  ASSERT_NE(diskRow, std::string::npos) << screen;
  EXPECT_LT(floppyRow, diskRow) << "floppies first";
  if (!CurrentShellEdition().BuilderFor(ViewKind::Hex))
    GTEST_SKIP() << "the hex/text view is not in the program yet: no window can be opened";

  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("v01.35(ntfs)")) << tmux.Screen();
  screen = tmux.Screen();
  EXPECT_EQ(Line(screen, 0).rfind(" Open  View  Edit  Goto  Link  View as  Tools  NTTools  Help", 0), 0u) << screen;
  // The memory figure ends the last row.
  const std::string last = Line(screen, 24);
  ASSERT_GE(last.size(), 80u) << screen;
  EXPECT_NE(last.find_last_of("0123456789"), std::string::npos) << last;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(last[79]))) << last;
  // The bottom view shows sector 0 of the disk, at the partition table
  // view's cursor (the first entry, at 1BEh).
  EXPECT_NE(Line(screen, 23).find("01B0:"), std::string::npos) << screen;
  // Partitions are loaded for a hard disk, and the Partitions dialog opens.
  ASSERT_TRUE(tmux.WaitFor("FSystem")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("FSystem", false)) << tmux.Screen();

  tmux.Keys("M-d");
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Select drive", false)) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("v01.35(ntfs)"), std::string::npos) << "the window stays";
  tmux.Keys("M-x");
  ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("EXIT=0"), std::string::npos) << tmux.Screen();
}

TEST_F(DiskWindowTmux, ARefusedGeometryShowsBothMessagesAndTheDialogComesBackWithTheSameValues) {
  Tmux tmux("geometry", Command(), 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("M-d");
  ASSERT_TRUE(tmux.WaitFor("use geometry:")) << tmux.Screen();
  // The editable cylinder count of the hard disk.
  tmux.Click(47, 16);
  tmux.Keys("End BSpace BSpace BSpace BSpace BSpace 2 0 0 0 Enter");
  ASSERT_TRUE(tmux.WaitFor("Invalid drive parameters")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(Line(screen, 24).find("(Size in sec) can't be less than (Cyls number)*(Headers num)*(Sectors"), std::string::npos)
      << screen;
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Invalid drive parameters", false)) << tmux.Screen();
  screen = tmux.Screen();
  EXPECT_NE(screen.find("Select drive"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Cyls number: 130        2000\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Headers num: 16         16\n"), std::string::npos) << screen;
  // Cancelling the first dialog ends the program; no window was opened.
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("EXIT=0"), std::string::npos) << tmux.Screen();
}

}  // namespace
