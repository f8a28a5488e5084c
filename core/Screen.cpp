#include "core/Screen.h"

#include <cstring>
#include <span>

#include "core/Mouse.h"
#include "host/Machine.h"
#include "host/Video.h"

uint16_t ScreenWidth = 80;
uint16_t ScreenHeight = 25;
uint16_t ScreenSegment = 0xB800;

namespace {

// The visible cells, or nothing when the segment holds no text buffer.
std::span<Cell> ScreenCells() {
  std::span<uint16_t> memory = host::VideoMemory(ScreenSegment);
  if (memory.size() < size_t(ScreenWidth) * ScreenHeight) return {};
  return memory;
}

// Callers pass rectangles on the screen; a stray one is cut to the screen so
// that no write lands outside the text buffer.
Rect OnScreen(const Rect& rect) {
  Rect r = rect;
  r.Intersect(Rect(0, 0, ScreenWidth, ScreenHeight));
  return r;
}

Cell* CellAt(std::span<Cell> cells, int x, int y) {
  return &cells[size_t(y) * ScreenWidth + size_t(x)];
}

uint16_t TextLength(const char* text, uint16_t length) {
  return length ? length : uint16_t(std::strlen(text));
}

// One character of the text writers: with the keep-background bit only the
// foreground is set and the cell keeps its background and blink bits.
Cell TextCell(Cell old, uint8_t ch, uint16_t attr) {
  if (attr & AttrKeepBackground) return Cell((old & 0xF000) | ((attr & 0x0F) << 8) | ch);
  return Cell(((attr & 0xFF) << 8) | ch);
}

// The text writers: text from column x of row y, cut to clip. With hotKeys,
// "&" gives the next character the hot attribute and "&&" writes one "&".
void WriteTextRow(int16_t x, int16_t y, const Rect& clip, const char* text, uint16_t length,
                  uint16_t normal, bool hotKeys, uint16_t hot) {
  Rect c = OnScreen(clip);
  if (y < c.a.y || y >= c.b.y) return;
  length = TextLength(text, length);
  HideMouse(Rect(c.a.x, y, c.b.x, y + 1));
  std::span<Cell> cells = ScreenCells();
  if (!cells.empty()) {
    Cell* const row = CellAt(cells, 0, y);
    const int first = c.a.x, last = c.b.x;  // the columns that may be written
    if (!hotKeys) {
      // Plain text: the part of [x, x + length) inside the clip.
      const int from = std::max<int>(x, first), to = std::min<int>(x + length, last);
      for (int column = from; column < to; ++column)
        row[column] = TextCell(row[column], uint8_t(text[column - x]), normal);
    } else {
      int column = x;
      for (int i = 0; i < length; ++i) {
        uint8_t ch = uint8_t(text[i]);
        uint16_t attr = normal;
        if (ch == '&') {
          if (i + 1 >= length) break;  // a lone "&" at the end ends the output
          ++i;
          ch = uint8_t(text[i]);
          if (ch != '&') attr = hot;
        }
        if (column >= first && column < last) row[column] = TextCell(row[column], ch, attr);
        ++column;
      }
    }
  }
  ShowMouse();
}

}  // namespace

void InitVideo() {
  host::Regs regs;
  regs.ax = 0x1003;  // blinking off: bit 7 of the attribute is a bright background
  regs.bx = 0;
  host::Int10(regs);

  regs = {};
  regs.ax = 0x0F00;
  host::Int10(regs);
  ScreenWidth = regs.ah();
  if (ScreenWidth > 132) ScreenWidth = 132;

  // Adapters without the rows byte leave it 0: that is the 25-row mode.
  uint8_t rowsMinusOne = host::BdaByte(host::bda::RowsMinusOne);
  ScreenHeight = rowsMinusOne ? uint16_t(rowsMinusOne + 1) : 25;

  host::OutPort(0x3CE, 6);
  switch ((host::InPort(0x3CF) >> 2) & 3) {
    case 2: ScreenSegment = 0xB000; break;
    case 3: ScreenSegment = 0xB800; break;
    default: ScreenSegment = 0xA000; break;
  }

  uint16_t pos = 0, shape = 0;
  GetBiosCursor(pos, shape);
  SavedCursorShape = shape;
  CursorShape = shape;
  CursorPos = pos;
  CursorShown = false;
}

