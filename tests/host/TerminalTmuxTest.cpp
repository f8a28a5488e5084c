// End to end: the renderer's output fed through a real terminal emulator
// (tmux) reproduces the cell buffer, follows changes and a resize, and the
// terminal is restored when the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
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
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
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
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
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

}  // namespace
