// The drawing primitives of the canvas: fills, texts, cell blocks and the
// toolkit's fixed pictures. All writes go through one loop over the visible
// rectangles, and the shadows of views in front are darkened after each.
#include <cstring>
#include <string>

#include "ui/Canvas.h"
#include "ui/MenuItem.h"
#include "ui/ScreenWriteCount.h"

namespace {

constexpr char CentreMark = '\3';
constexpr char LineEnd = '\r';

// Box and line characters (code page 866).
constexpr char BoxTopLeft = char(0xC9), BoxHorizontal = char(0xCD), BoxTopRight = char(0xBB);
constexpr char BoxVertical = char(0xBA), BoxBottomLeft = char(0xC8), BoxBottomRight = char(0xBC);
constexpr char LineVertical = char(0xB3), LineHorizontal = char(0xC4);
constexpr char LowerHalf = char(0xDC), FullBlock = char(0xDB), UpperHalf = char(0xDF);

uint16_t TextLength(const char* text) {
  size_t n = std::strlen(text);
  return uint16_t(n > 0xFFFF ? 0xFFFF : n);
}

Rect FirstRow(const Rect& rect) {
  Rect r = rect;
  if (r.b.y > r.a.y + 1) r.b.y = int16_t(r.a.y + 1);
  return r;
}

uint8_t BackgroundOf(uint16_t attr) { return uint8_t((attr & 0xF0) >> 4); }

}  // namespace

// The common write loop: rect in local coordinates; write(t, x0, y0) is
// called for every non-empty piece t of rect that is visible, with (x0, y0)
// the unclipped top-left corner on the screen.
template <class Write>
static void WriteLoop(Canvas& canvas, const Rect& rect, Write write) {
  if (canvas.Visible.empty()) return;
  Rect r = rect;
  r.Move(canvas.Origin.x, canvas.Origin.y);
  const int16_t x0 = r.a.x, y0 = r.a.y;
  r.Intersect(canvas.Clip);
  if (r.Empty()) return;
  for (const Rect& v : canvas.Visible) {
    Rect t = r;
    t.Intersect(v);
    if (t.Empty()) continue;
    write(t, x0, y0);
    canvas.ShadeShadows(t);
  }
}

void Canvas::FillRect(const Rect& rect, uint8_t background) {
  const uint16_t attr = uint16_t(((background & 0x0F) << 4) | (Attr & 0x0F));
  WriteLoop(*this, rect, [&](const Rect& t, int16_t, int16_t) {
    NoteScreenWrite(t);
    ScreenClearRect(t, attr);
  });
}

void Canvas::WriteText(const Rect& rect, const char* text, uint16_t length) {
  if (Visible.empty()) return;
  if (!text) text = "";
  Rect r = FirstRow(rect);
  const int width = r.b.x - r.a.x;
  if (text[0] == CentreMark) {
    if (length == 0) length = TextLength(text);
    ++text;
    --length;
    // A centred line with nothing after its marker writes nothing; a length
    // of 0 would otherwise mean "up to the NUL" and write the rest of the text.
    if (length == 0) return;
    if (length < width) r.a.x = int16_t((r.a.x + r.b.x - length) / 2);
  } else if (!(Attr & AttrKeepBackground)) {
    if (length == 0) length = TextLength(text);
    if (length < width) FillRect(Rect(r.a.x + length, r.a.y, r.b.x, r.a.y + 1), BackgroundOf(Attr));
  }
  const uint16_t attr = Attr;
  WriteLoop(*this, r, [&](const Rect& t, int16_t x0, int16_t y0) {
    NoteTextWrite(x0, y0, t, text, length, false);
    ScreenWriteText(x0, y0, t, text, length, attr);
  });
}

void Canvas::WriteStr(const Rect& rect, std::string_view str) {
  if (str.empty()) {
    FillRect(rect, BackgroundOf(Attr));
    return;
  }
  if (str.size() > 255) str = str.substr(0, 255);
  // The text writers stop at a NUL only when no length is given; here the
  // length is always given, so a copy is not needed.
  WriteText(rect, str.data(), uint16_t(str.size()));
}

