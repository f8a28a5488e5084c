/*
 * Finds how many bytes of a text fit on a line of maxWidth columns and how wide they show, ending
 * at a carriage return, at the last blank or, without one, inside the word.
 */
#include "core/MeasureLine.h"

#include <cstring>

uint16_t MeasureLine(const char* text, uint16_t length, bool hotKeys, uint16_t maxWidth,
                     uint16_t& width) {
  if (length == 0) length = uint16_t(std::strlen(text));
  width = 0;
  if (length == 0) return 0;
  uint16_t index = length;
  int columns = 0;
  int lastBlank = -1, columnsAtBlank = 0;
  for (int i = 0; i < length;) {
    char ch = text[i];
    if (ch == '\r') {
      index = uint16_t(i);
      break;
    }
    int step = 1, taken = 1;
    if (ch == '\3') {
      taken = 0;
    } else if (hotKeys && ch == '&') {
      if (i + 1 < length && text[i + 1] == '&')
        step = 2;  // "&&" shows as one "&"
      else
        taken = 0;
    }
    // Noted before the width test, so a blank just past the edge can itself be the break: "abcd
    // ef" at width 4 returns index 4, and "ab cd" returns 2.
    if (ch == ' ' && i > 0) lastBlank = i, columnsAtBlank = columns;
    if (columns + taken > maxWidth) {
      if (lastBlank > 0) {
        index = uint16_t(lastBlank);
        columns = columnsAtBlank;
      } else {
        index = uint16_t(i);
        columns = maxWidth;
      }
      break;
    }
    columns += taken;
    i += step;
  }
  width = uint16_t(columns);
  if (width < maxWidth && text[0] == '\3') width = maxWidth;
  return index;
}
