// The drop-down box of a menu: a double frame with one row per item.
#pragma once

#include "ui/Menu.h"
#include "ui/View.h"

class PopupMenu : public View {
 public:
  // Only the top-left corner of bounds is used; bounds gets the box's size.
  PopupMenu(Rect& bounds, ::Menu* menu);

  void Draw(Canvas& canvas) override;
  virtual void GetItemRect(MenuItem* item, Rect& rect);
  virtual void DrawItem(MenuItem* item);

  ::Menu* Menu;  // shown, not owned
};

// Width and height of the box that shows menu.
Point PopupMenuSize(Menu* menu);

// One row per item from the inner rectangle's top; rows outside the
// canvas's clip are skipped.
void DrawMenuItems(Canvas& canvas, const Rect& inner, MenuItem* first);
