#include "core/MessageLine.h"

#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "core/Screen.h"

MessageLineState MessageLine;
bool MessageShown = false;

void ShowMessageLine(const char* text) {
  // The caller's text may be the stored one itself: the padded copy is
  // made before the stored text changes.
  std::size_t n = text ? strnlen(text, MessageLineMax) : 0;
  int room = ScreenWidth - 10;  // the memory indicator keeps the last ten columns
  if (room < 0) room = 0;
  if (n > std::size_t(room)) n = std::size_t(room);

  char padded[MessageLineMax + 2];  // room is at most 122 on a 132-column screen
  std::memcpy(padded, text ? text : "", n);
  const std::size_t end = std::min<std::size_t>(std::size_t(room), MessageLineMax + 1);
  if (end > n) std::memset(padded + n, ' ', end - n);
  padded[std::max(end, n)] = '\0';
  MessageLine.column = 0;
  MessageLine.row = int16_t(ScreenHeight - 1);
  WriteMessageChars(padded);

  std::memcpy(MessageLine.text, padded, n);
  std::memset(MessageLine.text + n, 0, sizeof MessageLine.text - n);
  MessageShown = true;
}

void ShowMessageLineF(const char* format, ArgView args) {
  char line[MessageLineMax + 1];
  FormatText(line, format, args, MessageLineMax);
  ShowMessageLine(line);
}

void WriteMessageChars(const char* text) {
  int16_t row = MessageLine.row;
  int16_t column = MessageLine.column;
  Rect area(column, row, ScreenWidth, row + 1);
  HideMouse(area);
  // One row write, cut to the screen: the characters land where writing
  // them one by one from the column would put them.
  size_t length = std::strlen(text);
  if (length > 0) ScreenWriteText(column, row, area, text, uint16_t(length), AttrKeepBackground | 0x00);
  MessageLine.column = int16_t(column + int(length));
  ShowMouse();
}
