// The terminal the emulated PC shows its screen on: raw mode, the alternate
// screen, the renderer that turns the text video memory into escape
// sequences, and the exact restoration of the terminal on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Opens the controlling terminal, fixes the text mode from its size
// (columns = min(width, 132), rows = height; smaller than 80 x 25 is refused
// with a message on stderr and false), enters raw mode and the alternate
// screen, registers the restore step with the exit chain and the screen
// flush as the Screen service step. False also when there is no terminal.
bool StartTerminal();
// Restores the terminal exactly as it was found; harmless when not started.
void RestoreTerminal();
bool TerminalActive();

// Headless run: a text mode of the given size and no terminal at all.
void StartHeadless(int columns = 80, int rows = 25);

// Sends the cell buffer to the terminal when it changed: with force at
// once (before blocking for input), otherwise at most every ~16 ms.
void FlushScreen(bool force);

// For the input side: the terminal's fd (-1 when headless), a raw write of
// control sequences, and the sequences that undo them, sent on restore
// before the terminal leaves the alternate screen.
int TerminalInputFd();
void TerminalWrite(std::string_view bytes);
void AddTerminalRestoreText(std::string_view bytes);

// The mouse pointer, drawn only in the terminal output as an inverted cell.
void SetPointerCell(int x, int y, bool shown);

// The renderer on its own: a frame of cells in, the bytes that bring the
// terminal from the previous frame to this one out. Used by the terminal and
// by tests and benchmarks with any sink.
struct Frame {
  int columns = 0, rows = 0;
  const uint16_t* cells = nullptr;  // rows x columns cells
  bool blink = false;               // attribute bit 7: blinking instead of a bright background
  bool cursorVisible = false;
  int cursorX = 0, cursorY = 0;
  uint16_t cursorShape = 0x0607;
  bool pointerShown = false;
  int pointerX = 0, pointerY = 0;
  // The part the terminal can show when it has become smaller than the
  // mode (0: all); the rest is drawn once it fits again.
  int viewColumns = 0, viewRows = 0;
};

class Renderer {
 public:
  explicit Renderer(bool trueColor = false) : trueColor_(trueColor) {}
  // Appends to out what the terminal needs; nothing when the frame equals the
  // last one. The first frame after Invalidate repaints every cell.
  void Render(const Frame& frame, std::string& out);
  void Invalidate() { valid_ = false; }

 private:
  void Sgr(uint8_t attr, std::string& out);
  void MoveTo(int x, int y, std::string& out);

  bool trueColor_;
  bool valid_ = false;
  int columns_ = 0, rows_ = 0;
  std::vector<uint16_t> last_;  // cells as drawn, pointer included
  std::vector<uint8_t> drawn_;  // the cell is on the terminal as last_ says
  int attr_ = -1;               // current SGR attribute, -1 unknown
  int termX_ = -1, termY_ = -1;  // terminal cursor, -1 unknown
  bool cursorOn_ = false;
  int cursorX_ = -1, cursorY_ = -1;
  int cursorStyle_ = -1;
};

}  // namespace host
