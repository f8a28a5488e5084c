/*
 * Runs a menu bar or popup menu in its own event loop and returns the chosen command, or 0 for
 * none. ExecMenu offers an event to the open levels from the deepest box up to level 0; a level
 * that uses it blanks it, otherwise its parent gets a try. Input does not open submenus directly:
 * it queues or arms a CmdOpenSubmenu event, which comes back through the same loop. The highlight
 * is kept in the Menu as its current item, so the levels and the drawing share it.
 */
#include "ui/ExecMenu.h"

#include "ui/Commands.h"
#include "ui/PopupMenu.h"
#include "ui/ScreenView.h"
#include "ui/Window.h"

namespace {

// One open level: the menu bar or a box.
struct Level {
  Menu* menu = nullptr;
  Rect rect;                 // screen rectangle: the bar row or the box
  PopupMenu* box = nullptr;  // nil for a menu bar
  bool horizontal = false;
};

Event OpenSubmenuEvent(MenuItem* item) {
  Event e;
  e.what = EvCommand;
  e.command = CmdOpenSubmenu;
  e.info = reinterpret_cast<intptr_t>(item);
  return e;
}

// Yields nil for an empty menu or one made up of separators.
MenuItem* FirstNamed(Menu* menu) {
  for (MenuItem* p = menu->Items; p != nullptr; p = p->Next)
    if (!IsSeparator(p)) return p;
  return nullptr;
}

// The next named item after `from` (the first when from is nil), wrapping
// past the end; trailing separators are skipped.
MenuItem* NextNamed(Menu* menu, MenuItem* from) {
  MenuItem* p = from != nullptr ? from->Next : menu->Items;
  for (; p != nullptr; p = p->Next)
    if (!IsSeparator(p)) return p;
  return FirstNamed(menu);
}

// Keeps the last named item seen before from. With A, separator, B: from B it gives A; from A
// nothing precedes, so the second loop runs on to the end and gives B. With from nil the first
// loop already covers the whole chain.
MenuItem* PrevNamed(Menu* menu, MenuItem* from) {
  MenuItem* last = nullptr;
  for (MenuItem* p = menu->Items; p != nullptr && p != from; p = p->Next)
    if (!IsSeparator(p)) last = p;
  if (last != nullptr) return last;
  // Wrap to the last named item of the chain.
  for (MenuItem* p = from != nullptr ? from : menu->Items; p != nullptr; p = p->Next)
    if (!IsSeparator(p)) last = p;
  return last;
}

class MenuRun {
 public:
  MenuRun(Menu* menu, bool horizontal, Window* window) : window_(window) {
    levels_[0].menu = menu;
    levels_[0].horizontal = horizontal;
  }

  Level& Top() { return levels_[0]; }
  int SubCount() const { return subCount_; }

  void RedrawItem(int level, MenuItem* item) {
    if (item == nullptr) return;
    Level& lv = levels_[level];
    // A box draws its own items; those of a bar are drawn by the window, which is asked by
    // message.
    if (lv.box != nullptr)
      lv.box->DrawItem(item);
    else if (window_ != nullptr)
      Message(window_, EvCommand, CmdMenuBarItem, reinterpret_cast<intptr_t>(item), nullptr);
  }

  void SetCurrent(int level, MenuItem* item) {
    Menu* menu = levels_[level].menu;
    MenuItem* old = FindCurrentMenuItem(menu);
    if (old == item) return;
    // Changed before the two redraws, so that both items are drawn under the new state.
    SetCurrentMenuItem(menu, item);
    RedrawItem(level, old);
    RedrawItem(level, item);
  }

  Rect ItemRect(int level, MenuItem* item) {
    Rect r = levels_[level].rect;
    GetMenuItemRect(levels_[level].menu, item, r, levels_[level].horizontal);
    return r;
  }

  MenuItem* ItemAt(int level, Point where) {
    // A separator under the pointer counts as no item.
    for (MenuItem* p = levels_[level].menu->Items; p != nullptr; p = p->Next)
      if (ItemRect(level, p).Contains(where)) return IsSeparator(p) ? nullptr : p;
    return nullptr;
  }

