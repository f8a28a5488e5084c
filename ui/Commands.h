// The toolkit's own command numbers. Commands 1 to 255 are switched on and
// off through the CommandSet; the program's commands have their own header.
#pragma once

#include <cstdint>

constexpr uint16_t CmdClose = 4;
constexpr uint16_t CmdZoom = 5;
constexpr uint16_t CmdResize = 6;
constexpr uint16_t CmdMove = 7;
constexpr uint16_t CmdMinimize = 8;
constexpr uint16_t CmdRedrawTitle = 9;
constexpr uint16_t CmdOk = 10;
constexpr uint16_t CmdCancel = 11;
constexpr uint16_t CmdYes = 12;
constexpr uint16_t CmdNo = 13;
constexpr uint16_t CmdDefault = 14;           // broadcast
constexpr uint16_t CmdMenuBarItem = 47;
constexpr uint16_t CmdOpenSubmenu = 49;
constexpr uint16_t CmdReleaseFocus = 51;      // asked through Valid
constexpr uint16_t CmdVScrollChanged = 53;
constexpr uint16_t CmdHScrollChanged = 54;
constexpr uint16_t CmdListItemSelected = 56;  // broadcast
constexpr uint16_t CmdListFocusChanged = 57;
constexpr uint16_t CmdChoiceChanged = 58;
constexpr uint16_t CmdGrabDefault = 61;       // broadcast
constexpr uint16_t CmdReleaseDefault = 62;    // broadcast
constexpr uint16_t CmdRestore = 904;
constexpr uint16_t CmdMaximize = 905;
