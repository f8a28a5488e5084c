// End to end: the renderer's output fed through a real terminal emulator
// (tmux) reproduces the cell buffer, follows changes and a resize, and the
// terminal is restored when the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TerminalModel.h"
#include "host/CodePage866.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
using tmuxsession::HaveTmux;
using tmuxsession::Held;
using tmuxsession::Tmux;
using tmuxsession::WaitUntil;

// The pane stays when its program ends, so that the end can be looked at.
const std::string kKeepPane = "set-option -g -w remain-on-exit on";

struct Expected {
  int columns = 0, rows = 0, cursorOn = 0, cursorX = 0, cursorY = 0;
  std::vector<uint16_t> cells;
};

bool ReadExpected(const fs::path& path, Expected& e) {
  std::ifstream in(path);
  if (!(in >> e.columns >> e.rows >> e.cursorOn >> e.cursorX >> e.cursorY)) return false;
  e.cells.resize(size_t(e.columns * e.rows));
  for (uint16_t& c : e.cells)
    if (!(in >> std::hex >> c)) return false;
  return true;
}

// The first difference between the pane and the expected screen, or "".
std::string Compare(const Tmux& tmux, const Expected& e) {
  std::string capture = tmux.Cmd("capture-pane -p -e -N -t t");
  testterm::Terminal term(e.columns, e.rows);
  std::istringstream lines(capture);
  std::string line;
  for (int y = 0; y < e.rows && std::getline(lines, line); ++y) {
    term.Feed(line);
    term.NewRow();
  }
  for (int y = 0; y < e.rows; ++y)
    for (int x = 0; x < e.columns; ++x) {
      uint16_t cell = e.cells[size_t(y * e.columns + x)];
      testterm::Cell want{host::Cp866ToUnicode(uint8_t(cell)), (cell >> 8) & 15, cell >> 12};
      const testterm::Cell& got = term.At(x, y);
      if (!(got == want)) {
        std::ostringstream s;
        s << "cell " << x << "," << y << " of " << std::hex << cell << ": got U+" << uint32_t(got.ch)
          << " " << got.fg << "/" << got.bg;
        return s.str();
      }
    }
  std::string cursor = tmux.Format("#{cursor_flag} #{cursor_x} #{cursor_y}");
  std::string want = e.cursorOn ? "1 " + std::to_string(e.cursorX) + " " + std::to_string(e.cursorY)
                                : "0";
  if (cursor.substr(0, want.size()) != want) return "cursor " + cursor + ", want " + want;
  return "";
}

