// Splitter: the bar between two docked panes. Dragging it with the mouse
// moves the facing edge of the pane inserted just before it (the child that
// follows it in the owner's child order), which must share its Align.
#pragma once

#include <cstdint>

#include "ui/View.h"

class Splitter : public View {
 public:
  Splitter(const Rect& bounds, uint8_t align);

  void Draw(Canvas& canvas) override;
  void HandleOwnEvent(Event& event) override;
};
