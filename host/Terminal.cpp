#include "host/Terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/Machine.h"
#include "host/Video.h"

namespace host {
namespace {

struct TerminalState {
  bool active = false;
  int fd = -1;     // input and the tty modes
  int outFd = -1;  // output: the same terminal, fd itself unless stdin and stdout stand for it
  termios saved{};
  termios raw{};
  Renderer renderer;
  std::string out;
  std::string restoreText;  // undoes what the input side switched on
  bool pointerShown = false;
  int pointerX = 0, pointerY = 0;
  int columns = 0, rows = 0;  // the terminal's size
  std::chrono::steady_clock::time_point lastFlush{};
  // The restore bytes, prepared in advance so a crash handler can send them.
  std::string leaveText;
  // What entering the screen sends: the alternate screen, the hidden cursor
  // and the input modes; sent again after a stop.
  std::string enterText = "\x1b[?1049h\x1b[?25l";
};
TerminalState term;
volatile sig_atomic_t resized = 0;
// A stop signal handed the terminal back (so it is not restored twice), and
// SIGCONT came: the next service window takes the terminal again.
volatile sig_atomic_t handedBack = 0;
volatile sig_atomic_t continued = 0;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        usleep(1000);
        continue;
      }
      return;
    }
    data += n, size -= size_t(n);
  }
}

void PrepareLeaveText() {
  term.leaveText = term.restoreText;
  term.leaveText += "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
}

void OnResize(int) { resized = 1; }

// Job control: SIGTSTP (kill -TSTP, a shell's suspend), and SIGTTIN/SIGTTOU
// (the terminal used from the background) give the terminal back exactly as
// it was found, then stop by the signal's own default action. The handler
// carries on when SIGCONT comes; the next service window takes the terminal
// again (ResumeTerminal). The other stop signals are blocked while one is
// handled, so that its restore is never itself stopped.
constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction stopAction {};

void OnStopSignal(int signo) {
  int savedErrno = errno;
  if (term.active && !handedBack) {
    WriteAll(term.outFd, term.leaveText.data(), term.leaveText.size());
    tcsetattr(term.fd, TCSADRAIN, &term.saved);
    handedBack = 1;
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signo, &stop, nullptr);
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, signo);
  raise(signo);
  sigprocmask(SIG_UNBLOCK, &only, &before);  // the process stops here
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signo, &stopAction, nullptr);
  // Running again: continued, or never stopped at all (the kernel does not
  // stop an orphaned process group for these signals).
  continued = 1;
  errno = savedErrno;
}

void OnContinue(int) { continued = 1; }

void CatchStopSignals() {
  stopAction.sa_handler = OnStopSignal;
  stopAction.sa_flags = SA_RESTART;
  sigemptyset(&stopAction.sa_mask);
  for (int signo : StopSignals) sigaddset(&stopAction.sa_mask, signo);
  for (int signo : StopSignals) {
    struct sigaction old {};
    sigaction(signo, nullptr, &old);
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;  // stays ignored
    sigaction(signo, &stopAction, nullptr);
  }
  struct sigaction cont {};
  cont.sa_handler = OnContinue;
  cont.sa_flags = SA_RESTART;
  sigemptyset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, nullptr);
}

// Signals that end the process without the exit chain (a crash, a quit, a
// resource limit, a signal nobody expects): the user still gets back a
// working terminal. Interrupt, termination and hangup go through the exit
// chain instead.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGQUIT,
                                SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGPIPE};

struct sigaction previousAction[NSIG];

// Restores the terminal, then hands the signal to whoever had it before (the
// default action, or a sanitizer's crash report).
void OnFatalSignal(int signo) {
  if (term.active && !handedBack) {
    WriteAll(term.outFd, term.leaveText.data(), term.leaveText.size());
    tcsetattr(term.fd, TCSAFLUSH, &term.saved);
  }
  sigaction(signo, &previousAction[signo], nullptr);
  raise(signo);
}

void CatchFatalSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int signo : FatalSignals) {
    struct sigaction old {};
    sigaction(signo, nullptr, &old);
    // A signal the program was started to ignore stays ignored.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    previousAction[signo] = old;
    sigaction(signo, &sa, nullptr);
  }
}

// Writes into video memory count as activity, so an idle loop that only
// draws does not block before its drawing is done. The cells are looked at
// only after the buffer's write generation moved.
// A window that finds other activity since the last one (a disk call)
// leaves the cells for later: that turn is busy anyway, and a loop that
// reads the disk and shows its progress on every step does not compare the
// whole screen each time.
std::vector<uint16_t> seenCells;
uint64_t seenGeneration = 0;
uint64_t seenActivity = 0;
void NoteVideoActivity() {
  if (VideoGeneration() == seenGeneration) return;
  if (ActivityCount() != seenActivity) {
    seenActivity = ActivityCount();
    return;
  }
  seenGeneration = VideoGeneration();
  std::span<const uint16_t> cells = VideoCells();
  if (cells.size() == seenCells.size() &&
      std::memcmp(cells.data(), seenCells.data(), cells.size() * sizeof(uint16_t)) == 0)
    return;
  seenCells.assign(cells.begin(), cells.end());
  NoteActivity();
  seenActivity = ActivityCount();
}

void ScreenServiceStep() {
  NoteVideoActivity();
  FlushScreen(false);
}

bool ReadTerminalSize(int fd, int& columns, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col, rows = ws.ws_row;
  return true;
}

}  // namespace

