// Scroller: position, limits, steps and screen scrolling.
#include "ui/Scroller.h"

#include <algorithm>

Scroller::Scroller(const Rect& bounds, uint16_t barFlags) : ScrollView(bounds, barFlags) {}

LongPoint Scroller::LargestPosition(const Rect& client) const {
  // The client's right and bottom edges: the bars stand at the right and
  // bottom, so these are its width and height.
  LongPoint p;
  // With Limit.x 100 and a client ending at column 39 the largest position is 61; content that
  // fits gives 0 and not a negative number.
  p.x = std::max<int32_t>(0, Limit.x - client.b.x);
  p.y = std::max<int32_t>(0, Limit.y - client.b.y);
  return p;
}

LongPoint Scroller::LargestPosition() {
  Rect client;
  GetClientRect(client);
  return LargestPosition(client);
}

void Scroller::SyncScrollBars() {
  if (VBar) VBar->SetValue(Delta.y);
  if (HBar) HBar->SetValue(Delta.x);
}

void Scroller::ScrollBy(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  Rect client;
  GetClientRect(client);
  if (dx != 0) {
    // Delta changes before the picture moves, because ScrollContents calls Draw for the strips
    // that come into view and they must show the new position. The point passed is the cell that
    // ends up at the client's corner: with dx 3 and a client starting at 0, column 3 moves to
    // column 0.
    Delta.x += dx;
    ScrollContents(client, Point{int16_t(std::clamp<int32_t>(client.a.x + dx, -0x7FFF, 0x7FFF)),
                                 client.a.y});
  }
  if (dy != 0) {
    Delta.y += dy;
    ScrollContents(client, Point{client.a.x,
                                 int16_t(std::clamp<int32_t>(client.a.y + dy, -0x7FFF, 0x7FFF))});
  }
}

void Scroller::ScrollTo(int32_t x, int32_t y) {
  if (x == Delta.x && y == Delta.y) return;
  ScrollBy(int32_t(int64_t(x) - Delta.x), int32_t(int64_t(y) - Delta.y));
}

void Scroller::SetLimit(int32_t x, int32_t y) {
  if (x == Limit.x && y == Limit.y) return;
  Limit.x = x;
  Limit.y = y;
  const LongPoint largest = LargestPosition();
  // The maxima are set first, so a derived ScrollBarChanged finds the bars already at their new
  // range. That override has to move the position; the one inherited here does nothing.
  if (HBar) HBar->SetMax(largest.x);
  if (VBar) VBar->SetMax(largest.y);
  if (Delta.x > largest.x) ScrollBarChanged(CmdHScrollChanged, SpThumbSet, largest.x, nullptr);
  if (Delta.y > largest.y) ScrollBarChanged(CmdVScrollChanged, SpThumbSet, largest.y, nullptr);
}

void Scroller::SetVSteps(int32_t page, int32_t line) {
  VPage = page;
  VLine = line;
  SyncScrollBars();
}

void Scroller::SetHSteps(int32_t page, int32_t line) {
  HPage = page;
  HLine = line;
  SyncScrollBars();
}

void Scroller::ClampToLimits(const Rect& client) {
  const LongPoint largest = LargestPosition(client);
  if (HBar) HBar->SetMax(largest.x);
  if (VBar) VBar->SetMax(largest.y);
  if (Delta.x > largest.x) {
    Delta.x = largest.x;
    if (HBar) HBar->SetValue(Delta.x);
  }
  if (Delta.y > largest.y) {
    Delta.y = largest.y;
    if (VBar) VBar->SetValue(Delta.y);
  }
}

void Scroller::ChangeBounds(const Rect& bounds) {
  // The base call has to come first, because GetClientRectForExtent reads the new Size.
  View::ChangeBounds(bounds);
  Rect client;
  GetClientRectForExtent(client);
  // The view is drawn again after a change of bounds: no screen scrolling.
  ClampToLimits(client);
}
