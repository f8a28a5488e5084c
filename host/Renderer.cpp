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

unsigned Digits(unsigned value) {
  unsigned n = 1;
  while (value >= 10) value /= 10, ++n;
  return n;
}

}  // namespace

void Renderer::MoveTo(int x, int y, std::string& out) {
  if (termX_ == x && termY_ == y) return;
  if (termY_ == y && termX_ >= 0 && x > termX_) {
    const unsigned gap = unsigned(x - termX_);
    // The cells between, sent again as they are, when that is shorter
    // than the move and needs no colour change.
    const size_t from = size_t(y) * size_t(columns_) + size_t(termX_);
    size_t again = 0;
    bool same = attr_ >= 0;
    for (unsigned k = 0; same && k < gap; ++k) {
      const uint16_t cell = last_[from + k];
      same = drawn_[from + k] && (cell >> 8) == attr_;
      again += Glyphs[cell & 0xFF].length;
    }
    if (same && again <= (gap > 1 ? 3 + Digits(gap) : 3)) {
      for (unsigned k = 0; k < gap; ++k) {
        const Utf8Glyph& g = Glyphs[last_[from + k] & 0xFF];
        out.append(g.bytes, g.length);
      }
    } else {
      out += "\x1b[";
      if (gap > 1) AppendNumber(out, gap);
      out += 'C';
    }
  } else if (termY_ >= 0 && y == termY_ + 1 &&
             2 + (x > 0 ? 3 + (x > 1 ? Digits(unsigned(x)) : 0) : 0) <
                 3 + Digits(unsigned(y + 1)) + (x > 0 ? 1 + Digits(unsigned(x + 1)) : 0)) {
    // The next row: a carriage return and a line feed (the screen is in raw
    // mode, and the frame never reaches the terminal's last row with it).
    out += "\r\n";
    if (x > 0) {
      out += "\x1b[";
      if (x > 1) AppendNumber(out, unsigned(x));
      out += 'C';
    }
  } else {
    out += "\x1b[";
    AppendNumber(out, unsigned(y + 1));
    if (x > 0) {
      out += ';';
      AppendNumber(out, unsigned(x + 1));
    }
    out += 'H';
  }
  termX_ = x, termY_ = y;
}

void Renderer::Sgr(uint8_t attr, std::string& out) {
  if (attr_ == attr) return;
  const int fg = attr & 0x0F, bg = attr >> 4;
  // From a known colour only the part that changed; otherwise a reset
  // first (nothing but colours is ever set).
  const bool known = attr_ >= 0;
  const bool fgChanged = !known || (attr_ & 0x0F) != fg;
  const bool bgChanged = !known || (attr_ >> 4) != bg;
  attr_ = attr;
  out += known ? "\x1b[" : "\x1b[0;";
  for (int part = 0; part < 2; ++part) {
    if (part == 0 ? !fgChanged : !bgChanged) continue;
    if (part == 1 && fgChanged) out += ';';
    const int colour = part ? bg : fg;
    if (trueColor_) {
      const uint32_t rgb = VgaPalette[size_t(colour)];
      out += part ? "48;2;" : "38;2;";
      AppendNumber(out, rgb >> 16);
      out += ';';
      AppendNumber(out, (rgb >> 8) & 0xFF);
      out += ';';
      AppendNumber(out, rgb & 0xFF);
    } else {
      const unsigned base = part ? (colour < 8 ? 40u : 100u) : (colour < 8 ? 30u : 90u);
      AppendNumber(out, base + AnsiOfPc[size_t(colour & 7)]);
    }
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
  // An erase to the end of a row reaches the terminal's last column: only
  // where that is the frame's last one shown (a wider terminal keeps what
  // lies beyond the frame as it is).
  const bool eraseToEnd = frame.viewColumns <= frame.columns;
  auto cellAt = [&](size_t i) {
    uint16_t cell = frame.cells[i];
    // With blinking on, bit 7 blinks; shown as the plain background here.
    if (frame.blink) cell &= 0x7FFF;
    if (i == pointer) cell ^= 0x7700;  // the text pointer inverts the cell's colours
    return cell;
  };
  // A blank shows as a space of its colours, which an erase also gives.
  auto blank = [](uint16_t cell) { return (cell & 0xFF) == ' ' || (cell & 0xFF) == 0; };
  for (int y = 0; y < viewRows; ++y) {
    const size_t row = size_t(y) * size_t(frame.columns);
    for (int x = 0; x < viewColumns; ++x) {
      const size_t i = row + size_t(x);
      const uint16_t cell = cellAt(i);
      if (drawn_[i] && cell == last_[i]) continue;
      if (cursorOn_) {
        out += "\x1b[?25l";
        cursorOn_ = false;
      }
      if (blank(cell)) {
        // A run of blanks of one colour: erased rather than written where
        // that is shorter, to the row's end (EL) or within it (ECH); the
        // cursor stays where the run starts.
        int n = 1, changed = 1;
        for (; x + n < viewColumns && cellAt(i + size_t(n)) == cell; ++n)
          if (!(drawn_[i + size_t(n)] && last_[i + size_t(n)] == cell)) ++changed;
        const bool toEnd = eraseToEnd && x + n == viewColumns;
        if (changed >= (toEnd ? 4 : 12)) {
          MoveTo(x, y, out);
          Sgr(uint8_t(cell >> 8), out);
          if (toEnd) {
            out += "\x1b[K";
          } else {
            out += "\x1b[";
            AppendNumber(out, unsigned(n));
            out += 'X';
          }
          for (int k = 0; k < n; ++k) {
            last_[i + size_t(k)] = cell;
            drawn_[i + size_t(k)] = true;
          }
          x += n - 1;
          continue;
        }
      }
      MoveTo(x, y, out);
      Sgr(uint8_t(cell >> 8), out);
      const Utf8Glyph& g = Glyphs[cell & 0xFF];
      out.append(g.bytes, g.length);
      last_[i] = cell;
      drawn_[i] = true;
      // After the last column the terminal waits to wrap: its column is
      // unknown, its row is still this one.
      termX_ = x + 1 < viewColumns ? x + 1 : -1;
    }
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
