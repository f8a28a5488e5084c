// Running a menu: a window's menu bar or a drop-down box, with up to four
// levels of submenu boxes, tracked by mouse and keyboard until a command is
// chosen or the menu is left.
#pragma once

#include <cstdint>

#include "core/Events.h"
#include "ui/Menu.h"

class Window;

constexpr int MaxSubMenuLevels = 4;
// Ticks the pointer rests on a submenu item of a box before it opens.
constexpr uint32_t SubMenuDelayTicks = 8;

// bounds: for a menu bar (menu flags MfMenuBar) the window's menu-bar row in
// screen coordinates; for a popup the anchor beside which the box opens, and
// on return the box's screen rectangle. event: the event that started the
// menu (a mouse-down, a key-down or an empty event), used as the working
// record. Returns the chosen command, 0 when the menu was left.
uint16_t ExecMenu(Rect& bounds, Menu* menu, bool horizontal, Window* window, Event& event);
