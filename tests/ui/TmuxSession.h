// A tmux session that runs one program in an 80 x 25 pane, for the end-to-end
// tests of the real binaries: keys and raw bytes typed into the pane, SGR
// mouse clicks, and waits on the captured screen.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace tmuxsession {

inline std::string Run(const std::string& command) {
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
  // name keeps the sessions of different tests apart.
  Tmux(const std::string& name, const std::string& program) {
    socket_ = "brindemar-" + name + "-" + std::to_string(getpid());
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

}  // namespace tmuxsession
