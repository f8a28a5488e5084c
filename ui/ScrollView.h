// ScrollView: a view with up to two scroll bars whose notices arrive as one
// virtual operation, ScrollBarChanged. The object viewers derive from it and
// do their own scrolling; Scroller adds a scroll position of its own.
#pragma once

#include <cstdint>

#include "ui/ScrollBar.h"
#include "ui/View.h"

// Bar flags of ScrollView and ListView.
constexpr uint16_t SvHBar = 0x01;
constexpr uint16_t SvVBar = 0x02;
constexpr uint16_t SvBarKeys = 0x04;

class ScrollView : public View {
 public:
  ScrollView(const Rect& bounds, uint16_t barFlags);

  // Shows the view's position in its bars.
  virtual void SyncScrollBars() {}
  // Reacts to a bar: command CmdVScrollChanged or CmdHScrollChanged, the
  // notice's part and value, and the bar (nil when the view asks itself).
  virtual void ScrollBarChanged(uint16_t command, ScrollPart part, int32_t value, ScrollBar* bar) {
    (void)command, (void)part, (void)value, (void)bar;
  }

  // Turns a bar's notice into ScrollBarChanged and clears it. Derived views
  // call it first in their HandleOwnEvent.
  void HandleScrollCommand(Event& event);

  // The client rectangle as it will be once the bars are docked again in
  // the view's current extent: a resize runs before the docking does.
  void GetClientRectForExtent(Rect& rect);

  ScrollBar* HBar = nullptr;
  ScrollBar* VBar = nullptr;
};