class TerminalTmux : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TerminalTmux, PaneShowsTheCellBufferAndIsRestoredAtTheEnd) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  auto [columns, rows] = GetParam();
  fs::path dir = fs::path(std::getenv("BRINDEMAR_BINARY_DIR") ? std::getenv("BRINDEMAR_BINARY_DIR")
                                                               : BRINDEMAR_BINARY_DIR) /
                 ("screen-hold-" + std::to_string(getpid()) + "-" + std::to_string(columns));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Tmux tmux("screen", Held(SCREEN_HOLD + std::string(" ") + dir.string()), columns, rows, kKeepPane);

  Expected e;
  auto check = [&](int n, const char* what) {
    ASSERT_TRUE(WaitUntil([&] { return ReadExpected(dir / ("screen-" + std::to_string(n)), e); }))
        << what << ": the program showed no screen";
    std::string diff;
    bool same = WaitUntil([&] { return (diff = Compare(tmux, e)).empty(); });
    ASSERT_TRUE(same) << what << ": " << diff;
  };
  check(0, "first screen");
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
  tmux.Keys("n");
  check(1, "partial change");
  tmux.Keys("c");
  check(2, "cursor hidden");
  // Shrinking cuts the pane's cells off and scrolls its rows; only a
  // repaint brings the whole screen back once it has grown again.
  tmux.Cmd("resize-window -t t -x " + std::to_string(columns - 10) + " -y " + std::to_string(rows - 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  tmux.Cmd("resize-window -t t -x " + std::to_string(columns + 10) + " -y " + std::to_string(rows + 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  tmux.Keys("r");
  check(3, "after a resize");

  tmux.Keys("q");
  ASSERT_TRUE(WaitUntil([&] { return tmux.Screen().find("EXIT=") != std::string::npos; }));
  EXPECT_NE(tmux.Screen().find("EXIT=0"), std::string::npos);
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalTmux,
                         ::testing::Values(std::pair{80, 25}, std::pair{132, 50}),
                         [](const auto& param) {
                           return std::to_string(param.param.first) + "x" +
                                  std::to_string(param.param.second);
                         });

// Every way out gives the terminal back as it was: the main screen, the
// cursor shown and the very same tty modes.
TEST(TerminalTmuxExit, EveryWayOutRestoresTheTerminal) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  struct Case {
    const char* name;
    const char* keys;  // nullptr: the signal
    const char* status;
    int signal = 0;
  } cases[] = {
      {"normal end", "q", "EXIT=0"},
      {"run-time error", "e", "EXIT=7"},
      {"termination signal", nullptr, "EXIT=143", SIGTERM},
      {"abort", "a", "EXIT=134"},
      {"quit signal", nullptr, "EXIT=131", SIGQUIT},
  };
  fs::path base = fs::path(std::getenv("BRINDEMAR_BINARY_DIR") ? std::getenv("BRINDEMAR_BINARY_DIR")
                                                                : BRINDEMAR_BINARY_DIR);
  for (const Case& c : cases) {
    fs::path dir = base / ("screen-exit-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string d = dir.string();
    Tmux tmux("screen",
              "sh -c \"ulimit -c 0; stty -g >" + d + "/before; " + SCREEN_HOLD + " " + d +
                  "; echo EXIT=\\$?; stty -g >" + d + "/after; sleep 60\"",
              80, 25, kKeepPane);
    int n = 0;
    ASSERT_TRUE(WaitUntil([&] {
      std::ifstream pid(dir / "pid");
      return bool(pid >> n);
    })) << c.name;
    // The pane follows the program's output a moment later.
    ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{alternate_on}") == "1"; })) << c.name;
    if (c.keys) {
      tmux.Keys(c.keys);
    } else {
      ASSERT_GT(n, 0);
      kill(n, c.signal);
    }
    std::string pane;
    ASSERT_TRUE(WaitUntil([&] {
      if ((pane = tmux.Screen()).find("EXIT=") == std::string::npos) return false;
      std::ifstream after(dir / "after");  // stty may not have written it all yet
      std::string text((std::istreambuf_iterator<char>(after)), {});
      return !text.empty() && text.back() == '\n';
    })) << c.name;
    EXPECT_NE(pane.find(c.status), std::string::npos) << c.name << ": " << pane;
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "0") << c.name;
    EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1") << c.name;
    std::ifstream before(dir / "before"), after(dir / "after");
    std::string b, a;
    std::getline(before, b), std::getline(after, a);
    EXPECT_FALSE(b.empty()) << c.name;
    EXPECT_EQ(a, b) << c.name << ": tty modes";
    fs::remove_all(dir);
  }
}

TEST(TerminalTmuxSmall, TooSmallATerminalIsRefusedWithAMessage) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  Tmux tmux("screen", Held(SCREEN_HOLD + std::string(" /nonexistent")), 70, 20, kKeepPane);
  std::string pane;
  ASSERT_TRUE(WaitUntil([&] {
    return (pane = tmux.Cmd("capture-pane -p -J -t t")).find("EXIT=") != std::string::npos;
  }));
  EXPECT_NE(pane.find("EXIT=1"), std::string::npos) << pane;
  EXPECT_NE(pane.find("The terminal is 70 x 20 characters; this program needs at least 80 x 25."),
            std::string::npos)
      << pane;
}

fs::path BinaryDir() {
  const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
  return fs::path(b ? b : BRINDEMAR_BINARY_DIR);
}

// A blank image for the program, in a folder that the test removes.
struct Workspace {
  explicit Workspace(const std::string& tag) : dir(BinaryDir() / (tag + "-" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(image, std::ios::binary).seekp(1 << 20) << '\0';
  }
  ~Workspace() { fs::remove_all(dir); }
  fs::path dir;
  fs::path image = dir / "blank.img";
};

// Empty when the file cannot be read: a process of /proc may end while it
// is read (other tests run beside this one), and the read then fails.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  try {
    return std::string((std::istreambuf_iterator<char>(in)), {});
  } catch (const std::exception&) {
    return {};
  }
}

