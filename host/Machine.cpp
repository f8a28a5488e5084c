/*
 * Holds the state of the emulated PC in static tables (interrupt vectors, BIOS data bytes, port
 * handlers) and runs its two control paths, the service window and the exit chain. A window calls
 * the registered steps in enum order and is also where a noted termination signal is acted on.
 * Exit, RunTimeError and the signal path meet in runExitChain, with `exiting` set beforehand so
 * that signals arriving during the chain are ignored.
 */
#include "host/Machine.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace host {
namespace {

std::array<Vector, 256> vectors{};
std::array<uint8_t, 256> biosData{};

struct PortHandlers {
  PortIn in = nullptr;
  PortOut out = nullptr;
};
std::array<PortHandlers, 0x400> ports{};

std::vector<ExitProc>& exitProcs() {
  static std::vector<ExitProc> procs;
  return procs;
}
ExitProc terminalRestore = nullptr;

// Termination signals. The handler only notes the signal; the next service
// window ends the program through the exit chain. A program that does not
// reach a window within a second (a long computation, a blocked call), or a
// second signal, runs the chain from the handler itself, so the terminal is
// never left raw.
volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t exiting = 0;
bool signalsInstalled = false;
constexpr int TerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

void runExitChain() {
  // An exit procedure that ends the program again must not rerun the chain.
  auto& procs = exitProcs();
  while (!procs.empty()) {
    ExitProc proc = procs.back();
    // Removed before the call, so that a nested Exit goes on with the procedures that remain. The
    // terminal restore below is cleared first for the same reason.
    procs.pop_back();
    proc();
  }
  if (ExitProc restore = terminalRestore) {
    terminalRestore = nullptr;
    restore();
  }
}

// Ends the process by the signal itself, so that the parent sees a death by signal. The default
// action must be back and the signal unblocked before raise, because a signal is blocked while its
// own handler runs. The _exit is a fallback, with status 130 for SIGINT (128 + 2).
[[noreturn]] void endBySignal(int sig) {
  runExitChain();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Serves both the one-second alarm and a second signal. The signal noted first decides the end:
// SIGINT followed by SIGTERM ends the process by SIGINT.
void forcedEnd(int) {
  if (exiting || !pendingSignal) return;
  exiting = 1;
  endBySignal(pendingSignal);
}

void onTerminationSignal(int sig) {
  if (exiting) return;
  if (pendingSignal) {
    forcedEnd(sig);
    return;
  }
  pendingSignal = sig;
  alarm(1);
}

void takePendingSignal() {
  if (!pendingSignal || exiting) return;
  exiting = 1;
  alarm(0);
  endBySignal(pendingSignal);
}

std::array<ServiceProc, size_t(ServiceStep::Count)> serviceProcs{};
uint64_t activity = 0;
int windowDepth = 0;
std::chrono::steady_clock::time_point windowTime;

}  // namespace

Vector GetVector(uint8_t number) { return vectors[number]; }
void SetVector(uint8_t number, Vector handler) { vectors[number] = handler; }

// Offsets wrap within the 256 bytes, so 100h reaches byte 00h.
uint8_t& BdaByte(uint16_t offset) { return biosData[offset & 0xFF]; }
// Low byte first, as on the PC: 34h followed by 12h reads as 1234h.
uint16_t BdaWord(uint16_t offset) {
  return uint16_t(BdaByte(offset) | (BdaByte(uint16_t(offset + 1)) << 8));
}
void SetBdaWord(uint16_t offset, uint16_t value) {
  BdaByte(offset) = uint8_t(value);
  BdaByte(uint16_t(offset + 1)) = uint8_t(value >> 8);
}
uint32_t BdaDword(uint16_t offset) {
  return uint32_t(BdaWord(offset)) | (uint32_t(BdaWord(uint16_t(offset + 2))) << 16);
}
void SetBdaDword(uint16_t offset, uint32_t value) {
  SetBdaWord(offset, uint16_t(value));
  SetBdaWord(uint16_t(offset + 2), uint16_t(value >> 16));
}

void RegisterPort(uint16_t port, PortIn in, PortOut out) {
  // Ports from 400h up are dropped here and then behave as unregistered ones.
  if (port < ports.size()) ports[port] = {in, out};
}
uint8_t InPort(uint16_t port) {
  if (port < ports.size() && ports[port].in) return ports[port].in(port);
  return 0xFF;
}
void OutPort(uint16_t port, uint8_t value) {
  if (port < ports.size() && ports[port].out) ports[port].out(port, value);
}

void InstallSignalHandlers() {
  if (signalsInstalled) return;
  signalsInstalled = true;
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // The handlers block one another's signals while they run, so the alarm cannot break into the
  // handling of a termination signal.
  for (int sig : TerminationSignals) sigaddset(&action.sa_mask, sig);
  sigaddset(&action.sa_mask, SIGALRM);
  for (int sig : TerminationSignals) sigaction(sig, &action, nullptr);
  struct sigaction late {};
  late.sa_handler = forcedEnd;
  late.sa_mask = action.sa_mask;
  sigaction(SIGALRM, &late, nullptr);
}

bool TerminationPending() { return pendingSignal != 0; }

void AddExitProc(ExitProc proc) {
  InstallSignalHandlers();
  exitProcs().push_back(proc);
}
void RemoveExitProc(ExitProc proc) {
  auto& procs = exitProcs();
  // Takes out every entry for `proc`, however often it was added.
  procs.erase(std::remove(procs.begin(), procs.end(), proc), procs.end());
}
void SetTerminalRestore(ExitProc restore) {
  if (restore) InstallSignalHandlers();
  terminalRestore = restore;
}

[[noreturn]] void Exit(int status) {
  // From here on a signal already noted no longer decides how the process ends; `status` does.
  exiting = 1;
  alarm(0);
  runExitChain();
  std::exit(status);
}

[[noreturn]] void RunTimeError(int code) {
  exiting = 1;
  alarm(0);
  runExitChain();
  // Said after the terminal is back, so that it stays on the user's screen.
  std::fprintf(stderr, "Run-time error %d\n", code);
  std::exit(code);
}

void SetServiceProc(ServiceStep step, ServiceProc proc) { serviceProcs[size_t(step)] = proc; }
void ServiceWindow() {
  takePendingSignal();
  // A window opened from inside a step keeps the time of the outer one.
  if (windowDepth++ == 0) windowTime = std::chrono::steady_clock::now();
  for (ServiceProc proc : serviceProcs)
    if (proc) proc();
  --windowDepth;
  // Acts on a signal that arrived while the steps ran, without waiting for the next window.
  takePendingSignal();
}

std::chrono::steady_clock::time_point ServiceTime() {
  return windowDepth > 0 ? windowTime : std::chrono::steady_clock::now();
}

void NoteActivity() { ++activity; }
uint64_t ActivityCount() { return activity; }

}  // namespace host
