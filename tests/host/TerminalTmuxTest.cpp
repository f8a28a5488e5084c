// End to end: the renderer's output fed through a real terminal emulator
// (tmux) reproduces the cell buffer, follows changes and a resize, and the
// terminal is restored when the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TerminalModel.h"
#include "host/CodePage866.h"

namespace {

namespace fs = std::filesystem;

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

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

class Tmux {
 public:
  Tmux(int columns, int rows, const std::string& command) {
    // A server of its own for every pane: a server being killed may still
    // answer on its socket for a moment, so a name is never used twice.
    static int serial = 0;
    socket_ = "brindemar-screen-" + std::to_string(getpid()) + "-" + std::to_string(columns) + "-" +
              std::to_string(++serial);
    Cmd("-f /dev/null new-session -d -s t -x " + std::to_string(columns) + " -y " +
        std::to_string(rows) + " '" + command + "' \\; set-option -w -t t remain-on-exit on");
  }
  ~Tmux() { Cmd("kill-server"); }
  std::string Cmd(const std::string& args) const {
    return Run("env -u COLORTERM -u TMUX LC_ALL=C.UTF-8 tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string Format(const std::string& f) const {
    std::string s = Cmd("display-message -p -t t '" + f + "'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

 private:
  std::string socket_;
};

// The program inside a shell that reports its exit status and keeps the
// pane alive, so the restored terminal can be looked at.
std::string Held(const std::string& command) {
  return "sh -c \"" + command + "; echo EXIT=\\$?; sleep 60\"";
}

template <class Pred>
bool WaitFor(Pred pred, int ms = 30000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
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
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  auto [columns, rows] = GetParam();
  fs::path dir = fs::path(std::getenv("BRINDEMAR_BINARY_DIR") ? std::getenv("BRINDEMAR_BINARY_DIR")
                                                               : BRINDEMAR_BINARY_DIR) /
                 ("screen-hold-" + std::to_string(getpid()) + "-" + std::to_string(columns));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Tmux tmux(columns, rows, Held(SCREEN_HOLD + std::string(" ") + dir.string()));

  Expected e;
  auto check = [&](int n, const char* what) {
    ASSERT_TRUE(WaitFor([&] { return ReadExpected(dir / ("screen-" + std::to_string(n)), e); }))
        << what << ": the program showed no screen";
    std::string diff;
    bool same = WaitFor([&] { return (diff = Compare(tmux, e)).empty(); });
    ASSERT_TRUE(same) << what << ": " << diff;
  };
  check(0, "first screen");
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
  tmux.Cmd("send-keys -t t n");
  check(1, "partial change");
  tmux.Cmd("send-keys -t t c");
  check(2, "cursor hidden");
  // Shrinking cuts the pane's cells off and scrolls its rows; only a
  // repaint brings the whole screen back once it has grown again.
  tmux.Cmd("resize-window -t t -x " + std::to_string(columns - 10) + " -y " + std::to_string(rows - 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  tmux.Cmd("resize-window -t t -x " + std::to_string(columns + 10) + " -y " + std::to_string(rows + 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  tmux.Cmd("send-keys -t t r");
  check(3, "after a resize");

  tmux.Cmd("send-keys -t t q");
  ASSERT_TRUE(WaitFor([&] { return tmux.Cmd("capture-pane -p -t t").find("EXIT=") != std::string::npos; }));
  EXPECT_NE(tmux.Cmd("capture-pane -p -t t").find("EXIT=0"), std::string::npos);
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
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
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
    Tmux tmux(80, 25,
              "sh -c \"ulimit -c 0; stty -g >" + d + "/before; " + SCREEN_HOLD + " " + d +
                  "; echo EXIT=\\$?; stty -g >" + d + "/after; sleep 60\"");
    int n = 0;
    ASSERT_TRUE(WaitFor([&] {
      std::ifstream pid(dir / "pid");
      return bool(pid >> n);
    })) << c.name;
    // The pane follows the program's output a moment later.
    ASSERT_TRUE(WaitFor([&] { return tmux.Format("#{alternate_on}") == "1"; })) << c.name;
    if (c.keys) {
      tmux.Cmd(std::string("send-keys -t t ") + c.keys);
    } else {
      ASSERT_GT(n, 0);
      kill(n, c.signal);
    }
    std::string pane;
    ASSERT_TRUE(WaitFor([&] {
      if ((pane = tmux.Cmd("capture-pane -p -t t")).find("EXIT=") == std::string::npos) return false;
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
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux(70, 20, Held(SCREEN_HOLD + std::string(" /nonexistent")));
  std::string pane;
  ASSERT_TRUE(WaitFor([&] {
    return (pane = tmux.Cmd("capture-pane -p -J -t t")).find("EXIT=") != std::string::npos;
  }));
  EXPECT_NE(pane.find("EXIT=1"), std::string::npos) << pane;
  EXPECT_NE(pane.find("The terminal is 70 x 20 characters; this program needs at least 80 x 25."),
            std::string::npos)
      << pane;
}

}  // namespace
