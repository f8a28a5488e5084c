// The main program's frame: headless scripted runs in-process, and the real
// binary in tmux.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/Events.h"
#include "core/Keyboard.h"
#include "core/Screen.h"
#include "host/Keyboard.h"
#include "host/Machine.h"
#include "host/Script.h"
#include "host/ScreenDump.h"
#include "host/Session.h"
#include "host/Terminal.h"
#include "host/Video.h"
#include "shell/DiskWindow.h"
#include "shell/MainProgram.h"
#include "tests/host/DiskImages.h"
#include "tests/shell/DiskWindowRig.h"
#include "ui/ScreenView.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
using tmuxsession::HaveTmux;
using tmuxsession::Tmux;
using tmuxsession::WaitUntil;

// Runs the program headless on `script` with the drives attached and the
// test views; the dumps it asked for are kept. The window the program ends
// with is disposed of afterwards.
std::string RunHeadless(const std::string& scriptText) {
  static host::Script script;
  static std::string dumps;
  dumps.clear();
  std::string error;
  EXPECT_TRUE(script.Load(scriptText, error)) << error;
  script.dumpSink = [](const std::string& d) { dumps += d; };
  host::StartHeadlessSession(script);
  ResetKeyboardDriver();
  MainProgram();
  return dumps;
}

// A hard disk's window opens with the Partitions dialog (its partitions are
// loaded at once), which shows the root row in the window: one view more,
// and one question to the view. The scripts close the dialog with Esc.
class MainProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_rig::Factory() = window_rig::FactoryState{};
    SetShellEdition(&window_rig::Edition());
    Attach(0x00, floppy);
    Attach(0x80, disk);
  }
  void TearDown() override {
    DestroyView(ActiveDiskWindow);
    ActiveDiskWindow = nullptr;
    SetShellEdition(nullptr);
    host::DetachAllDisks();
  }
  static void Attach(uint8_t drive, const std::string& path) {
    host::DriveOptions o;
    std::string error;
    ASSERT_TRUE(host::ParseDriveOptions("ro", o, error)) << error;
    ASSERT_TRUE(host::AttachDisk(drive, path, o, error)) << error;
  }
  const std::string floppy = disk_images::Stamped(2880);
  const std::string disk = disk_images::Stamped(20000);
};

TEST_F(MainProgramTest, TheDriveDialogOpensTheWindowAndAltXEndsTheLoopAndRestoresTheMachine) {
  host::SetVector(0x09, nullptr);
  host::SetVector(0x1C, nullptr);
  host::BdaByte(host::bda::KeyboardFlags) = SsNumLock;
  std::string dump = RunHeadless(
      "idle 3\nexpect row 7 \"Select drive\"\nkey Enter\nidle 3\nkey Esc\nidle 3\n"
      "expect row 0 \"v01.35(ntfs)\"\nkey Alt+X\n");
  ASSERT_NE(ActiveDiskWindow, nullptr) << "the program ends with its window in place";
  EXPECT_EQ(ActiveDiskWindow->Disk->BiosDrive, 0x80) << "the dialog starts on the hard disk";
  EXPECT_EQ(IdleProc, nullptr);
  EXPECT_FALSE(EventsInstalled);
  EXPECT_EQ(host::GetVector(0x09), nullptr);
  EXPECT_EQ(host::GetVector(0x1C), nullptr);
  EXPECT_EQ(host::VideoCursorShape(), SavedCursorShape);
  // The lock state as found; Alt of Alt+X released.
  EXPECT_EQ(host::BdaByte(host::bda::KeyboardFlags), SsNumLock);
}

TEST_F(MainProgramTest, CancellingTheFirstDialogEndsTheProgramWithoutAWindow) {
  RunHeadless("idle 3\nexpect row 7 \"Select drive\"\nkey Esc\n");
  EXPECT_EQ(ActiveDiskWindow, nullptr);
  EXPECT_EQ(window_rig::Factory().built, 0);
  for (int y = 0; y < 25; ++y) EXPECT_EQ(host::DumpRow(y).find("v01.35"), std::string::npos) << y;
  EXPECT_EQ(IdleProc, nullptr);
}

TEST_F(MainProgramTest, AltDBringsTheDialogBackAndCancellingItKeepsTheWindow) {
  RunHeadless(
      "key Enter\nidle 3\nkey Esc\nidle 3\nkey Alt+D\nidle 3\nexpect row 7 \"Select drive\"\n"
      "key Esc\nidle 3\nexpect row 0 \"v01.35(ntfs)\"\nkey Alt+X\n");
  ASSERT_NE(ActiveDiskWindow, nullptr);
  EXPECT_EQ(window_rig::Factory().built, 3) << "no second window";
}

TEST_F(MainProgramTest, AnotherDriveReplacesTheWindowUnlessTheOldOneRefusesToClose) {
  // Down to the floppy, which the list shows first. The first refusal goes
  // to the rebuild that the Partitions dialog asks for at the start.
  window_rig::Factory().refuseCloses = 2;
  RunHeadless(
      "key Enter\nidle 3\nkey Esc\nidle 3\nkey Alt+D\nidle 3\nkey Up\nkey Enter\nidle 3\n"
      "expect row 0 \"v01.35(ntfs)\"\nkey Alt+X\n");
  ASSERT_NE(ActiveDiskWindow, nullptr);
  EXPECT_EQ(window_rig::Factory().refuseCloses, 0);
  EXPECT_EQ(window_rig::Factory().built, 2) << "the old window stays";
  EXPECT_EQ(ActiveDiskWindow->Disk->BiosDrive, 0x80);
  DestroyView(ActiveDiskWindow);
  ActiveDiskWindow = nullptr;

  RunHeadless("key Enter\nidle 3\nkey Esc\nidle 3\nkey Alt+D\nidle 3\nkey Up\nkey Enter\nidle 3\nkey Alt+X\n");
  ASSERT_NE(ActiveDiskWindow, nullptr);
  EXPECT_EQ(ActiveDiskWindow->Disk->BiosDrive, 0x00);
  EXPECT_EQ(window_rig::Factory().built, 7);
  EXPECT_EQ(TheScreenView->ChildCount(), 1) << "the old window is gone";
}

