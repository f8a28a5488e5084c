// The disk window's menu bar: the program's command vocabulary with the
// shortcut keys that reach it from anywhere in the window.
#pragma once

struct Menu;

// The whole bar, or nil when memory is short (nothing is kept then).
Menu* CreateDiskMenu();
