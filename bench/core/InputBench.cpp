// Input latency and idle CPU.
//  - TerminalKeyToEvent: terminal bytes through the decoder, the emulated
//    keyboard and the driver to a key event (in-process).
//  - Paste10KB: 10 KB of pasted text through the release rule.
//  - PollEventIdle: one PollEvent with nothing to take.
//  - RealBinary: brindemar-ntfs on a pseudo-terminal (BRINDEMAR_BINARY_DIR):
//    its CPU use while it waits idle for 10 s, and the time from Alt+X written to the
//    terminal until the program has left its screen (key-to-screen).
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

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), {});
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(s.substr(close + 2));
  std::string f;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoul(f);
    if (i == 15) stime = std::stoul(f);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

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

void RealBinary(benchmark::State& state) {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  if (!dir) {
    state.SkipWithError("set BRINDEMAR_BINARY_DIR to the build directory");
    return;
  }
  std::string bin = std::string(dir) + "/brindemar-ntfs";
  std::string image = std::string(dir) + "/images/input-bench.img";
  { std::ofstream(image, std::ios::binary).seekp(1 << 20) << '\0'; }
  double idleCpu = 0, latencyMs = 0;
  for (auto _ : state) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    winsize ws{25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &ws);
    std::string slave = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      int fd = open(slave.c_str(), O_RDWR);
      ioctl(fd, TIOCSCTTY, 0);
      dup2(fd, 0), dup2(fd, 1), dup2(fd, 2);
      execl(bin.c_str(), bin.c_str(), image.c_str(), nullptr);
      _exit(127);
    }
    std::string seen;
    Drain(master, 1000, seen, "Alt+X - quit");
    double cpu0 = CpuSeconds(pid);
    auto t0 = std::chrono::steady_clock::now();
    Drain(master, 10000, seen);  // ten seconds of waiting
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    idleCpu = 100.0 * (CpuSeconds(pid) - cpu0) / wall;
    auto k0 = std::chrono::steady_clock::now();
    write(master, "\x1bx", 2);
    Drain(master, 2000, seen, "\x1b[?1049l");
    latencyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - k0).count();
    state.SetIterationTime(latencyMs / 1000.0);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
  }
  state.counters["idle_cpu_percent"] = idleCpu;
  state.counters["key_to_screen_ms"] = latencyMs;
}
BENCHMARK(RealBinary)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
