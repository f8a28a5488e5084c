// The message line: the bottom screen row, where status, progress and
// disk-error texts appear. Its last ten columns belong to the memory
// indicator and are never written here.
#pragma once

#include <cstdint>

#include "core/FormatArgs.h"

constexpr int MessageLineMax = 131;  // characters, without the NUL

struct MessageLineState {
  char text[MessageLineMax + 1] = {};
  int16_t column = 0, row = 0;  // where WriteMessageChars writes next
};
extern MessageLineState MessageLine;

// Set whenever a text is put into the line; the main loop and the hint line
// read and clear it.
extern bool MessageShown;

void ShowMessageLine(const char* text);  // nullptr clears the line
// FormatText of format and args (at most 131 characters), then ShowMessageLine.
void ShowMessageLineF(const char* format, ArgView args);
void WriteMessageChars(const char* text);