char ProcessState(int pid) {
  std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

// The process whose command line holds `text`, 0 when there is none.
int FindProcess(const std::string& text) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = ReadAll(entry.path() / "cmdline");
    if (cmdline.find(text) != std::string::npos && cmdline.find("bash") == std::string::npos)
      return std::stoi(name);
  }
  return 0;
}

// A stop from outside gives the terminal back exactly as it was found (the
// tty modes, the main screen, no mouse reporting); SIGCONT (the shell's fg)
// takes it again: raw mode, the alternate screen and the input modes, with
// the whole screen drawn anew. The program runs under an interactive shell,
// as a user runs it, so that its process group can stop.
TEST(TerminalTmuxStop, StopSignalsGiveTheTerminalBackAndContinueTakesItAgain) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  Workspace w("stop-tmux");
  fs::path program = BinaryDir() / "brindemar-ntfs";
  // No line editing: at its prompt the shell keeps the modes it found.
  Tmux tmux("stop", "env PS1=READY: bash --norc --noprofile --noediting -i", 80, 25);
  ASSERT_TRUE(tmux.WaitFor("READY:")) << tmux.Screen();
  tmux.Raw("stty -g >" + (w.dir / "before").string() + "\r");
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(w.dir / "before").ends_with("\n"); }));
  tmux.Raw(program.string() + " " + w.image.string() + "\r");
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  int pid = FindProcess(w.image.string());
  ASSERT_GT(pid, 0);
  std::string tty = tmux.Format("#{pane_tty}");
  std::string before = ReadAll(w.dir / "before");
  before.erase(before.find_last_not_of('\n') + 1);
  ASSERT_FALSE(before.empty());
  auto modes = [&] {
    std::string m = tmuxsession::Run("stty -g -F " + tty);
    return m.erase(m.find_last_not_of('\n') + 1);
  };
  ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{mouse_any_flag}") == "1"; }));
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(sig));
    kill(pid, sig);
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }));
    ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{alternate_on}") == "0"; })) << tmux.Screen();
    EXPECT_EQ(tmux.Format("#{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}"), "0 0 1");
    EXPECT_EQ(modes(), before);
    tmux.Raw("fg\r");
    ASSERT_TRUE(WaitUntil([&] { return tmux.Format("#{alternate_on} #{mouse_any_flag}") == "1 1"; }))
        << tmux.Format("#{alternate_on} #{mouse_any_flag}") << "\n" << tmux.Screen();
    // The alternate screen starts blank: only a full repaint shows the dialog.
    EXPECT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
    EXPECT_NE(modes(), before) << "raw mode again";
  }
  // Read at once (raw mode): cancelling the first drive dialog ends the program.
  tmux.Keys("Escape");
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == '?'; })) << tmux.Screen();
  tmux.Raw("echo EXIT=$?\r");
  ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("EXIT=0"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.Format("#{alternate_on} #{mouse_any_flag}"), "0 0");
  EXPECT_EQ(modes(), before);
}

// Without a controlling terminal (setsid) but with standard input and output
// on one, the program uses them.
TEST(TerminalTmuxNoControllingTerminal, StandardInputAndOutputServeAsTheTerminal) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  Workspace w("setsid-tmux");
  fs::path program = BinaryDir() / "brindemar-ntfs";
  Tmux tmux("setsid", Held("setsid -w " + program.string() + " " + w.image.string()), 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("EXIT=0"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
}

// The test kit's tmux servers leave no socket behind.
TEST(TerminalTmuxKit, ASessionLeavesNoSocket) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  std::string socket;
  {
    Tmux tmux("socket", "sleep 30");
    socket = tmux.Socket();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); })) << socket;
  }
  EXPECT_FALSE(fs::exists(socket)) << socket;
  EXPECT_FALSE(fs::exists(fs::path(socket).parent_path())) << socket;
}

}  // namespace