void Canvas::WriteHotText(const Rect& rect, const char* text, uint16_t length) {
  if (Visible.empty()) return;
  if (!text) text = "";
  Rect r = FirstRow(rect);
  const int width = r.b.x - r.a.x;
  uint16_t n = length;
  if (text[0] == CentreMark || !(Attr & AttrKeepBackground)) {
    uint16_t w = 0;
    n = MeasureLine(text, length, true, uint16_t(width > 0 ? width : 0), w);
    if (text[0] == CentreMark) {
      if (n <= 1) return;
      ++text;
      --n;
    } else {
      if (w < width) FillRect(Rect(r.a.x + w, r.a.y, r.b.x, r.a.y + 1), BackgroundOf(Attr));
      // Nothing of the text is on the line (it starts with a line end, or
      // nothing fits); a length of 0 must not reach the writer.
      if (n == 0) return;
    }
  }
  const uint32_t attrs = uint32_t(Attr) | (uint32_t(HotAttr) << 16);
  WriteLoop(*this, r, [&](const Rect& t, int16_t x0, int16_t y0) {
    NoteTextWrite(x0, y0, t, text, n, true);
    ScreenWriteHotText(x0, y0, t, text, n, attrs);
  });
}

void Canvas::PutCells(int x, int y, int width, int height, const Cell* cells) {
  if (width <= 0 || height <= 0 || !cells) return;
  WriteLoop(*this, Rect(x, y, x + width, y + height), [&](const Rect& t, int16_t x0, int16_t y0) {
    const size_t first = size_t(t.a.y - y0) * size_t(width) + size_t(t.a.x - x0);
    NoteScreenWrite(t);
    ScreenPutCells(t, int16_t(width), cells + first);
  });
}

void Canvas::PutCellRows(int x, int y, int width, int rows, const Cell* cells) {
  for (int i = 0; i < rows; ++i) PutCells(x, y + i, width, 1, cells);
}

void Canvas::WriteWrapped(const Rect& rect, const char* text) {
  // A rectangle without rows has nowhere to write.
  if (rect.b.x < rect.a.x || rect.b.y <= rect.a.y || !text) return;
  Rect line = FirstRow(rect);
  const uint16_t width = uint16_t(rect.b.x - rect.a.x);
  const char* p = text;
  for (;;) {
    uint16_t w = 0;
    const uint16_t n = MeasureLine(p, 0, false, width, w);
    const char* next = p + n;
    if (*next == LineEnd || *next == ' ') ++next;
    if (next == p) break;
    if (n > 0) WriteText(line, p, n);
    if (line.b.y >= rect.b.y) break;
    line.Move(0, 1);
    p = next;
    if (*p == 0) break;
  }
}

namespace {

// One piece of a picture: length characters written at (x, y) over exactly
// their own width, so nothing around them is filled.
void Piece(Canvas& canvas, int x, int y, const char* text, int length) {
  if (length <= 0) return;
  canvas.WriteText(Rect(x, y, x + length, y + 1), text, uint16_t(length));
}

void Run(Canvas& canvas, int x, int y, char ch, int count) {
  if (count <= 0) return;
  const std::string run(size_t(count), ch);
  Piece(canvas, x, y, run.c_str(), count);
}

void BoxRow(Canvas& canvas, const Rect& r, int y, char left, char right) {
  const char l[] = {' ', left, 0};
  const char rt[] = {right, ' ', 0};
  Piece(canvas, r.a.x, y, l, 2);
  Run(canvas, r.a.x + 2, y, BoxHorizontal, r.b.x - 2 - (r.a.x + 2));
  Piece(canvas, r.b.x - 2, y, rt, 2);
}

}  // namespace

void Canvas::DrawBox(const Rect& rect) {
  if (rect.Empty()) return;
  BoxRow(*this, rect, rect.a.y, BoxTopLeft, BoxTopRight);
  const char left[] = {' ', BoxVertical, 0};
  const char right[] = {BoxVertical, ' ', 0};
  for (int y = rect.a.y + 1; y <= rect.b.y - 2; ++y) Piece(*this, rect.a.x, y, left, 2);
  for (int y = rect.a.y + 1; y <= rect.b.y - 2; ++y) Piece(*this, rect.b.x - 2, y, right, 2);
  BoxRow(*this, rect, rect.b.y - 1, BoxBottomLeft, BoxBottomRight);
}

void Canvas::DrawMenuFrame(const Rect& rect) {
  const uint16_t attr = Attr, hot = HotAttr;
  Attr = 0x78;
  HotAttr = 0;
  DrawBox(rect);
  Attr = attr;
  HotAttr = hot;
}

void Canvas::DrawSeparator(const Rect& rect) {
  if (rect.Empty()) return;
  const char vertical[] = {LineVertical, 0};
  if (rect.b.y - rect.a.y > rect.b.x - rect.a.x) {
    for (int y = rect.a.y; y < rect.b.y; ++y) WriteText(Rect(rect.a.x, y, rect.b.x, y + 1), vertical, 1);
  } else {
    const std::string run(size_t(rect.b.x - rect.a.x), LineHorizontal);
    WriteText(FirstRow(rect), run.c_str(), uint16_t(run.size()));
  }
}

