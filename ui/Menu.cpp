/*
 * Builds menus as linked lists of items, searches them and works out where each item is drawn. The
 * builders take the rest of the list as next, so a menu is written as nested calls and put
 * together from its last item back. Ownership passes to the builder at the call: one that runs out
 * of memory frees the lists it was handed. A Menu owns its items and a submenu item owns its Menu,
 * so disposal is recursive. The current and default items are flag bits on the items, moved by
 * shared helpers.
 */
#include "ui/Menu.h"

#include "core/MemBlock.h"
#include "core/Screen.h"
#include "ui/HotLetter.h"

namespace {

MenuItem* AllocItem() {
  auto* item = static_cast<MenuItem*>(MemAlloc(sizeof(MenuItem)));
  // MemAlloc runs no constructor, so the member defaults are assigned here.
  if (item != nullptr) *item = MenuItem{};
  return item;
}

// Param is a Menu for a submenu item and the key text for a command item, so the kind must be
// tested before it is freed.
void FreeItem(MenuItem* item) {
  StrFree(item->Name);
  if (IsSubMenuItem(item))
    DisposeMenu(static_cast<Menu*>(item->Param));
  else if (IsCommandItem(item))
    StrFree(static_cast<char*>(item->Param));
  MemFree(item);
}

}  // namespace

MenuItem* NewItem(const char* name, const char* keyText, uint16_t keyCode, uint16_t command,
                  uint16_t helpCtx, MenuItem* next) {
  // Returning next rather than null keeps the rest of the menu when an item is left out.
  if (name == nullptr || *name == 0 || command == 0) return next;
  MenuItem* item = AllocItem();
  if (item != nullptr) {
    item->Name = StrDup(name);
    if (item->Name != nullptr && keyText != nullptr && *keyText != 0) {
      item->Param = StrDup(keyText);
      if (item->Param == nullptr) {
        // Dropping the name sends a failed key text down the same failure path as a failed name.
        StrFree(item->Name);
        item->Name = nullptr;
      }
    }
  }
  if (item == nullptr || item->Name == nullptr) {
    // MemFree is enough here, as the item owns no strings at this point.
    if (item != nullptr) MemFree(item);
    DisposeMenuItems(next);
    return nullptr;
  }
  item->Command = command;
  item->KeyCode = keyCode;
  item->HelpCtx = helpCtx;
  item->Next = next;
  return item;
}

MenuItem* NewLine(MenuItem* next) {
  MenuItem* item = AllocItem();
  if (item == nullptr) {
    DisposeMenuItems(next);
    return nullptr;
  }
  item->Flags = MiSeparator;
  item->Next = next;
  return item;
}

MenuItem* NewSubMenu(const char* name, uint16_t helpCtx, Menu* subMenu, MenuItem* next) {
  if (name == nullptr || *name == 0) {
    // The submenu already belongs to this call, so it is freed even when the item is left out.
    DisposeMenu(subMenu);
    return next;
  }
  MenuItem* item = AllocItem();
  if (item != nullptr) item->Name = StrDup(name);
  if (item == nullptr || item->Name == nullptr) {
    if (item != nullptr) MemFree(item);
    DisposeMenu(subMenu);
    DisposeMenuItems(next);
    return nullptr;
  }
  item->HelpCtx = helpCtx;
  item->Param = subMenu;
  item->Next = next;
  return item;
}

Menu* NewMenu(MenuItem* items) {
  if (items == nullptr) return nullptr;
  auto* menu = static_cast<Menu*>(MemAlloc(sizeof(Menu)));
  if (menu == nullptr) {
    DisposeMenuItems(items);
    return nullptr;
  }
  *menu = Menu{};
  menu->Items = items;
  // The first named item is where the menu opens.
  for (MenuItem* item = items; item != nullptr; item = item->Next) {
    if (!IsSeparator(item)) {
      item->Flags |= MiDefault;
      break;
    }
  }
  return menu;
}

