// The terminal renderer: the text video memory as escape sequences, drawn
// as a diff against the last frame, every cell through the code page table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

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
  // The cells' write generation (see VideoGeneration): a frame whose cells
  // have the generation of the last one drawn, and whose other fields are
  // the same, is not compared at all. 0: unknown, always compared.
  uint64_t generation = 0;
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

  // The frame's fields other than its cells, as they were last drawn.
  static bool SameFrame(const Frame& a, const Frame& b);

  bool trueColor_;
  bool valid_ = false;
  Frame lastFrame_;  // cells pointer included: another buffer is another frame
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
