// End to end in a real terminal (tmux): the toolkit demo's long list, input
// box and message boxes, driven by keys and mouse clicks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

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

class Tmux {
 public:
  explicit Tmux(const std::string& program) {
    socket_ = "brindemar-lists-" + std::to_string(getpid());
    Cmd("-f /dev/null new-session -d -s t -x 80 -y 25 \"sh -c '" + program +
        "; echo EXIT=\\$?; sleep 60'\"");
  }
  ~Tmux() { Cmd("kill-server"); }
  std::string Cmd(const std::string& args) const {
    return Run("env -u COLORTERM -u TMUX LC_ALL=C.UTF-8 TERM=xterm-256color tmux -L " + socket_ +
               " " + args + " 2>/dev/null");
  }
  std::string Screen() const { return Cmd("capture-pane -p -t t"); }
  void Keys(const std::string& keys) const { Cmd("send-keys -t t " + keys); }
  // A click of the left button at a cell (0-based) as SGR mouse reports: the
  // pointer moves there first, as a terminal that reports motion tells it.
  void Click(int x, int y) const {
    std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    Raw("\x1b[<35;" + at + "M");
    Raw("\x1b[<0;" + at + "M");
    Raw("\x1b[<0;" + at + "m");
  }
  // Bytes typed into the pane as they are.
  void Raw(const std::string& bytes) const {
    std::string hex;
    char buf[4];
    for (unsigned char c : bytes) {
      std::snprintf(buf, sizeof buf, " %02x", c);
      hex += buf;
    }
    Cmd("send-keys -t t -H" + hex);
  }
  // Waits until the screen contains text (or no longer does).
  bool WaitFor(const std::string& text, bool present = true, int ms = 30000) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      bool has = Screen().find(text) != std::string::npos;
      if (has == present) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

 private:
  std::string socket_;
};


TEST(ListsTmux, LongListInputBoxAndMessageBoxes) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux(TOOLKIT_DEMO);
  ASSERT_TRUE(tmux.WaitFor("Ready")) << tmux.Screen();

  // The list: End goes to the last of 10,000 items, Enter picks one.
  tmux.Keys("C-p");
  ASSERT_TRUE(tmux.WaitFor("Item 12")) << tmux.Screen();
  tmux.Keys("End");
  ASSERT_TRUE(tmux.WaitFor("Item 9999")) << tmux.Screen();
  tmux.Keys("Up");
  tmux.Keys("Up");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("List: item 9997")) << tmux.Screen();

  // The mouse: a click focuses a row, clicks on the bar's down arrow scroll.
  // The dialog stands at (20, 4); the list's rows start at (22, 6) and its
  // bar's down arrow is at (57, 18).
  tmux.Keys("C-p");
  ASSERT_TRUE(tmux.WaitFor("Item 12")) << tmux.Screen();
  tmux.Click(30, 9);
  tmux.Click(57, 18);
  tmux.Click(57, 18);
  ASSERT_TRUE(tmux.WaitFor("Item 14")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Item 0 ", false)) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("List: item 3")) << tmux.Screen();

  // The input box takes the keys at once.
  tmux.Keys("M-p");
  ASSERT_TRUE(tmux.WaitFor("Sector number:")) << tmux.Screen();
  tmux.Keys("DC");
  tmux.Keys("1 2 3 4");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Sector: 1234 (OK)")) << tmux.Screen();

  // The save question: Enter answers Yes.
  tmux.Keys("C-w");
  ASSERT_TRUE(tmux.WaitFor("Sector 1234 was modified. Save?")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Answer: Yes")) << tmux.Screen();

  tmux.Keys("C-r");
  ASSERT_TRUE(tmux.WaitFor("Discard the changes?")) << tmux.Screen();
  tmux.Keys("Tab");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Answer: No")) << tmux.Screen();

  tmux.Keys("DC");
  ASSERT_TRUE(tmux.WaitFor("Remove the file?")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Answer: Cancel")) << tmux.Screen();

  tmux.Keys("M-x");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

}  // namespace
