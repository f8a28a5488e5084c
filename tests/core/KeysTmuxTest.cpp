// End to end: keys sent by tmux reach the program's keyboard driver as the
// key codes a PC keyboard gives.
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
  explicit Tmux(const std::string& command) {
    socket_ = "brindemar-keys-" + std::to_string(getpid());
    Cmd("-f /dev/null new-session -d -s t -x 90 -y 30 \\; set-option -g extended-keys on \\; "
        "respawn-pane -k -t t '" + command + "'");
  }
  ~Tmux() { Cmd("kill-server"); }
  std::string Cmd(const std::string& args) const {
    return Run("env -u TMUX LC_ALL=C.UTF-8 tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string Pane() const { return Cmd("capture-pane -p -t t"); }
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 1200; ++i) {
      if (Pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST(KeysTmux, KeysArriveAsPcKeyCodes) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux(std::string("sh -c \"") + KEY_LOG + "; echo EXIT=\\$?; sleep 60\"");
  ASSERT_TRUE(tmux.WaitFor("keylog ready")) << tmux.Pane();
  struct Case {
    const char* keys;
    const char* code;
  } cases[] = {
      {"M-x", "key 2D08 78"},   {"C-s", "key 1F04 73"},  {"F10", "key 4400 00"},
      {"BTab", "key 0F03 09"},  {"C-Right", "key 4D04 00"}, {"Enter", "key 1C00 0D"},
      {"-l й", "key 1000 A9"},  {"-l q", "key 1000 71"},  {"M-F4", "key 3E08 00"},
      {"C-\\\\", "key 4604 00"},   {"Escape", "key 0100 1B"}, {"-l Й", "key 1003 89"},
  };
  for (const Case& c : cases) {
    tmux.Cmd(std::string("send-keys -t t ") + c.keys);
    EXPECT_TRUE(tmux.WaitFor(c.code)) << c.keys << "\n" << tmux.Pane();
  }
  tmux.Cmd("send-keys -t t C-q");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Pane();
}

}  // namespace
