// Scroller: a ScrollView with a 32-bit scroll position, content limits and
// line and page steps; scrolling moves the picture on the screen and draws
// only what came into view.
#pragma once

#include <cstdint>

#include "ui/ScrollView.h"

struct LongPoint {
  int32_t x = 0, y = 0;
};

class Scroller : public ScrollView {
 public:
  Scroller(const Rect& bounds, uint16_t barFlags);

  void ChangeBounds(const Rect& bounds) override;
  // The bars show Delta.
  void SyncScrollBars() override;

  // Moves the position and the picture; the bars are not touched.
  void ScrollBy(int32_t dx, int32_t dy);
  void ScrollTo(int32_t x, int32_t y);
  // New content size; the bars' maxima follow, and a position beyond the
  // new end is brought back through ScrollBarChanged.
  void SetLimit(int32_t x, int32_t y);
  void SetVSteps(int32_t page, int32_t line);
  void SetHSteps(int32_t page, int32_t line);

  // Bars' maxima for the limits and a client rectangle; a position beyond
  // the largest one is set to it directly, without scrolling the screen.
  void ClampToLimits(const Rect& client);
  // The largest position in each direction for a client rectangle.
  LongPoint LargestPosition(const Rect& client) const;
  LongPoint LargestPosition();

  LongPoint Delta;  // content column and row at the client's top-left corner
  LongPoint Limit;  // content width and height
  int32_t HLine = 0, VLine = 0;
  int32_t HPage = 0, VPage = 0;
};