  // Opens a box for menu beside or below anchor; as level 0 (a popup) or as
  // the next submenu level. Returns false when it cannot be opened.
  bool OpenMenuBox(const Rect& anchor, Menu* menu, bool below, bool isSubmenu) {
    // levels_ has one slot more than MaxSubMenuLevels, for level 0, so this keeps the index
    // subCount_ + 1 inside the array.
    if (isSubmenu && subCount_ >= MaxSubMenuLevels) return false;
    Rect work;
    TheScreenView->GetClientRect(work);
    Point size = PopupMenuSize(menu);
    int w = size.x, h = size.y;
    int x, y;
    if (below) {
      x = anchor.a.x == 0 ? 0 : anchor.a.x - 1;
      y = anchor.b.y;
      // Flips above the bar if the box does not fit below but does fit above. With the anchor on
      // row 20, height 6 and a work area ending at 25, y = 21 would reach 27, so y becomes 14.
      if (y + h > work.b.y && h < y) y = anchor.a.y - h;
    } else {
      x = anchor.b.x;
      y = anchor.a.y;
      if (y + h > work.b.y) {
        // Beside an item, a box too tall for the space below is aligned with the anchor's bottom
        // instead, but starts no higher than the work area.
        y = anchor.b.y - h;
        if (y < work.a.y) y = work.a.y;
      }
    }
    // Below a bar the box is shifted left: anchor 70 to 78, width 20 and a right limit of 80 turn
    // x = 69 into 57. Beside an item it goes to the anchor's other side. Either way the left edge
    // of the work area wins.
    if (x + w > work.b.x) {
      if (below)
        x -= w - (anchor.b.x - anchor.a.x);
      else
        x = anchor.a.x - w;
      if (x < work.a.x) x = work.a.x;
    }
    Rect bounds(x, y, x + w, y + h);
    auto* box = new PopupMenu(bounds, menu);
    if (box == nullptr) return false;
    box->Locate(bounds);
    // The default item becomes the highlighted one, so whoever sets or clears the default before
    // opening decides whether the box starts with a highlight.
    SetCurrentMenuItem(menu, FindDefaultMenuItem(menu));
    TheScreenView->Insert(box);
    int level = isSubmenu ? subCount_ + 1 : 0;
    Level& lv = levels_[level];
    lv.menu = menu;
    lv.box = box;
    lv.horizontal = false;
    lv.rect = box->Bounds();
    if (isSubmenu) subCount_ = level;
    return true;
  }

  // Destroys the boxes of the levels above n, deepest first.
  void CloseLevels(int n) {
    // The deepest box goes first, and its slot is reset before the count drops, so no level at or
    // below subCount_ holds a destroyed box.
    while (subCount_ > n) {
      Level& lv = levels_[subCount_];
      DestroyView(lv.box);
      lv = Level{};
      --subCount_;
    }
  }

  void CloseTopBox() {
    if (levels_[0].box != nullptr) {
      DestroyView(levels_[0].box);
      levels_[0].box = nullptr;
    }
  }

  // The sub-menu of level's Current item, opened as the next level.
  void OpenSubmenuOf(int level, MenuItem* item) {
    Menu* sub = SubMenuOf(item);
    // An item without a submenu still has an effect: boxes hanging off its neighbours are closed.
    if (sub == nullptr) {
      CloseLevels(level);
      return;
    }
    if (level < subCount_ && levels_[level + 1].menu == sub) {
      // Already shown: close what no longer hangs off a Current item.
      for (int k = level + 2; k <= subCount_; ++k) {
        MenuItem* parent = FindCurrentMenuItem(levels_[k - 1].menu);
        if (parent == nullptr || SubMenuOf(parent) != levels_[k].menu) {
          CloseLevels(k - 1);
          break;
        }
      }
      return;
    }
    CloseLevels(level);
    Rect anchor = ItemRect(level, item);
    if (!levels_[level].horizontal) {
      // Widened by a row each way, so for an item on row 5 the box starts at row 4, or ends just
      // below row 6 when aligned at the bottom.
      anchor.a.y = int16_t(anchor.a.y - 1);
      anchor.b.y = int16_t(anchor.b.y + 1);
    }
    OpenMenuBox(anchor, sub, levels_[level].horizontal, true);
  }

  // Returns the command to end the menu with, or 0 to go on, whether or not the event was used.
  uint16_t Track(int level, Event& event) {
    switch (event.what) {
      case EvCommand:
        return TrackCommand(level, event);
      case EvMouseDown:
      case EvMouseMove:
      case EvMouseUp:
        return TrackMouse(level, event);
      case EvKeyDown:
        return TrackKey(level, event);
      default:
        return 0;
    }
  }

 private:
  static void Consume(Event& event) { event = Event{}; }

  uint16_t TrackCommand(int level, Event& event) {
    if (event.command != CmdOpenSubmenu || event.info == 0) return 0;
    auto* item = reinterpret_cast<MenuItem*>(event.info);
    // A delayed request may arrive after the highlight has moved on; it opens nothing unless its
    // item is still current at this level.
    if (item != FindCurrentMenuItem(levels_[level].menu)) return 0;
    Consume(event);
    OpenSubmenuOf(level, item);
    return 0;
  }

