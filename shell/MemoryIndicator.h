// The free heap memory in bytes, at the right end of the disk window's
// bottom row.
#pragma once

#include <cstdint>

#include "ui/View.h"

class MemoryIndicator : public View {
 public:
  explicit MemoryIndicator(const Rect& bounds);

  // Takes the figure anew and redraws only when its digits changed.
  void Update();
  void Draw(Canvas& canvas) override;

  char Text[16] = {};  // the figure shown, at most 15 characters
};
