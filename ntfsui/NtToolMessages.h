// The message boxes of the NT tools: information boxes with one "&OK", and
// errors that show a 16-bit result code in the box's text.
#pragma once

#include <cstdint>

#include "ui/MessageBox.h"

// Yes and No with the focus on No, OK and Cancel with the focus on Cancel.
inline constexpr MsgBoxFlags YesNoFocusNo = MbYes | MbNo | MbFocusLast;
inline constexpr MsgBoxFlags OkCancelFocusCancel = MbOk | MbCancel | MbFocusLast;

void NtToolInfo(const char* text);
// `format` holds one "%S" for the name.
void NtToolNamedInfo(const char* format, const char* name);
// `format` holds one "%04hx" or "%hx" for the code.
void NtToolError(const char* format, uint16_t code);
// `format` holds one "%S" for the name, then one "%04hx" for the code.
void NtToolNamedError(const char* format, const char* name, uint16_t code);
// True when the user answers `yes` (CmdYes or CmdOk).
bool NtToolAsk(const char* text, MsgBoxFlags flags, uint16_t yes);