void HideMouse(const Rect&) { HideMouseCounted(); }
void ShowMouse() { ShowMouseCounted(); }

void ScreenClearRect(const Rect& rect, uint16_t attr) {
  HideMouse(rect);
  std::span<Cell> cells = ScreenCells();
  Rect r = OnScreen(rect);
  if (!cells.empty() && !r.Empty()) {
    Cell blank = Cell(((attr & 0xFF) << 8) | ' ');
    for (int y = r.a.y; y < r.b.y; ++y) {
      Cell* row = CellAt(cells, r.a.x, y);
      for (int x = r.a.x; x < r.b.x; ++x) *row++ = blank;
    }
  }
  ShowMouse();
}

void ScreenColorRect(const Rect& rect, uint16_t attr) {
  HideMouse(rect);
  std::span<Cell> cells = ScreenCells();
  Rect r = OnScreen(rect);
  if (!cells.empty() && !r.Empty()) {
    for (int y = r.a.y; y < r.b.y; ++y) {
      Cell* row = CellAt(cells, r.a.x, y);
      for (int x = r.a.x; x < r.b.x; ++x, ++row) *row = Cell((*row & 0x00FF) | ((attr & 0xFF) << 8));
    }
  }
  ShowMouse();
}

void ScreenPutCells(const Rect& rect, int16_t rowWidth, const Cell* source) {
  HideMouse(rect);
  std::span<Cell> cells = ScreenCells();
  Rect r = OnScreen(rect);
  if (!cells.empty() && !r.Empty()) {
    for (int y = r.a.y; y < r.b.y; ++y) {
      const Cell* from = source + ptrdiff_t(y - rect.a.y) * rowWidth + (r.a.x - rect.a.x);
      std::memmove(CellAt(cells, r.a.x, y), from, size_t(r.b.x - r.a.x) * sizeof(Cell));
    }
  }
  ShowMouse();
}

void ScreenScrollRect(const Rect& rect, int16_t x, int16_t y) {
  int dx = x - rect.a.x, dy = y - rect.a.y;
  Rect hidden(std::min<int>(rect.a.x, x), std::min<int>(rect.a.y, y), rect.b.x + std::max(dx, 0),
              rect.b.y + std::max(dy, 0));
  HideMouse(hidden);
  std::span<Cell> cells = ScreenCells();
  // Both the source and the destination must lie on the screen.
  Rect dest = rect;
  dest.Move(dx, dy);
  dest = OnScreen(dest);
  Rect src = dest;
  src.Move(-dx, -dy);
  src = OnScreen(src);
  if (!cells.empty() && !src.Empty()) {
    size_t width = size_t(src.b.x - src.a.x);
    auto copyRow = [&](int row) {
      std::memmove(CellAt(cells, src.a.x + dx, row + dy), CellAt(cells, src.a.x, row),
                   width * sizeof(Cell));
    };
    if (dy < 0 || (dy == 0 && dx <= 0)) {
      for (int row = src.a.y; row < src.b.y; ++row) copyRow(row);
    } else {
      for (int row = src.b.y - 1; row >= src.a.y; --row) copyRow(row);
    }
  }
  ShowMouse();
}

void ScreenWriteText(int16_t x, int16_t y, const Rect& clip, const char* text, uint16_t length,
                     uint16_t attr) {
  WriteTextRow(x, y, clip, text, length, attr, false, 0);
}

void ScreenWriteHotText(int16_t x, int16_t y, const Rect& clip, const char* text, uint16_t length,
                        uint32_t attrs) {
  uint16_t normal = uint16_t(attrs);
  uint16_t hot = uint16_t((attrs >> 16 & 0xFF) | (normal & AttrKeepBackground));
  WriteTextRow(x, y, clip, text, length, normal, true, hot);
}
