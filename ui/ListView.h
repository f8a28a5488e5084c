// ListView: the scrolling list every list of the program derives from. Items
// are laid out column-major (index = column x Rows + row); a list with a
// vertical bar keeps one column and scrolls by rows, one without lays its
// items out in columns and scrolls sideways. Derived lists supply GetText.
#pragma once

#include <cstdint>

#include "ui/Scroller.h"

// The longest item text.
constexpr int MaxItemText = 255;

// The attribute pair Draw presets for an item; GetText may change it.
struct ListColours {
  uint16_t Attr = 0x8F;
  uint16_t HotAttr = 0;
};

constexpr uint8_t ListFocusedAttr = 0x0F;  // white on black
constexpr uint8_t ListItemAttr = 0x8F;     // white on dark grey

class ListView : public Scroller {
 public:
  // colWidth 0 takes the client width; barFlags as for ScrollView.
  ListView(const Rect& bounds, int16_t colWidth, uint16_t barFlags);

  void Draw(Canvas& canvas) override;
  void ChangeBounds(const Rect& bounds) override;
  void HandleOwnEvent(Event& event) override;
  void SetState(uint16_t bits, bool on) override;
  void ScrollBarChanged(uint16_t command, ScrollPart part, int32_t value, ScrollBar* bar) override;

  virtual void DrawItem(int32_t index);
  // Focuses index (scrolled into view when the event is a key) and posts
  // CmdListFocusChanged when the focus moved.
  virtual void FocusItem(int32_t index, const Event& event);
  // The text of an item: at most MaxItemText characters and a NUL into text
  // (MaxItemText + 1 bytes), for a cell `width` columns wide.
  virtual void GetText(int32_t index, char* text, int16_t width, ListColours& colours) = 0;
  virtual bool IsSelected(int32_t index);
  // Tells the owner at once (broadcast CmdListItemSelected, Info = the list).
  virtual void SelectItem(int32_t index);
  virtual void GetItemRect(int32_t index, Rect& rect);

  // New item count; a focus beyond it is dropped. Nothing is drawn.
  void SetRange(int32_t count);
  void SetFocused(int32_t index, bool makeVisible);
  void MakeFocusedVisible();
  // New item count for a list that fills while it is shown: the lines that
  // came into sight are drawn (the whole view when it shrank into sight),
  // then focusLine, cut to the last line, gets the focus.
  void UpdateRange(int32_t range, int32_t focusLine);

  int32_t Focused = -1;
  int32_t Columns = 1;
  int32_t Range = 0;
  int16_t ColWidth;
  int32_t Rows = 1;

 private:
  void Layout(const Rect& client);
  void PlaceCursor();
};
