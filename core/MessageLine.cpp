#include "core/MessageLine.h"

#include <cstring>

#include "core/FormatText.h"
#include "core/Screen.h"

MessageLineState MessageLine;
bool MessageShown = false;

void ShowMessageLine(const char* text) {
  // The caller's text may be the stored one itself: take a copy first.
  char line[MessageLineMax + 1] = {};
  if (text) std::strncpy(line, text, MessageLineMax);
  int n = int(std::strlen(line));
  int room = ScreenWidth - 10;  // the memory indicator keeps the last ten columns
  if (room < 0) room = 0;
  if (n > room) n = room;

  char padded[MessageLineMax + 2] = {};  // room is at most 122 on a 132-column screen
  std::memcpy(padded, line, size_t(n));
  for (int i = n; i < room && i <= MessageLineMax; ++i) padded[i] = ' ';
  MessageLine.column = 0;
  MessageLine.row = int16_t(ScreenHeight - 1);
  WriteMessageChars(padded);

  line[n] = '\0';
  std::memcpy(MessageLine.text, line, sizeof line);
  MessageShown = true;
}

void ShowMessageLineF(const char* format, ArgView args) {
  char line[MessageLineMax + 1];
  FormatText(line, format, args, MessageLineMax);
  ShowMessageLine(line);
}

void WriteMessageChars(const char* text) {
  int16_t row = MessageLine.row;
  Rect area(MessageLine.column, row, ScreenWidth, row + 1);
  HideMouse(area);
  size_t length = std::strlen(text);
  for (size_t i = 0; i < length; ++i) {
    int16_t column = MessageLine.column;
    if (column >= 0 && column < int16_t(ScreenWidth)) {
      Rect cell(column, row, column + 1, row + 1);
      // Keep background and blink bits, black foreground.
      ScreenWriteText(column, row, cell, text + i, 1, AttrKeepBackground | 0x00);
    }
    MessageLine.column = int16_t(column + 1);
  }
  ShowMouse();
}
