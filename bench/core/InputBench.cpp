// Input latency and idle CPU.
//  - TerminalKeyToEvent: terminal bytes through the decoder, the emulated
//    keyboard and the driver to a key event (in-process).
//  - Paste10KB: 10 KB of pasted text through the release rule.
//  - PollEventIdle: one PollEvent with nothing to take.
//  - RealBinaryKeyToScreen: brindemar-ntfs on a pseudo-terminal
//    (BRINDEMAR_BINARY_DIR) with a floppy image open: the time from Alt+X
//    written to the terminal until the program has left its screen. Its idle
//    CPU is measured in tmux by bench/host/idle-cpu.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/Figures.h"
#include "core/Events.h"
#include "core/Keyboard.h"
#include "host/Clock.h"
#include "host/Keyboard.h"
#include "host/Machine.h"
#include "host/Mouse.h"
#include "host/TerminalInput.h"

namespace {

void StartRig() {
  host::InstallClock();
  host::UseVirtualClock(true);
  host::InstallKeyboard();
  host::ResetKeyboard();
  host::SetMousePresent(false);
  ResetKeyboardDriver();
  ResetEventQueues();
  InitEvents();
}

void TerminalKeyToEvent(benchmark::State& state) {
  StartRig();
  host::TerminalDecoder decoder;
  std::vector<host::InputAction> actions;
  Event e;
  for (auto _ : state) {
    actions.clear();
    decoder.Feed("\x1bx", actions);
    host::ApplyInput(actions);
    while (!(PollEvent(e, EvKeyboard) && e.what == EvKeyDown && e.keyCode == 0x2D08)) {
    }
    while (PollEvent(e, EvKeyboard) || host::PendingKeyInput()) {
    }
  }
  DoneEvents();
}
BENCHMARK(TerminalKeyToEvent);

// 10 KB of pasted text, mixed Latin and Cyrillic, through the release rule:
// every character is two groups, each waiting for an empty key queue.
void Paste10KB(benchmark::State& state) {
  StartRig();
  std::string text;
  while (text.size() < 10240) text += "Hello, world 123 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 ";
  host::TerminalDecoder decoder;
  std::vector<host::InputAction> actions;
  Event e;
  for (auto _ : state) {
    actions.clear();
    decoder.Feed(text, actions);
    host::ApplyInput(actions);
    while (PollEvent(e, EvKeyboard) || host::PendingKeyInput()) {
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  DoneEvents();
}
BENCHMARK(Paste10KB)->Unit(benchmark::kMillisecond);

void PollEventIdle(benchmark::State& state) {
  StartRig();
  Event e;
  for (auto _ : state) benchmark::DoNotOptimize(PollEvent(e, EvAll));
  DoneEvents();
}
BENCHMARK(PollEventIdle);

// Reads what the program writes for `ms`, or until `marker` shows up.
bool Drain(int fd, int ms, std::string& seen, const std::string& marker = "") {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      char buf[8192];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, size_t(n));
      if (!marker.empty() && seen.find(marker) != std::string::npos) return true;
    }
  }
  return marker.empty();
}

void RealBinaryKeyToScreen(benchmark::State& state) {
  std::string dir = bench_support::ScratchDir();
  if (dir.empty()) return state.SkipWithError("run through tools/bench (BRINDEMAR_BINARY_DIR)");
  std::string bin = std::string(std::getenv("BRINDEMAR_BINARY_DIR")) + "/brindemar-ntfs";
  if (access(bin.c_str(), X_OK) != 0) return state.SkipWithError("brindemar-ntfs is not built");
  // A floppy, so that Enter on the drive dialog opens the disk window with
  // no partitions dialog in front of it.
  std::string image = dir + "/input-bench.img";
  {
    std::ofstream out(image, std::ios::binary);
    out.seekp(1474560 - 1);
    out.put('\0');
    if (!out) return state.SkipWithError("cannot make the scratch image");
  }
  double latencyMs = 0;
  std::string error;
  for (auto _ : state) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      error = "no pseudo-terminal";
      state.SkipWithError(error.c_str());
      break;
    }
    winsize ws{25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &ws);
    std::string slave = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      int fd = open(slave.c_str(), O_RDWR);
      ioctl(fd, TIOCSCTTY, 0);
      dup2(fd, 0), dup2(fd, 1), dup2(fd, 2);
      execl(bin.c_str(), bin.c_str(), "--floppy", image.c_str(), nullptr);
      _exit(127);
    }
    std::string seen;
    bool atDialog = Drain(master, 5000, seen, "Select drive");
    seen.clear();
    if (!atDialog) {
      error = "the program's drive dialog did not show";
    } else if (write(master, "\r", 1) != 1 || !Drain(master, 5000, seen, "phys.sec:0")) {
      error = "the disk window did not open on Enter";
    } else {
      auto k0 = std::chrono::steady_clock::now();
      if (write(master, "\x1bx", 2) != 2 || !Drain(master, 5000, seen, "\x1b[?1049l"))
        error = "the program did not leave its screen on Alt+X";
      latencyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - k0).count();
    }
    if (!error.empty()) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    if (error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      error = "the program did not end with status 0";
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(latencyMs / 1000.0);
  }
  unlink(image.c_str());
  if (!error.empty()) return;
  bench_support::Report(state, "ms", latencyMs);
}
BENCHMARK(RealBinaryKeyToScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