  uint16_t TrackMouse(int level, Event& event) {
    Level& lv = levels_[level];
    // Left unconsumed, so that the parent levels can test their own rectangles.
    if (!lv.rect.Contains(event.where)) return 0;
    // Show again the chain of items that leads to this box.
    for (int j = 0; j < level; ++j)
      for (MenuItem* p = levels_[j].menu->Items; p != nullptr; p = p->Next)
        if (SubMenuOf(p) == levels_[j + 1].menu) {
          SetCurrent(j, p);
          break;
        }
    MenuItem* hit = ItemAt(level, event.where);
    if (hit == nullptr) {
      // On a bar, or in a box with a submenu open, the highlight stays put over a gap or
      // separator. The deepest box drops it.
      if (lv.horizontal || level != subCount_) {
        Consume(event);
        return 0;
      }
      SetCurrent(level, nullptr);
    } else {
      SetCurrent(level, hit);
    }
    Menu* sub = hit != nullptr ? SubMenuOf(hit) : nullptr;
    if (event.what == EvMouseUp) {
      Consume(event);
      if (hit != nullptr && IsCommandItem(hit)) return hit->Command;
      if (sub != nullptr) {
        // Without a default, OpenMenuBox highlights nothing, as suits a box opened by mouse.
        SetDefaultMenuItem(sub, nullptr);
        QueueEvent(OpenSubmenuEvent(hit));
      }
      return 0;
    }
    if (sub != nullptr) SetDefaultMenuItem(sub, nullptr);
    // Only a move inside a box waits, so that crossing items on the way elsewhere does not open
    // their boxes at once. Presses and moves along the bar use 0.
    uint32_t delay = event.what == EvMouseMove && !lv.horizontal ? SubMenuDelayTicks : 0;
    // Armed for items without a submenu too, since OpenSubmenuOf then closes the deeper boxes.
    // With no item, info is 0 and TrackCommand ignores the request.
    SetTimerEvent(OpenSubmenuEvent(hit), delay);
    Consume(event);
    return 0;
  }

  // After a move along the bar while a box was open: the new item's box
  // opens with an item highlighted.
  static void GiveDefault(MenuItem* item) {
    if (Menu* sub = item != nullptr ? SubMenuOf(item) : nullptr)
      if (FindDefaultMenuItem(sub) == nullptr) SetDefaultMenuItem(sub, FirstNamed(sub));
  }

  uint16_t TrackKey(int level, Event& event) {
    Level& lv = levels_[level];
    Menu* menu = lv.menu;
    MenuItem* cur = FindCurrentMenuItem(menu);
    // Deeper levels get the key first, so when this is true the box below has already declined it.
    bool deeperOpen = level < subCount_;
    bool canOpen = cur != nullptr && SubMenuOf(cur) != nullptr && !deeperOpen;
    KeyCode key = event.keyCode;
    switch (key) {
      case KbLeft:
        if (!lv.horizontal) {
          // The deepest box passes Left on. A parent box then closes that submenu, while a bar
          // moves to its previous item.
          if (!deeperOpen) return 0;
          CloseLevels(level);
        } else {
          MenuItem* next = PrevNamed(menu, cur);
          SetCurrent(level, next);
          // With a box open, moving along the bar opens the new item's box in its place;
          // OpenSubmenuOf closes the old one first.
          if (deeperOpen && next != nullptr) {
            GiveDefault(next);
            QueueEvent(OpenSubmenuEvent(next));
          }
        }
        Consume(event);
        return 0;
      case KbRight:
        if (!lv.horizontal) {
          // Passed up when there is nothing to open, so Right on a plain item in a box travels up
          // to the bar and moves to the next menu.
          if (!canOpen) return 0;
          QueueEvent(OpenSubmenuEvent(cur));
        } else {
          MenuItem* next = NextNamed(menu, cur);
          SetCurrent(level, next);
          if (deeperOpen && next != nullptr) {
            GiveDefault(next);
            SetTimerEvent(OpenSubmenuEvent(next), 0);
          }
        }
        Consume(event);
        return 0;
      case KbUp:
        if (lv.horizontal) return 0;
        SetCurrent(level, PrevNamed(menu, cur));
        Consume(event);
        return 0;
      case KbDown:
        if (lv.horizontal) {
          if (!canOpen) return 0;
          QueueEvent(OpenSubmenuEvent(cur));
        } else {
          SetCurrent(level, NextNamed(menu, cur));
        }
        Consume(event);
        return 0;
      case KbEnter:
        if (canOpen) {
          QueueEvent(OpenSubmenuEvent(cur));
          Consume(event);
          return 0;
        }
        if (cur != nullptr && IsCommandItem(cur)) {
          Consume(event);
          return cur->Command;
        }
        return 0;
      default:
        break;
    }
    // Letters are matched by scan code, the key's high byte, and Alt is not excluded. The deepest
    // box is asked first, so its letters win over those of its parents.
    if ((key & (KbShiftBits | KbCtrlBit)) == 0) {
      if (MenuItem* hit = FindMenuItemByHotKey(menu, uint8_t(key >> 8))) {
        Consume(event);
        if (IsCommandItem(hit)) return hit->Command;
        SetCurrent(level, hit);
        QueueEvent(OpenSubmenuEvent(hit));
        return 0;
      }
    }
    // Shortcuts work with any shift keys (Ctrl+P while a box is open).
    if (uint16_t command = FindMenuCommandByKey(menu, key)) {
      Consume(event);
      return command;
    }
    return 0;
  }