// The classic interface refused for a disk beyond its reach, then the
// extended one accepted: the refusal is not left on the new window's hint
// row.
TEST_F(MainProgramTest, AnErrorOfTheDriveDialogIsNotLeftOnTheNewWindow) {
  const std::string big = disk_images::Dir() + "/beyond-chs-" + std::to_string(getpid()) + ".img";
  disk_images::Scoped cleanup(big);
  { std::ofstream(big, std::ios::binary).seekp((int64_t(17) << 30) - 1) << '\0'; }
  Attach(0x81, big);
  const std::string dump = RunHeadless(
      "key Enter\nidle 3\nkey Esc\nidle 3\nkey Alt+D\nidle 3\nkey Down\nkey Alt+B\nkey Enter\nidle 3\n"
      "expect row 24 \"with Int13 can not access\"\nkey Enter\nidle 3\nkey Alt+X\nkey Enter\nidle 3\n"
      "key Esc\nidle 3\ndump\nkey Alt+X\n");
  ASSERT_NE(ActiveDiskWindow, nullptr);
  EXPECT_EQ(ActiveDiskWindow->Disk->BiosDrive, 0x81);
  EXPECT_EQ(dump.find("Int13"), std::string::npos) << dump;
  EXPECT_NE(dump.find("v01.35(ntfs)"), std::string::npos) << dump;
}

TEST_F(MainProgramTest, ARefusedQuitKeepsTheProgramRunning) {
  window_rig::Factory().refuseQuits = 1;
  RunHeadless(
      "key Enter\nidle 3\nkey Esc\nidle 3\nkey Alt+X\nidle 3\nexpect row 0 \"v01.35(ntfs)\"\n"
      "key Alt+X\n");
  EXPECT_EQ(window_rig::Factory().refuseQuits, 0);
  ASSERT_NE(ActiveDiskWindow, nullptr);
}

// A failed run ends the process with the disk window in place, as the
// program always ends: what it holds is not a leak.
void RunToTheEnd(const std::string& script) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  RunHeadless(script);
}

TEST_F(MainProgramTest, AScriptThatRunsOutFailsTheRun) {
  EXPECT_EXIT(RunToTheEnd("key Enter\ntype \"x\"\n"), ::testing::ExitedWithCode(host::ScriptRanOutStatus),
              "ran out while the program waits");
  EXPECT_EXIT(RunToTheEnd("key Enter\nexpect row 24 \"no such text\"\nkey Esc\n"),
              ::testing::ExitedWithCode(host::ScriptFailedStatus), "no such text");
}

TEST(MainProgramHelp, HelpListsTheKeySubstitutes) {
  const char* binDir = std::getenv("BRINDEMAR_BINARY_DIR");
  fs::path bin = fs::path(binDir ? binDir : BRINDEMAR_BINARY_DIR) / "brindemar-ntfs";
  std::string help = tmuxsession::Run(bin.string() + " --help");
  for (const char* line : {"Ctrl+\\ stands for Ctrl+Break", "Ctrl+J stands for Ctrl+Enter", "Esc followed at once",
                           "Ctrl+I, Ctrl+M and Ctrl+H"})
    EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
}

TEST(MainProgramTmux, CancellingTheDriveDialogExitsWithStatusZeroAndTheTerminalRestored) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  const char* binDir = std::getenv("BRINDEMAR_BINARY_DIR");
  fs::path bin = fs::path(binDir ? binDir : BRINDEMAR_BINARY_DIR) / "brindemar-ntfs";
  ASSERT_TRUE(fs::exists(bin)) << bin;
  fs::path dir = fs::path(binDir ? binDir : BRINDEMAR_BINARY_DIR) / "images" /
                 ("events-tmux-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path image = dir / "blank.img";
  { std::ofstream(image, std::ios::binary).seekp(1 << 20) << '\0'; }
  fs::path before = dir / "stty-before", after = dir / "stty-after";

  Tmux tmux("events",
            "sh -c \"stty -a >" + before.string() + "; echo READY; " + bin.string() + " " + image.string() +
                "; echo EXIT=\\$?; stty -a >" + after.string() + "; sleep 60\"",
            100, 30);
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  // The program draws on the alternate screen: the shell's line is not seen.
  EXPECT_EQ(tmux.Screen().find("READY"), std::string::npos);
  EXPECT_NE(tmux.Screen().find("Hard disk   0x80"), std::string::npos) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Screen();
  // The shell writes the modes after the status line: wait for all of them.
  WaitUntil([&] {
    std::ifstream f(after);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    return !text.empty() && text.back() == '\n';
  });
  std::string pane = tmux.Screen();
  EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
  EXPECT_NE(pane.find("READY"), std::string::npos) << "the normal screen is back";
  std::ifstream a(before), b(after);
  std::string sa((std::istreambuf_iterator<char>(a)), {}), sb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_FALSE(sa.empty());
  EXPECT_EQ(sa, sb) << "terminal modes changed";
  fs::remove_all(dir);
}

}  // namespace
