// The main program's frame: headless scripted runs in-process, and the real
// binary in tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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

namespace {

namespace fs = std::filesystem;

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

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class Tmux {
 public:
  explicit Tmux(const std::string& command) {
    socket_ = "brindemar-events-" + std::to_string(getpid());
    Cmd("-f /dev/null new-session -d -s t -x 100 -y 30 '" + command + "'");
  }
  ~Tmux() { Cmd("kill-server"); }
  std::string Cmd(const std::string& args) const {
    return RunCommand("env -u TMUX LC_ALL=C.UTF-8 tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string Pane() const { return Cmd("capture-pane -p -t t"); }
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 600; ++i) {
      if (Pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST(MainProgramHelp, HelpListsTheKeySubstitutes) {
  const char* binDir = std::getenv("BRINDEMAR_BINARY_DIR");
  fs::path bin = fs::path(binDir ? binDir : BRINDEMAR_BINARY_DIR) / "brindemar-ntfs";
  std::string help = RunCommand(bin.string() + " --help");
  for (const char* line : {"Ctrl+\\ stands for Ctrl+Break", "Ctrl+J stands for Ctrl+Enter", "Esc followed at once",
                           "Ctrl+I, Ctrl+M and Ctrl+H"})
    EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
}

TEST(MainProgramTmux, AltXExitsWithStatusZeroAndTheTerminalRestored) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const char* binDir = std::getenv("BRINDEMAR_BINARY_DIR");
  fs::path bin = fs::path(binDir ? binDir : BRINDEMAR_BINARY_DIR) / "brindemar-ntfs";
  ASSERT_TRUE(fs::exists(bin)) << bin;
  fs::path dir = fs::path(binDir ? binDir : BRINDEMAR_BINARY_DIR) / "images" /
                 ("events-tmux-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path image = dir / "blank.img";
  { std::ofstream(image, std::ios::binary).seekp(1 << 20) << '\0'; }
  fs::path before = dir / "stty-before", after = dir / "stty-after";

  Tmux tmux("sh -c \"stty -a >" + before.string() + "; echo READY; " + bin.string() + " " + image.string() +
            "; echo EXIT=\\$?; stty -a >" + after.string() + "; sleep 60\"");
  ASSERT_TRUE(tmux.WaitFor("Alt+X - quit")) << tmux.Pane();
  // The program draws on the alternate screen: the shell's line is not seen.
  EXPECT_EQ(tmux.Pane().find("READY"), std::string::npos);
  tmux.Cmd("send-keys -t t M-x");
  ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Pane();
  // The shell writes the modes after the status line: wait for all of them.
  for (int i = 0; i < 600; ++i) {
    std::ifstream f(after);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    if (!text.empty() && text.back() == '\n') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string pane = tmux.Pane();
  EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
  EXPECT_NE(pane.find("READY"), std::string::npos) << "the normal screen is back";
  std::ifstream a(before), b(after);
  std::string sa((std::istreambuf_iterator<char>(a)), {}), sb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_FALSE(sa.empty());
  EXPECT_EQ(sa, sb) << "terminal modes changed";
  fs::remove_all(dir);
}

}  // namespace