void DisposeMenuItems(MenuItem* first) {
  while (first != nullptr) {
    // The link is read first, because FreeItem releases the memory that holds it.
    MenuItem* next = first->Next;
    FreeItem(first);
    first = next;
  }
}

void DisposeMenu(Menu* menu) {
  if (menu == nullptr) return;
  DisposeMenuItems(menu->Items);
  MemFree(menu);
}

static MenuItem* FindMarked(Menu* menu, uint16_t mark) {
  if (menu == nullptr) return nullptr;
  for (MenuItem* item = menu->Items; item != nullptr; item = item->Next)
    if (!IsSeparator(item) && (item->Flags & mark) != 0) return item;
  return nullptr;
}

// The old mark is cleared before the new one is set. A null item or a separator therefore leaves
// the menu without that mark.
static void SetMarked(Menu* menu, MenuItem* item, uint16_t mark) {
  if (MenuItem* old = FindMarked(menu, mark)) old->Flags &= uint16_t(~mark);
  if (item != nullptr && !IsSeparator(item)) item->Flags |= mark;
}

MenuItem* FindCurrentMenuItem(Menu* menu) { return FindMarked(menu, MiCurrent); }
MenuItem* FindDefaultMenuItem(Menu* menu) { return FindMarked(menu, MiDefault); }
void SetCurrentMenuItem(Menu* menu, MenuItem* item) { SetMarked(menu, item, MiCurrent); }
void SetDefaultMenuItem(Menu* menu, MenuItem* item) { SetMarked(menu, item, MiDefault); }

// Both the hot letter of the name and that of the key text count; the first item in list order
// wins.
MenuItem* FindMenuItemByHotKey(Menu* menu, uint8_t scanCode) {
  if (menu == nullptr || scanCode == 0) return nullptr;
  for (MenuItem* item = menu->Items; item != nullptr; item = item->Next) {
    if (IsSeparator(item)) continue;
    if (HotLetterScanCode(item->Name) == scanCode) return item;
    if (HotLetterScanCode(KeyTextOf(item)) == scanCode) return item;
  }
  return nullptr;
}

// Submenus are searched where they stand in the list, so a match inside an earlier submenu comes
// before a later item of this menu.
uint16_t FindMenuCommandByKey(Menu* menu, uint16_t keyCode) {
  if (menu == nullptr || keyCode == 0) return 0;
  for (MenuItem* item = menu->Items; item != nullptr; item = item->Next) {
    if (IsCommandItem(item)) {
      if (item->KeyCode == keyCode) return item->Command;
    } else if (Menu* sub = SubMenuOf(item)) {
      if (uint16_t command = FindMenuCommandByKey(sub, keyCode)) return command;
    }
  }
  return 0;
}

int16_t MenuBarItemWidth(const MenuItem* item) {
  // A nameless item is drawn one column wide on the bar; hit-testing uses
  // the same width so that clicks after it land where the titles are drawn.
  if (item->Name == nullptr) return 1;
  uint16_t width = 0;
  MeasureLine(item->Name, 0, true, 32, width);
  return int16_t(width);
}

// On entry rect is the bar or box, on return the item's area, empty when the item is not found. On
// a bar starting at 0 with widths 6 and 8, the second item spans 6 to 14. In a box the first item
// is one row below the top edge and the third is three.
void GetMenuItemRect(Menu* menu, MenuItem* item, Rect& rect, bool horizontal) {
  Rect area = rect;
  rect = Rect{};
  if (menu == nullptr || item == nullptr) return;
  if (horizontal) {
    int16_t x = area.a.x;
    for (MenuItem* p = menu->Items; p != nullptr; p = p->Next) {
      int16_t width = MenuBarItemWidth(p);
      if (p == item) {
        rect = Rect(x, area.a.y, x + width, area.b.y);
        return;
      }
      x = int16_t(x + width);
    }
    return;
  }
  int16_t row = int16_t(area.a.y + 1);
  for (MenuItem* p = menu->Items; p != nullptr; p = p->Next, ++row) {
    if (p == item) {
      rect = Rect(area.a.x + 2, row, area.b.x - 2, row + 1);
      return;
    }
  }
}
