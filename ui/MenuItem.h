// One entry of a menu: a singly linked chain of heap records. The chain, its
// texts and sub-menus are built and released by the menu builders.
#pragma once

#include <cstdint>

// MenuItem::Flags.
constexpr uint16_t MiDefault = 0x02;    // where the menu opens
constexpr uint16_t MiSeparator = 0x04;  // a line between items
constexpr uint16_t MiCurrent = 0x10;    // the highlighted item

struct MenuItem {
  MenuItem* Next = nullptr;
  char* Name = nullptr;  // label with '&' hot letter, owned; nil for a separator
  uint16_t Command = 0;  // 0 for a sub-menu item and a separator
  uint16_t KeyCode = 0;  // shortcut, 0 for none
  uint16_t HelpCtx = 0;
  uint16_t Flags = 0;
  // A command item's key text (owned, nil when none); a sub-menu item's
  // sub-menu (owned).
  void* Param = nullptr;
};
