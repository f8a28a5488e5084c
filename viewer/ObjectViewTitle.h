// The title rows at the top of an object view: the view's title text on the
// first row, then an optional column header word-wrapped below it.
#pragma once

#include "ui/View.h"

class ObjectViewTitle : public View {
 public:
  // Docked at the top; header is a constant text (not owned) or nil.
  ObjectViewTitle(const Rect& bounds, const char* header);
  void Draw(Canvas& canvas) override;

  const char* Header = nullptr;
};

constexpr uint8_t TitleRowAttr = 0x30;
constexpr uint8_t TitleHeaderAttr = 0x8B;
