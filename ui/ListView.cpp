// ListView: layout, drawing, focus, keys, mouse and bar notices.
#include "ui/ListView.h"

#include <algorithm>
#include <cstring>

namespace {

// Item positions are worked out in 64 bits and can lie far outside the view; clamping keeps them
// from wrapping back into sight when they are narrowed to 16 bits.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -0x7FFF, 0x7FFF)); }

}  // namespace

ListView::ListView(const Rect& bounds, int16_t colWidth, uint16_t barFlags)
    : Scroller(bounds, barFlags) {
  EventMask |= EvMouseDown | EvKeyDown | EvBroadcast;
  State |= SfCursorVis;
  Rect client;
  GetClientRect(client);
  ColWidth = colWidth > 0 ? colWidth : int16_t(client.b.x - client.a.x);
  // Layout, Draw and hit testing divide by ColWidth, so it must not be 0 even when the view has no
  // client width.
  if (ColWidth < 1) ColWidth = 1;
  Options |= OfSelectable;
  SetVSteps(0, 1);
  SetHSteps(0, ColWidth);
}

// Layout -------------------------------------------------------------------------

void ListView::Layout(const Rect& client) {
  const int w = client.b.x - client.a.x, h = client.b.y - client.a.y;
  if (VBar) {
    // One column whenever there is a vertical bar: drawing, hit testing,
    // item rectangles and scrolling then all agree.
    Columns = 1;
    Rows = Range;
    // A page is one row less than the height, so paging keeps one row of the old page in sight.
    VPage = std::max(1, h - 1);
    VLine = 1;
    Limit.x = ColWidth;
    Limit.y = Rows;
  } else {
    Rows = std::max(1, h);
    const int columns = w > ColWidth ? (Range + Rows - 1) / Rows : Range / Rows;
    Columns = std::max(1, columns);
    // The remainder of w is added so that Limit.x - w is a whole number of columns: with w 25,
    // ColWidth 10 and 5 columns the limit is 55, and 55 - 25 = 30.
    Limit.x = int32_t(Columns) * ColWidth + (w > 0 ? w % ColWidth : 0);
    Limit.y = 0;
  }
}

void ListView::SetRange(int32_t count) {
  Range = std::max<int32_t>(count, 0);
  if (Focused >= Range) {
    Focused = -1;
    SetCursor(1, 0);
  }
  // Layout overwrites Limit. The new value is set aside and the old one put back, so that SetLimit
  // starts from the limit that was in force.
  const LongPoint oldLimit = Limit;
  Rect client;
  GetClientRect(client);
  Layout(client);
  // SetLimit sets the bars and brings a position beyond the new end back.
  const LongPoint newLimit = Limit;
  Limit = oldLimit;
  SetLimit(newLimit.x, newLimit.y);
}

void ListView::ChangeBounds(const Rect& bounds) {
  View::ChangeBounds(bounds);
  // Measured against the bars where they will stand, not where they stood.
  Rect client;
  GetClientRectForExtent(client);
  // Layout comes first because it sets the limits that the position is then clamped to.
  Layout(client);
  ClampToLimits(client);
  if (HBar) {
    const int w = client.b.x - client.a.x;
    // A page is cut to whole columns: a width of 25 with columns of 10 pages by 20.
    HPage = (w / ColWidth) * ColWidth;
    HLine = ColWidth;
  }
}

// Items --------------------------------------------------------------------------

void ListView::GetItemRect(int32_t index, Rect& rect) {
  rect = Rect();
  if (index < 0 || index >= Range) return;
  Rect client;
  GetClientRect(client);
  if (VBar) {
    const int64_t row = int64_t(index) - Delta.y;
    rect = Rect(0, Clamp16(row), ColWidth, Clamp16(row + 1));
  } else {
    const int64_t x = int64_t(ColWidth) * (index / Rows) - Delta.x;
    const int w = client.b.x - client.a.x;
    if (x >= w || x + ColWidth <= 0) return;
    const int row = index % Rows;
    rect = Rect(Clamp16(x), row, Clamp16(x + ColWidth), row + 1);
  }
  rect.Intersect(client);
}

void ListView::DrawItem(int32_t index) {
  Rect r;
  GetItemRect(index, r);
  if (!r.Empty()) DrawViewRect(r);
}

bool ListView::IsSelected(int32_t index) { return index == Focused; }

void ListView::SelectItem(int32_t) {
  MessageToOwner(EvBroadcast, CmdListItemSelected, reinterpret_cast<intptr_t>(this));
}

void ListView::PlaceCursor() {
  Rect r;
  GetItemRect(Focused, r);
  if (Focused < 0 || r.Empty())
    SetCursor(1, 0);
  else
    SetCursor(r.a.x + 1, r.a.y);
}

