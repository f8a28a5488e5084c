// The choice of the text encoding: the three-item menu built once when the
// viewer starts, and the command that runs it.
#pragma once

#include <cstdint>

#include "viewer/ViewCommands.h"

struct Menu;

// DOS, code page 1251, UTF-16 (commands 1 to 3); nil when it could not be
// built. Never freed.
extern Menu* EncodingMenu;

// Builds EncodingMenu (again, when called a second time).
void BuildEncodingMenu();
// The viewer's start-up; the main program calls it first of all.
void InitObjectViewUnit();

// Runs EncodingMenu as a popup at column ScreenWidth / 2 - 25, row 5, with
// every command enabled while it is open. A choice makes that encoding the
// current one and broadcasts CmdEncodingChanged to the views; leaving the
// menu changes nothing.
void SelectEncoding();
