// A word-wrapped static text: "\r" breaks a line, "\3" at a line start
// centres it. Transparent, so the Owner's background shows around it.
#pragma once

#include "ui/View.h"

class StaticText : public View {
 public:
  StaticText(const Rect& bounds, const char* Text);

  void Draw(Canvas& canvas) override;

  const char* Text;  // referenced, not copied
};
