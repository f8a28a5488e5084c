// A group of radio buttons or check boxes, one item per row.
#pragma once

#include <cstdint>

#include "ui/View.h"

enum ChoiceKind : uint8_t { CkRadio = 0, CkCheck = 1 };

// Items beyond this many can be neither enabled nor marked.
constexpr int MaxChoiceItems = 32;

class ChoiceGroup : public View {
 public:
  // items: labels one after another, each NUL-terminated, ended by an empty
  // label. marker is drawn at the start of every row ("( ) ", "[ ] "),
  // markChar in the marker's second column of a marked item.
  ChoiceGroup(const Rect& bounds, ChoiceKind Kind, const char* Items, const char* Marker,
              const char* MarkChar);

  void Draw(Canvas& canvas) override;
  void HandleOwnEvent(Event& event) override;
  void SetState(uint16_t bits, bool on) override;

  virtual bool Mark(int item);
  virtual void MovedTo(int item, const Event& event);
  virtual void Press(int item);

  bool ItemEnabled(int item) const;
  // Rows that carry an item: the labels, at most as many as the group has rows.
  int ItemCount();

  ChoiceKind Kind;
  uint32_t EnableMask = 0x0FFFFFFF;  // bit n: item n can be moved to and pressed
  int16_t Sel = 0;                   // Cursor row, -1 none
  const char* Items;
  uint32_t Value = 0;  // radio: the marked item; check: bit n = item n ticked
  const char* Marker;
  const char* MarkChar;
};