void ListView::SetFocused(int32_t index, bool makeVisible) {
  if (index < 0 || index >= Range) index = -1;
  if (index != Focused) {
    const int32_t old = Focused;
    // Focused must change before the two items are drawn, as Draw picks the colour by comparing
    // each index with it. An index of -1 on either side draws nothing.
    Focused = index;
    DrawItem(old);
    DrawItem(Focused);
    PlaceCursor();
  }
  if (makeVisible && Focused >= 0) MakeFocusedVisible();
}

void ListView::FocusItem(int32_t index, const Event& event) {
  const int32_t old = Focused;
  // Only a key scrolls the item into view; a clicked item is already at least partly in sight. The
  // comparison below uses Focused, not index, because SetFocused turns an index out of range into
  // -1.
  SetFocused(index, event.what == EvKeyDown);
  if (Focused != old) PostEvent(EvCommand, CmdListFocusChanged, reinterpret_cast<intptr_t>(this));
}

void ListView::MakeFocusedVisible() {
  if (Focused < 0) return;
  Rect client;
  GetClientRect(client);
  const int w = client.b.x - client.a.x, h = client.b.y - client.a.y;
  // Scrolls no further than needed: with 5 rows from Delta.y 0, focusing item 7 scrolls to 3,
  // which makes it the bottom row.
  if (VBar) {
    if (Focused < Delta.y)
      ScrollTo(Delta.x, Focused);
    else if (Focused > Delta.y + h - 1)
      ScrollTo(Delta.x, Focused + 1 - std::max(1, h));
  } else {
    // Sideways, the item's whole column is brought in: with w 25, a column from 30 to 40 scrolls
    // to 15. A column wider than the view is aligned on its left edge instead.
    const int32_t x0 = int32_t(Focused / Rows) * ColWidth;
    if (x0 < Delta.x)
      ScrollTo(x0, Delta.y);
    else if (x0 + ColWidth > Delta.x + w)
      ScrollTo(ColWidth <= w ? x0 + ColWidth - w : x0, Delta.y);
  }
  SyncScrollBars();
  PlaceCursor();
}

// Drawing ------------------------------------------------------------------------

void ListView::Draw(Canvas& canvas) {
  Rect area, client;
  GetVisibleRect(&canvas, area);
  GetClientRect(client);
  area.Intersect(client);
  if (area.Empty()) return;
  // Only the cells that touch the visible area are visited, so DrawItem can repaint a single item
  // through this same path.
  const int64_t firstCol = (area.a.x + int64_t(Delta.x)) / ColWidth;
  const int64_t lastCol = (area.b.x + int64_t(Delta.x) - 1) / ColWidth;
  const int64_t firstRow = area.a.y + int64_t(Delta.y);
  int64_t lastRow = area.b.y + int64_t(Delta.y) - 1;
  if (!VBar) lastRow = std::min<int64_t>(lastRow, Rows - 1);
  char text[MaxItemText + 2];
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    for (int64_t col = firstCol; col <= lastCol; ++col) {
      // With a vertical bar Rows equals Range, so cells to the right of the single column get an
      // index past the last item and are written with an empty text.
      const int64_t index = int64_t(Rows) * col + row;
      if (index < 0) continue;
      const int64_t x = int64_t(ColWidth) * col - Delta.x, y = row - Delta.y;
      const Rect cell(Clamp16(x), Clamp16(y), Clamp16(x + ColWidth), Clamp16(y + 1));
      Rect shown = cell;
      shown.Intersect(area);
      if (shown.Empty()) continue;
      ListColours colours;
      colours.Attr = index == Focused ? ListFocusedAttr : ListItemAttr;
      colours.HotAttr = 0;
      size_t length = 0;
      if (index < Range) {
        text[0] = ' ';
        text[1] = '\0';
        // GetText writes behind the leading space and still has its MaxItemText + 1 bytes. The NUL
        // set afterwards at index 255 bounds strlen, leaving the space and at most 254 characters.
        GetText(int32_t(index), text + 1, ColWidth, colours);
        text[MaxItemText] = '\0';
        length = std::strlen(text);
      }
      canvas.Attr = colours.Attr;
      canvas.HotAttr = colours.HotAttr;
      canvas.WriteStr(cell, std::string_view(text, length));
    }
  }
}

void ListView::SetState(uint16_t bits, bool on) {
  View::SetState(bits, on);
  if ((bits & SfFocused) && Focused >= 0) DrawItem(Focused);
}

// Events -------------------------------------------------------------------------

