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
  int fd = -1;
  termios saved{};
  Renderer renderer;
  std::string out;
  std::string restoreText;  // undoes what the input side switched on
  bool pointerShown = false;
  int pointerX = 0, pointerY = 0;
  int columns = 0, rows = 0;  // the terminal's size
  std::chrono::steady_clock::time_point lastFlush{};
  // The restore bytes, prepared in advance so a crash handler can send them.
  std::string leaveText;
};
TerminalState term;
volatile sig_atomic_t resized = 0;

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
  if (term.active) {
    WriteAll(term.fd, term.leaveText.data(), term.leaveText.size());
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
std::vector<uint16_t> seenCells;
uint64_t seenGeneration = 0;
void NoteVideoActivity() {
  if (VideoGeneration() == seenGeneration) return;
  seenGeneration = VideoGeneration();
  std::span<const uint16_t> cells = VideoCells();
  if (cells.size() == seenCells.size() &&
      std::memcmp(cells.data(), seenCells.data(), cells.size() * sizeof(uint16_t)) == 0)
    return;
  seenCells.assign(cells.begin(), cells.end());
  NoteActivity();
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

bool StartTerminal() {
  if (term.active) return true;
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "This program needs a terminal.\n");
    return false;
  }
  int columns = 0, rows = 0;
  if (!ReadTerminalSize(fd, columns, rows)) {
    std::fprintf(stderr, "Cannot read the size of the terminal.\n");
    ::close(fd);
    return false;
  }
  if (columns < MinColumns || rows < MinRows) {
    std::fprintf(stderr,
                 "The terminal is %d x %d characters; this program needs at least %d x %d.\n",
                 columns, rows, MinColumns, MinRows);
    ::close(fd);
    return false;
  }
  if (tcgetattr(fd, &term.saved) != 0) {
    std::fprintf(stderr, "Cannot set up the terminal: %s\n", std::strerror(errno));
    ::close(fd);
    return false;
  }
  termios raw = term.saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSAFLUSH, &raw);
  term.fd = fd;
  term.active = true;
  term.columns = columns, term.rows = rows;
  PrepareLeaveText();

  SetVideoMode(std::min(columns, MaxColumns), rows);
  term.renderer = Renderer(
      [] {
        const char* ct = std::getenv("COLORTERM");
        return ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
      }());
  const char enter[] = "\x1b[?1049h\x1b[?25l";
  WriteAll(fd, enter, sizeof enter - 1);

  SetTerminalRestore(RestoreTerminal);
  std::atexit(RestoreTerminal);
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  CatchFatalSignals();
  SetServiceProc(ServiceStep::Screen, ScreenServiceStep);
  return true;
}

// Safe in a signal handler: the bytes are prepared beforehand.
void RestoreTerminal() {
  if (!term.active) return;
  term.active = false;
  WriteAll(term.fd, term.leaveText.data(), term.leaveText.size());
  tcsetattr(term.fd, TCSAFLUSH, &term.saved);
  ::close(term.fd);
  term.fd = -1;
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
  if (!term.active || !VideoReady()) return;
  auto now = std::chrono::steady_clock::now();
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
  if (!term.out.empty()) WriteAll(term.fd, term.out.data(), term.out.size());
}

int TerminalInputFd() { return term.active ? term.fd : -1; }

void TerminalWrite(std::string_view bytes) {
  if (term.active) WriteAll(term.fd, bytes.data(), bytes.size());
}

void AddTerminalRestoreText(std::string_view bytes) {
  term.restoreText.append(bytes);
  PrepareLeaveText();
}

void SetPointerCell(int x, int y, bool shown) {
  term.pointerX = x, term.pointerY = y, term.pointerShown = shown;
}

}  // namespace host
