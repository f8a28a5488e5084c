// A tmux server of its own that runs one program in a pane, for the
// end-to-end tests of the real binaries: keys and raw bytes typed into the
// pane, SGR mouse clicks, and waits on the captured screen.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/CommandOutput.h"

namespace tmuxsession {

// What a shell command writes on its standard output.
inline std::string Run(const std::string& command) { return test_support::CommandOutput(command); }

inline bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// The path of a program of the build under test: in $BRINDEMAR_BINARY_DIR,
// which CTest sets, or else in the folder the tests were built in.
inline std::string BuiltProgram(const std::string& name) {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  return std::string(dir ? dir : BRINDEMAR_BINARY_DIR) + "/" + name;
}

// The program inside a shell that reports its exit status and keeps the
// pane alive, so that the status and the restored terminal can be looked at.
inline std::string Held(const std::string& command) {
  return "sh -c \"" + command + "; echo EXIT=\\$?; sleep 60\"";
}

// `key` `times` times over, each after a blank: keys for Tmux::Keys.
inline std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += " " + key;
  return keys;
}

// The value a form on a captured screen shows after `label` (up to the
// next blank or line end); "<none>" when the label is not on the screen.
inline std::string FormValue(const std::string& screen, const std::string& label) {
  const size_t at = screen.find(label);
  if (at == std::string::npos) return "<none>";
  const size_t from = screen.find_first_not_of(' ', at + label.size());
  return screen.substr(from, screen.find_first_of(" \n", from) - from);
}

// Polls pred until it holds or ms have passed; the machines that run the
// tests may be slow and busy, hence the generous deadline.
template <class Pred>
bool WaitUntil(Pred pred, int ms = 30000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

class Tmux {
 public:
  // Runs the shell command `command` in a columns x rows pane of session "t".
  // name keeps the servers of different tests apart; options are tmux
  // commands (global ones) applied before the program starts.
  Tmux(const std::string& name, const std::string& command, int columns = 80, int rows = 25,
       const std::string& options = "") {
    // A server of its own for every pane, on a socket in a folder of its
    // own that goes with it: a server being killed may still answer on its
    // socket for a moment, so a socket is never used twice, and tmux leaves
    // its sockets behind.
    char dir[] = "/tmp/brindemar-tmux-XXXXXX";
    if (::mkdtemp(dir)) dir_ = dir;
    socket_ = dir_ + "/" + name;
    Cmd("-f /dev/null start-server \\; " + (options.empty() ? "" : options + " \\; ") +
        "new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " '" +
        command + "'");
  }
  ~Tmux() {
    Cmd("kill-server");
    if (!dir_.empty()) {
      ::unlink(socket_.c_str());
      ::rmdir(dir_.c_str());
    }
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // The pane runs its command through /bin/sh whatever the user's login
  // shell is (a service account's may be nologin, another shell quotes
  // differently).
  std::string Cmd(const std::string& args) const {
    return Run("env -u COLORTERM -u TMUX LC_ALL=C.UTF-8 TERM=xterm-256color SHELL=/bin/sh tmux -S " +
               socket_ + " " + args + " 2>/dev/null");
  }
  std::string Screen() const { return Cmd("capture-pane -p -t t"); }
  // A value of tmux's formats for the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& f) const {
    std::string s = Cmd("display-message -p -t t '" + f + "'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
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
    return WaitUntil([&] { return (Screen().find(text) != std::string::npos) == present; }, ms);
  }

  // The server's socket, gone once the session is.
  const std::string& Socket() const { return socket_; }

 private:
  std::string dir_;
  std::string socket_;
};

}  // namespace tmuxsession
