// The main program's frame: headless scripted runs in-process, and the real
// binary in tmux.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
#include "shell/MainProgram.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
using tmuxsession::HaveTmux;
using tmuxsession::Tmux;
using tmuxsession::WaitUntil;

// Runs the program headless on `script`; the dumps it asked for are kept.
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

TEST(MainProgram, AltXEndsTheLoopAndRestoresTheMachine) {
  host::SetVector(0x09, nullptr);
  host::SetVector(0x1C, nullptr);
  host::BdaByte(host::bda::KeyboardFlags) = SsNumLock;
  std::string dump = RunHeadless("idle 3\ntype \"ab\"\ndump\nkey Alt+X\n");
  EXPECT_NE(dump.find("Brindemar  Alt+X - quit"), std::string::npos) << dump;
  EXPECT_FALSE(EventsInstalled);
  EXPECT_EQ(host::GetVector(0x09), nullptr);
  EXPECT_EQ(host::GetVector(0x1C), nullptr);
  EXPECT_EQ(host::VideoCursorPos(), (24 << 8));  // column 0 of the last row
  EXPECT_EQ(host::VideoCursorShape(), SavedCursorShape);
  // The lock state as found; Alt of Alt+X released.
  EXPECT_EQ(host::BdaByte(host::bda::KeyboardFlags), SsNumLock);
}

TEST(MainProgram, ScriptThatRunsOutFailsTheRun) {
  EXPECT_EXIT(RunHeadless("type \"x\"\n"), ::testing::ExitedWithCode(host::ScriptRanOutStatus),
              "ran out while the program waits");
  EXPECT_EXIT(RunHeadless("expect row 24 \"no such text\"\nkey Alt+X\n"),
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

TEST(MainProgramTmux, AltXExitsWithStatusZeroAndTheTerminalRestored) {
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
  ASSERT_TRUE(tmux.WaitFor("Alt+X - quit")) << tmux.Screen();
  // The program draws on the alternate screen: the shell's line is not seen.
  EXPECT_EQ(tmux.Screen().find("READY"), std::string::npos);
  tmux.Keys("M-x");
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
