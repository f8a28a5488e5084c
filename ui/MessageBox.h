// MessageBox: a formatted message with up to four buttons; the system's way
// of reporting errors and asking yes/no questions.
#pragma once

#include <cstdint>

#include "core/FormatArgs.h"

// Buttons; the low two bits choose the focus: 3 leaves it on the last
// button, any other value puts it on the first.
using MsgBoxFlags = uint16_t;
constexpr MsgBoxFlags MbYes = 0x100;
constexpr MsgBoxFlags MbNo = 0x200;
constexpr MsgBoxFlags MbOk = 0x400;
constexpr MsgBoxFlags MbCancel = 0x800;
constexpr MsgBoxFlags MbFocusLast = 0x003;

constexpr int MaxMessageText = 511;

// text is shown as it is when params is nil, else formatted with them; at
// most MaxMessageText characters. Returns the command of the chosen button
// (CmdYes, CmdNo, CmdOk, CmdCancel); Esc and Alt+F4 give CmdCancel.
uint16_t MessageBox(const char* text, const ArgView* params, MsgBoxFlags flags);
inline uint16_t MessageBox(const char* text, ArgView params, MsgBoxFlags flags) {
  return MessageBox(text, &params, flags);
}