bool StartTerminal(const char* programName) {
  if (term.active) return true;
  std::string who = programName ? std::string(programName) + ": " : std::string();
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  int outFd = fd;
  if (fd < 0 && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    // No controlling terminal (started by setsid, a service, ...), but
    // standard input and output are one: use them.
    fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    outFd = fd < 0 ? -1 : ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (outFd < 0 && fd >= 0) ::close(fd), fd = -1;
  }
  if (fd < 0) {
    std::fprintf(stderr,
                 "%sThis program needs a terminal. To run it without one, give it its input as a\n"
                 "script: HOST_SCRIPT=FILE (see README.md).\n",
                 who.c_str());
    return false;
  }
  auto refuse = [&] {
    if (outFd != fd) ::close(outFd);
    ::close(fd);
    return false;
  };
  int columns = 0, rows = 0;
  if (!ReadTerminalSize(fd, columns, rows)) {
    std::fprintf(stderr, "%sCannot read the size of the terminal.\n", who.c_str());
    return refuse();
  }
  if (columns < MinColumns || rows < MinRows) {
    std::fprintf(stderr,
                 "%sThe terminal is %d x %d characters; this program needs at least %d x %d.\n",
                 who.c_str(), columns, rows, MinColumns, MinRows);
    return refuse();
  }
  if (tcgetattr(fd, &term.saved) != 0) {
    std::fprintf(stderr, "%sCannot set up the terminal: %s\n", who.c_str(), std::strerror(errno));
    return refuse();
  }
  term.raw = term.saved;
  cfmakeraw(&term.raw);
  term.raw.c_cc[VMIN] = 0;
  term.raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSAFLUSH, &term.raw);
  term.fd = fd;
  term.outFd = outFd;
  term.active = true;
  handedBack = 0;
  continued = 0;
  term.columns = columns, term.rows = rows;
  PrepareLeaveText();

  SetVideoMode(std::min(columns, MaxColumns), rows);
  term.renderer = Renderer(
      [] {
        const char* ct = std::getenv("COLORTERM");
        return ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
      }());
  WriteAll(outFd, term.enterText.data(), term.enterText.size());

  SetTerminalRestore(RestoreTerminal);
  std::atexit(RestoreTerminal);
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  CatchFatalSignals();
  CatchStopSignals();
  SetServiceProc(ServiceStep::Screen, ScreenServiceStep);
  return true;
}

// Safe in a signal handler: the bytes are prepared beforehand.
void RestoreTerminal() {
  if (!term.active) return;
  term.active = false;
  if (!handedBack) {
    WriteAll(term.outFd, term.leaveText.data(), term.leaveText.size());
    tcsetattr(term.fd, TCSAFLUSH, &term.saved);
  }
  if (term.outFd != term.fd) ::close(term.outFd);
  ::close(term.fd);
  term.fd = term.outFd = -1;
}

void ResumeTerminal() {
  if (!continued || !term.active) return;
  // Cleared first: a stop that comes while the terminal is taken again
  // (SIGTTOU, when the program was continued in the background) asks for
  // another round.
  continued = 0;
  tcsetattr(term.fd, TCSADRAIN, &term.raw);
  WriteAll(term.outFd, term.enterText.data(), term.enterText.size());
  handedBack = 0;
  resized = 1;  // the size may have changed meanwhile; repaint it all
}

bool TerminalActive() { return term.active; }

void StartHeadless(int columns, int rows) {
  SetVideoMode(columns, rows);
  term.pointerShown = false;
  seenCells.clear();
  seenGeneration = 0;
  SetServiceProc(ServiceStep::Screen, ScreenServiceStep);
}

void FlushScreen(bool force) {
  ResumeTerminal();
  if (!term.active || handedBack || !VideoReady()) return;
  auto now = force ? std::chrono::steady_clock::now() : ServiceTime();
  if (!force && now - term.lastFlush < std::chrono::milliseconds(16)) return;
  if (resized) {
    // The mode stays; the terminal gets a full repaint of what it can show.
    resized = 0;
    ReadTerminalSize(term.fd, term.columns, term.rows);
    term.renderer.Invalidate();
  }
  uint16_t pos = VideoCursorPos();
  Frame frame;
  frame.columns = VideoColumns();
  frame.rows = VideoRows();
  frame.cells = VideoCells().data();
  frame.generation = VideoGeneration();
  frame.blink = BlinkEnabled();
  frame.cursorVisible = VideoCursorVisible();
  frame.cursorX = pos & 0xFF;
  frame.cursorY = pos >> 8;
  frame.cursorShape = VideoCursorShape();
  frame.pointerShown = term.pointerShown;
  frame.pointerX = term.pointerX;
  frame.pointerY = term.pointerY;
  frame.viewColumns = term.columns;
  frame.viewRows = term.rows;
  term.out.clear();
  term.renderer.Render(frame, term.out);
  term.lastFlush = now;
  if (!term.out.empty()) WriteAll(term.outFd, term.out.data(), term.out.size());
}

int TerminalInputFd() { return term.active ? term.fd : -1; }

void TerminalWrite(std::string_view bytes) {
  if (term.active && !handedBack) WriteAll(term.outFd, bytes.data(), bytes.size());
}

void AddTerminalModes(std::string_view on, std::string_view off) {
  TerminalWrite(on);
  term.enterText.append(on);
  term.restoreText.append(off);
  PrepareLeaveText();
}

void SetPointerCell(int x, int y, bool shown) {
  term.pointerX = x, term.pointerY = y, term.pointerShown = shown;
}

}  // namespace host
