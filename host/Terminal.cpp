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

#include "host/CodePage866.h"
#include "host/Machine.h"
#include "host/Video.h"

namespace host {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<uint8_t, 8> AnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<uint32_t, 16> VgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct Utf8Glyph {
  char bytes[3];
  uint8_t length;
};

// Every byte through the one code page table; a control code (C0, DEL or
// C1) never reaches the terminal, whatever the table says.
std::array<Utf8Glyph, 256> MakeGlyphs() {
  std::array<Utf8Glyph, 256> glyphs{};
  for (int byte = 0; byte < 256; ++byte) {
    char32_t u = Cp866ToUnicode(uint8_t(byte));
    Utf8Glyph& g = glyphs[size_t(byte)];
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
      g.bytes[0] = ' ', g.length = 1;
    } else {
      g.length = uint8_t(Cp866ToUtf8(uint8_t(byte), g.bytes));
    }
  }
  return glyphs;
}
const std::array<Utf8Glyph, 256> Glyphs = MakeGlyphs();

void AppendNumber(std::string& out, unsigned value) {
  char digits[10];
  int n = 0;
  do digits[n++] = char('0' + value % 10), value /= 10;
  while (value);
  while (n) out += digits[--n];
}

}  // namespace

void Renderer::MoveTo(int x, int y, std::string& out) {
  if (termX_ == x && termY_ == y) return;
  if (termY_ == y && termX_ >= 0 && x > termX_) {
    out += "\x1b[";
    if (x - termX_ > 1) AppendNumber(out, unsigned(x - termX_));
    out += 'C';
  } else {
    out += "\x1b[";
    AppendNumber(out, unsigned(y + 1));
    out += ';';
    AppendNumber(out, unsigned(x + 1));
    out += 'H';
  }
  termX_ = x, termY_ = y;
}

void Renderer::Sgr(uint8_t attr, std::string& out) {
  if (attr_ == attr) return;
  attr_ = attr;
  int fg = attr & 0x0F, bg = attr >> 4;
  out += "\x1b[0;";
  if (trueColor_) {
    for (int part = 0; part < 2; ++part) {
      uint32_t rgb = VgaPalette[size_t(part ? bg : fg)];
      out += part ? ";48;2;" : "38;2;";
      AppendNumber(out, rgb >> 16);
      out += ';';
      AppendNumber(out, (rgb >> 8) & 0xFF);
      out += ';';
      AppendNumber(out, rgb & 0xFF);
    }
  } else {
    AppendNumber(out, (fg < 8 ? 30u : 90u) + AnsiOfPc[size_t(fg & 7)]);
    out += ';';
    AppendNumber(out, (bg < 8 ? 40u : 100u) + AnsiOfPc[size_t(bg & 7)]);
  }
  out += 'm';
}

void Renderer::Render(const Frame& frame, std::string& out) {
  size_t count = size_t(frame.columns) * size_t(frame.rows);
  bool full = !valid_ || frame.columns != columns_ || frame.rows != rows_;
  if (full) {
    valid_ = true;
    columns_ = frame.columns, rows_ = frame.rows;
    last_.assign(count, 0);
    drawn_.assign(count, false);
    attr_ = -1, termX_ = -1, termY_ = -1;
    cursorOn_ = true;  // unknown: hide it before drawing
    cursorStyle_ = -1;
    out += "\x1b[0m\x1b[2J";
  }
  size_t pointer = frame.pointerShown && frame.pointerX >= 0 && frame.pointerX < frame.columns &&
                           frame.pointerY >= 0 && frame.pointerY < frame.rows
                       ? size_t(frame.pointerY) * size_t(frame.columns) + size_t(frame.pointerX)
                       : count;
  int viewColumns = frame.viewColumns > 0 ? std::min(frame.viewColumns, frame.columns) : frame.columns;
  int viewRows = frame.viewRows > 0 ? std::min(frame.viewRows, frame.rows) : frame.rows;
  for (size_t i = 0; i < count; ++i) {
    uint16_t cell = frame.cells[i];
    // With blinking on, bit 7 blinks; shown as the plain background here.
    if (frame.blink) cell &= 0x7FFF;
    if (i == pointer) cell ^= 0x7700;  // the text pointer inverts the cell's colours
    if (drawn_[i] && cell == last_[i]) continue;
    int x = int(i % size_t(frame.columns)), y = int(i / size_t(frame.columns));
    if (x >= viewColumns || y >= viewRows) continue;
    if (cursorOn_) {
      out += "\x1b[?25l";
      cursorOn_ = false;
    }
    MoveTo(x, y, out);
    Sgr(uint8_t(cell >> 8), out);
    const Utf8Glyph& g = Glyphs[cell & 0xFF];
    out.append(g.bytes, g.length);
    last_[i] = cell;
    drawn_[i] = true;
    // After the last column the terminal waits to wrap: its position is unknown.
    termX_ = x + 1 < viewColumns ? x + 1 : -1;
    if (termX_ < 0) termY_ = -1;
  }

  bool visible = frame.cursorVisible && frame.cursorX >= 0 && frame.cursorX < viewColumns &&
                 frame.cursorY >= 0 && frame.cursorY < viewRows;
  if (visible) {
    // A cursor that starts in the lower half of the character cell is an
    // underline, any other a block; both blink as the VGA cursor does.
    int style = ((frame.cursorShape >> 8) & 0x1F) >= 4 ? 3 : 1;
    MoveTo(frame.cursorX, frame.cursorY, out);
    if (style != cursorStyle_) {
      out += "\x1b[";
      AppendNumber(out, unsigned(style));
      out += " q";
      cursorStyle_ = style;
    }
    if (!cursorOn_) {
      out += "\x1b[?25h";
      cursorOn_ = true;
    }
  } else if (cursorOn_) {
    out += "\x1b[?25l";
    cursorOn_ = false;
  }
}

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

void OnFatalSignal(int signo) {
  if (term.active) {
    WriteAll(term.fd, term.leaveText.data(), term.leaveText.size());
    tcsetattr(term.fd, TCSAFLUSH, &term.saved);
  }
  signal(signo, SIG_DFL);
  raise(signo);
}

// Writes into video memory count as activity, so an idle loop that only
// draws does not block before its drawing is done.
std::vector<uint16_t> seenCells;
void NoteVideoActivity() {
  std::span<uint16_t> cells = VideoMemory(TextSegment);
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
  for (int signo : FatalSignals) signal(signo, OnFatalSignal);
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
  frame.cells = VideoMemory(TextSegment).data();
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