void Canvas::DrawButton(const Rect& rect, uint8_t face, const char* caption, uint8_t look) {
  Rect c;
  if (caption) {
    c = Rect(rect.a.x, rect.a.y, rect.b.x - 1, rect.a.y + 1);
    const int wc = rect.b.x - 1 - rect.a.x;
    uint16_t w = 0;
    MeasureLine(caption, 0, true, uint16_t(wc > 0 ? wc : 0), w);
    if (w < wc) {
      c.a.x = int16_t(rect.a.x + (wc - w) / 2);
      c.b.x = int16_t(c.a.x + w);
    }
    if (look & BtPressed) c.Move(1, 0);
    c.Intersect(rect);
  }
  if (rect.Empty()) return;
  Rect screen = rect;
  screen.Move(Origin.x, Origin.y);
  HideMouse(screen);
  FillRect(rect, 7);

  const uint16_t attr = Attr, hot = HotAttr;
  Attr = AttrKeepBackground;
  HotAttr = 0;
  Rect inner = rect;
  switch (look & 0x03) {
    case BtRaised: {
      inner.b.x = int16_t(inner.b.x - 1);
      FillRect(Rect(rect.a.x, rect.a.y, rect.b.x - 1, rect.b.y - 1), face);
      const char lower[] = {LowerHalf, 0}, full[] = {FullBlock, 0};
      Piece(*this, rect.b.x - 1, rect.a.y, lower, 1);
      for (int y = rect.a.y + 1; y < rect.b.y; ++y) Piece(*this, rect.b.x - 1, y, full, 1);
      Run(*this, rect.a.x + 1, rect.b.y - 1, UpperHalf, rect.b.x - rect.a.x - 1);
      break;
    }
    case BtPressed: {
      inner.b.y = int16_t(inner.b.y - 1);
      Rect f(rect.a.x + 1, rect.a.y, rect.b.x + 1, rect.b.y - 1);
      f.Intersect(rect);
      FillRect(f, face);
      break;
    }
    default:
      FillRect(rect, face);
      break;
  }
  Attr = attr;
  HotAttr = hot;

  if (!inner.Empty() && caption) {
    WriteHotText(c, caption, 0);
    if (look & BtFocused) {
      const int x = c.a.x + Origin.x, y = c.a.y + Origin.y;
      if (x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight - 1) MoveCursor(int16_t(x), int16_t(y));
    }
  }
  ShowMouse();
}

void Canvas::DrawTitleBar(const Rect& rect, const char* title, uint16_t /*windowFlags*/, bool active) {
  Rect r = rect;
  r.Move(Origin.x, Origin.y);
  r.Intersect(Clip);
  if (r.Empty()) return;
  bool centred = false;
  int length = 0;
  if (title) {
    if (title[0] == CentreMark) {
      centred = true;
      ++title;
    }
    length = TextLength(title);
  }
  HideMouse(r);
  FillRect(rect, active ? 15 : 7);
  const int tLeft = rect.a.x + 1, tRight = rect.b.x - 1;
  const int tWidth = tRight - tLeft;
  int x = tLeft;
  if (length > tWidth)
    length = tWidth;
  else if (centred)
    x = (tLeft + tRight - length) / 2;
  if (length > 0) {
    Attr = AttrKeepBackground;
    HotAttr = 0;
    WriteText(Rect(x, rect.a.y, tRight, rect.a.y + 1), title, uint16_t(length));
  }
  // The one-row bar has no room for the close, zoom and minimise boxes.
  Attr = 0;
  HotAttr = 0;
  ShowMouse();
}

void Canvas::DrawMenuBarRow(const Rect& rect, const MenuItem* first) {
  const uint16_t attr = Attr, hot = HotAttr;
  const int row = rect.b.y - rect.a.y > 3 ? (rect.a.y + rect.b.y - 3) / 2 : rect.a.y;
  int x = rect.a.x;
  for (const MenuItem* item = first; item; item = item->Next) {
    if (item->Flags & MiCurrent) {
      Attr = 0x0F;
      HotAttr = 0x0C;
    } else {
      Attr = attr;
      HotAttr = hot;
    }
    if (item->Name) {
      uint16_t w = 0;
      MeasureLine(item->Name, 0, true, 32, w);
      WriteHotText(Rect(x, row, x + w, row + 1), item->Name, 0);
      x += w;
    } else {
      x += 1;
    }
  }
  Attr = attr;
  HotAttr = hot;
}