void ListView::HandleOwnEvent(Event& event) {
  HandleScrollCommand(event);
  if (event.what == EvMouseDown) {
    Point p;
    MakeLocal(event.where, p);
    // The inverse of GetItemRect: with Rows 4, ColWidth 10 and Delta.x 10, a click at (12, 1) is
    // column 2, row 1, so index 9. A click past the last item keeps the focus but is still used
    // up.
    const int64_t index = ((p.x + int64_t(Delta.x)) / ColWidth) * Rows + Delta.y + p.y;
    if (index >= 0 && index < Range) FocusItem(int32_t(index), event);
    ClearEvent(event);
    return;
  }
  if (event.what != EvKeyDown || Range <= 0) return;
  Rect client;
  GetClientRect(client);
  const int w = client.b.x - client.a.x;
  const int32_t last = Range - 1;
  int32_t target = -2;  // -2: no focus move
  switch (event.keyCode & ~KbShiftBits) {
    case KbDown:
      // With nothing focused (-1) this moves to item 0.
      if (Focused < last) target = Focused + 1;
      break;
    case KbUp:
      if (Focused > 0) target = Focused - 1;
      break;
    case KbRight:
      if (Columns == 1) {
        // One cell at a time until the item's right edge shows.
        if (w + Delta.x < ColWidth) {
          ScrollBy(1, 0);
          SyncScrollBars();
        }
      } else {
        target = std::min<int32_t>(Focused + Rows, last);
      }
      break;
    case KbLeft:
      if (Columns == 1) {
        if (Delta.x > 0) {
          ScrollBy(-1, 0);
          SyncScrollBars();
        }
      } else {
        target = std::max<int32_t>(Focused - Rows, 0);
      }
      break;
    case KbHome: target = 0; break;
    case KbEnd: target = last; break;
    case KbPgDn:
      // Without a vertical bar the page keys are left uncleared, so other handlers can still use
      // them.
      if (!VBar) return;
      target = std::min<int32_t>(Focused + VPage, last);
      break;
    case KbPgUp:
      if (!VBar) return;
      target = Focused > VPage ? Focused - VPage : 0;
      break;
    default:
      return;
  }
  if (target != -2) FocusItem(int32_t(target), event);
  // A recognised key is used up even when the focus stays, as with Down on the last item.
  ClearEvent(event);
}

// Works in three stages: the bar part becomes an unsigned step, the step is cut to the range 0 to
// largest, and the result becomes a signed move along one axis.
void ListView::ScrollBarChanged(uint16_t command, ScrollPart part, int32_t value, ScrollBar* bar) {
  const bool vertical = command == CmdVScrollChanged;
  if (!vertical && command != CmdHScrollChanged) return;
  const LongPoint largestPoint = LargestPosition();
  const int64_t largest = vertical ? largestPoint.y : largestPoint.x;
  const int64_t d = vertical ? Delta.y : Delta.x;
  const int64_t limit = vertical ? Limit.y : Limit.x;
  const int64_t line = vertical ? VLine : HLine, page = vertical ? VPage : HPage;
  int64_t step = 0, thumb = value;
  switch (part) {
    case SpLineBack:
    case SpLineFwd: step = line; break;
    case SpPageBack:
    case SpPageFwd: step = page; break;
    case SpHome: step = d; break;
    case SpEnd: step = limit - d; break;
    case SpThumbSet:
    case SpThumbTrack:
      // The bar's scale is mapped to positions: value 50 of Max 100 with largest 30 gives position
      // 15.
      if (bar && bar->Max > 0) thumb = int64_t(value) * largest / bar->Max;
      break;
    default: return;
  }
  if (part == SpLineBack || part == SpPageBack) {
    // Near an end the step shrinks to what is left: a page of 10 back from position 3 becomes a
    // step of 3 and counts as SpHome.
    if (step > d) step = d, part = SpHome;
  } else if (part == SpLineFwd || part == SpPageFwd || part == SpEnd) {
    if (d + step > largest) step = largest - d, part = SpEnd;
  }
  int64_t move = 0;
  switch (part) {
    case SpLineBack:
    case SpPageBack: move = -step; break;
    case SpLineFwd:
    case SpPageFwd:
    case SpEnd: move = step; break;
    case SpThumbSet:
    case SpThumbTrack: move = thumb - d; break;
    case SpHome: move = -d; break;
    default: break;
  }
  int64_t dx = 0, dy = 0;
  if (vertical) {
    dy = move;
  } else {
    // With ColWidth 10 and Delta.x 10, a move of 7 yields 0 and a move of 12 yields 10.
    dx = ((Delta.x + move) / ColWidth) * ColWidth - Delta.x;  // whole columns
  }
  ScrollBy(int32_t(dx), int32_t(dy));
  // During a drag only the contents move; the bars and the cursor are brought into line by a later
  // notice such as SpThumbSet.
  if (part == SpThumbTrack) return;
  SyncScrollBars();
  PlaceCursor();
}

void ListView::UpdateRange(int32_t range, int32_t focusLine) {
  Rect client;
  GetClientRect(client);
  // The visible lines are noted before SetRange, which can move Delta when the list shrinks.
  const int32_t top = Delta.y;
  const int32_t bottom = top + (client.b.y - client.a.y);  // the line after the last visible one
  if (range != Range) {
    const int32_t old = Range;
    SetRange(range);
    for (int32_t line = std::max(old, top); line < std::min(range, bottom); ++line) DrawItem(line);
    if (range < old && range < bottom) DrawView();
  }
  // An emptied list gives -1 here, which means no focus.
  if (focusLine >= range || Focused >= range) focusLine = range - 1;
  if (focusLine != Focused) SetFocused(focusLine, true);
}
