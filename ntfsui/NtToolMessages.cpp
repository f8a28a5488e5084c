/*
 * Puts the tools' texts in message boxes: each formatted box packs its name or 16-bit code into
 * FormatArgs in the order its format takes them, and only NtToolAsk hands the user's answer back,
 * as a comparison.
 */
#include "ntfsui/NtToolMessages.h"

#include "core/FormatArgs.h"

namespace {

// No button named: the box gets its "&OK".
constexpr MsgBoxFlags InfoBox = 1;

}  // namespace

void NtToolInfo(const char* text) { MessageBox(text, nullptr, InfoBox); }

void NtToolNamedInfo(const char* format, const char* name) {
  MessageBox(format, FormatArgs().PushText(name), InfoBox);
}

void NtToolError(const char* format, uint16_t code) { MessageBox(format, FormatArgs().Push16(code), InfoBox); }

void NtToolNamedError(const char* format, const char* name, uint16_t code) {
  MessageBox(format, FormatArgs().PushText(name).Push16(code), InfoBox);
}

bool NtToolAsk(const char* text, MsgBoxFlags flags, uint16_t yes) { return MessageBox(text, nullptr, flags) == yes; }
