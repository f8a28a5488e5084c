#include "host/Renderer.h"

#include <algorithm>
#include <array>

#include "host/CodePage866.h"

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

bool Renderer::SameFrame(const Frame& a, const Frame& b) {
  return a.generation != 0 && a.generation == b.generation && a.cells == b.cells &&
         a.columns == b.columns && a.rows == b.rows && a.blink == b.blink &&
         a.cursorVisible == b.cursorVisible && a.cursorX == b.cursorX && a.cursorY == b.cursorY &&
         a.cursorShape == b.cursorShape && a.pointerShown == b.pointerShown &&
         a.pointerX == b.pointerX && a.pointerY == b.pointerY && a.viewColumns == b.viewColumns &&
         a.viewRows == b.viewRows;
}

void Renderer::Render(const Frame& frame, std::string& out) {
  // Nothing written to the cells and nothing else changed: nothing to do.
  if (valid_ && SameFrame(frame, lastFrame_)) return;
  lastFrame_ = frame;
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

}  // namespace host
