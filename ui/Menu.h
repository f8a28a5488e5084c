// Menus: heap records built bottom-up with the builders, their marks and the
// lookups by hot letter and by shortcut key. Running a menu is ExecMenu.
#pragma once

#include <cstdint>

#include "ui/MenuItem.h"
#include "core/Rect.h"

// Menu flags.
constexpr uint16_t MfMenuBar = 0x02;  // the menu serves as a window's menu bar

struct Menu {
  MenuItem* Items = nullptr;  // first item of the chain
  uint16_t Flags = 0;
};

// Builders. Each takes over the chain (and sub-menu) it is given and releases
// it when it fails, so a whole menu can be written as one nested expression.
MenuItem* NewItem(const char* name, const char* keyText, uint16_t keyCode, uint16_t command,
                  uint16_t helpCtx, MenuItem* next);
MenuItem* NewLine(MenuItem* next);
MenuItem* NewSubMenu(const char* name, uint16_t helpCtx, Menu* subMenu, MenuItem* next);
Menu* NewMenu(MenuItem* items);
void DisposeMenuItems(MenuItem* first);
void DisposeMenu(Menu* menu);

// Kinds of items.
inline bool IsSeparator(const MenuItem* item) { return item->Name == nullptr; }
inline bool IsSubMenuItem(const MenuItem* item) { return item->Name != nullptr && item->Command == 0; }
inline bool IsCommandItem(const MenuItem* item) { return item->Name != nullptr && item->Command != 0; }
inline Menu* SubMenuOf(const MenuItem* item) {
  return IsSubMenuItem(item) ? static_cast<Menu*>(item->Param) : nullptr;
}
inline const char* KeyTextOf(const MenuItem* item) {
  return IsCommandItem(item) ? static_cast<const char*>(item->Param) : nullptr;
}

// Marks: at most one current and one default item per menu.
MenuItem* FindCurrentMenuItem(Menu* menu);
MenuItem* FindDefaultMenuItem(Menu* menu);
void SetCurrentMenuItem(Menu* menu, MenuItem* item);
void SetDefaultMenuItem(Menu* menu, MenuItem* item);

// The first item of this level whose hot letter (of its name, or of its key
// text for a command item) sits on the key with this scan code, in either
// keyboard layout; nil for scan code 0 or no match.
MenuItem* FindMenuItemByHotKey(Menu* menu, uint8_t scanCode);
// The command of the first command item, depth first, whose shortcut is
// keyCode; 0 for none. The CommandSet is not consulted.
uint16_t FindMenuCommandByKey(Menu* menu, uint16_t keyCode);

// Width of an item on a menu bar: its name without hot-letter marks; a
// nameless item takes 2 columns.
int16_t MenuBarItemWidth(const MenuItem* item);
// rect: in, the menu's area (a bar row or a box's extent); out, the item's
// rectangle, empty when the item is not in the chain.
void GetMenuItemRect(Menu* menu, MenuItem* item, Rect& rect, bool horizontal);
