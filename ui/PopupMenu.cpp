/*
 * Sizes a menu's box from its items, paints one row per item and repaints a single row on request.
 * Size and drawing rest on one layout, an inner area two columns and one row inside the box with
 * rows in chain order, so a change to it has to be made in both.
 */
#include "ui/PopupMenu.h"

#include "core/Screen.h"
#include "ui/Canvas.h"
#include "ui/CommandSet.h"

namespace {

constexpr uint16_t MaxEntryWidth = 132;

uint16_t TextWidth(const char* text) {
  uint16_t width = 0;
  if (text != nullptr) MeasureLine(text, 0, true, MaxEntryWidth, width);
  return width;
}

}  // namespace

Point PopupMenuSize(Menu* Menu) {
  int widest = 0, count = 0;
  for (MenuItem* p = Menu != nullptr ? Menu->Items : nullptr; p != nullptr; p = p->Next, ++count) {
    if (IsSeparator(p)) continue;
    int width = TextWidth(p->Name);
    // A key text adds its own width plus three columns: a name of 6 with a key text of 3 needs 12,
    // which makes the box at least 17 wide.
    if (const char* key = KeyTextOf(p)) width += TextWidth(key) + 3;
    if (width > widest) widest = width;
  }
  return Point{int16_t(widest + 5), int16_t(count + 2)};
}

PopupMenu::PopupMenu(Rect& bounds, ::Menu* shown)
    : View(Rect(bounds.a.x, bounds.a.y, bounds.a.x + PopupMenuSize(shown).x,
                bounds.a.y + PopupMenuSize(shown).y)),
      Menu(shown) {
  bounds.b.x = int16_t(bounds.a.x + Size.x);
  bounds.b.y = int16_t(bounds.a.y + Size.y);
  Decor = DcShadow;
}

void PopupMenu::Draw(Canvas& canvas) {
  Rect extent;
  GetExtent(extent);
  canvas.DrawMenuFrame(extent);
  canvas.Attr = 0x70;
  canvas.HotAttr = 0x74;
  Rect inner = extent;
  inner.Grow(-2, -1);
  DrawMenuItems(canvas, inner, Menu != nullptr ? Menu->Items : nullptr);
}

void PopupMenu::GetItemRect(MenuItem* item, Rect& rect) {
  GetExtent(rect);
  GetMenuItemRect(Menu, item, rect, false);
}

void PopupMenu::DrawItem(MenuItem* item) {
  Rect rect;
  GetItemRect(item, rect);
  // An item outside the chain has an empty rectangle and repaints nothing.
  if (!rect.Empty()) DrawViewRect(rect);
}

void DrawMenuItems(Canvas& canvas, const Rect& inner, MenuItem* first) {
  // Each row overwrites the canvas colours, so the caller's pair is kept as the base for later
  // rows and put back at the end.
  uint16_t attr = canvas.Attr, hotAttr = canvas.HotAttr;
  int16_t row = inner.a.y;
  for (MenuItem* p = first; p != nullptr && row < inner.b.y; p = p->Next, ++row) {
    Rect line(inner.a.x, row, inner.b.x, row + 1);
    // Rows outside the clip are skipped (the clip is in screen coordinates).
    int16_t screenRow = int16_t(row + canvas.Origin.y);
    if (screenRow < canvas.Clip.a.y || screenRow >= canvas.Clip.b.y) continue;
    uint16_t a = attr, h = hotAttr;
    if ((p->Flags & MiCurrent) != 0) a = 0x0F, h = 0x0C;
    if (!CommandEnabled(p->Command)) {
      // A disabled command keeps its background and gets foreground 8: 0x70 and the hot letter's
      // 0x74 both become 0x78, so the letter no longer stands out.
      a = uint16_t((a & 0xFFF0) | 0x08);
      h = uint16_t((h & 0xFFF0) | 0x08);
    }
    canvas.Attr = a;
    canvas.HotAttr = h;
    if (IsSeparator(p)) {
      canvas.DrawSeparator(line);
      continue;
    }
    canvas.WriteHotText(line, p->Name, 0);
    if (const char* key = KeyTextOf(p)) {
      int16_t width = int16_t(TextWidth(key));
      Rect keyRect(line.b.x - 1 - width, row, line.b.x - 1, row + 1);
      canvas.WriteHotText(keyRect, key, 0);
    } else if (SubMenuOf(p) != nullptr) {
      Rect mark(line.b.x - 2, row, line.b.x - 1, row + 1);
      canvas.WriteText(mark, "\x10", 1);
    }
  }
  canvas.Attr = attr;
  canvas.HotAttr = hotAttr;
}
