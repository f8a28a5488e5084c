// The bottom row of the disk window: the key hint of the focused view, or
// the status text of the message line while it is pinned (written since
// the last key press or mouse click).
#pragma once

#include <cstdint>

#include "ui/View.h"

class HintLine : public View {
 public:
  explicit HintLine(const Rect& bounds);

  // Takes the context anew (0 while a status text is pinned, else the root
  // view's help context) and redraws when it changed.
  void Update();
  void Draw(Canvas& canvas) override;

  uint16_t Context = 0;  // last shown; 0: the status text
};