  Level levels_[MaxSubMenuLevels + 1];
  int subCount_ = 0;
  Window* window_;
};

// The deepest view of the focus chain below v.
View* FocusLeaf(View* v) {
  while (v->Current != nullptr) v = v->Current;
  return v;
}

}  // namespace

uint16_t ExecMenu(Rect& bounds, Menu* menu, bool horizontal, Window* window, Event& event) {
  if (menu == nullptr) return 0;
  bool bar = (menu->Flags & MfMenuBar) != 0;
  // A popup is vertical whatever the caller passes.
  MenuRun run(menu, bar ? horizontal : false, window);

  // The window's focus chain is set aside so that no control shows its
  // Cursor while the menu runs.
  View* savedCurrent = nullptr;
  if (window != nullptr) {
    savedCurrent = window->Current;
    window->Current = nullptr;
    HideCursor();
  }

  if (bar) {
    run.Top().rect = bounds;
  } else {
    if (!run.OpenMenuBox(bounds, menu, false, false)) {
      // This early return has to put the focus chain back itself, as the clean-up after the loop
      // is not reached.
      if (window != nullptr) window->Current = savedCurrent;
      return 0;
    }
    // Tells the caller where the popup was placed; for a bar, bounds is input and stays unchanged.
    bounds = run.Top().rect;
  }

  // The press or key that started the menu is handled before the first wait. An event of another
  // kind is overwritten by WaitEvent.
  bool processStart = event.what == EvMouseDown || event.what == EvKeyDown;
  bool pressHeld = event.what == EvMouseDown;
  uint16_t result = 0;
  for (;;) {
    if (!processStart) WaitEvent(event, EvAll, true);
    processStart = false;
    // Noted before Track, which may blank the event.
    bool release = event.what == EvMouseUp;
    // The starting level is fixed here, so a box opened during this pass gets its first event on
    // the next one.
    for (int level = run.SubCount(); level >= 0 && result == 0; --level) {
      if (level > run.SubCount()) continue;
      result = run.Track(level, event);
    }
    if (result != 0) break;
    if (event.what == EvKeyDown && event.keyCode == KbEsc) {
      // Esc closes one box at a time and ends the run once only level 0 is left.
      if (run.SubCount() == 0) break;
      run.CloseLevels(run.SubCount() - 1);
    } else if ((event.what & (EvMouseDown | EvMouseUp)) != 0 && !pressHeld) {
      // A click outside every box acts on what lies under the pointer.
      QueueEvent(event);
      break;
    }
    // Cleared after the test above, so the release of the opening press does not end the menu even
    // outside the boxes; the next click outside does.
    if (release) pressHeld = false;
  }

  // Remembers the highlighted item as the default, which OpenMenuBox highlights when this menu is
  // next run as a popup. It must come before the bar's current item is cleared.
  SetDefaultMenuItem(menu, FindCurrentMenuItem(menu));
  run.CloseLevels(0);
  if (bar) {
    // Fetched before clearing, so the item can be redrawn without its highlight.
    MenuItem* Current = FindCurrentMenuItem(menu);
    SetCurrentMenuItem(menu, nullptr);
    run.RedrawItem(0, Current);
  } else {
    run.CloseTopBox();
  }
  // A submenu request still armed refers to items of this run only.
  SetTimerEvent(Event{}, 0);

  if (window != nullptr) {
    // Restored before FocusLeaf, which follows Current down to the view that must show its cursor
    // again.
    window->Current = savedCurrent;
    FocusLeaf(window)->UpdateCursor(nullptr);
  }
  return result;
}
