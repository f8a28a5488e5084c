/*
 * Turns the text cells into strings row by row. Cells are read through the bounds-checked
 * ScreenCell, and DumpScreen joins what the two row functions return, ending each line itself.
 */
#include "host/ScreenDump.h"

#include <cstdio>

#include "host/CodePage866.h"
#include "host/Video.h"

namespace host {

uint16_t ScreenCell(int x, int y) {
  if (x < 0 || y < 0 || x >= VideoColumns() || y >= VideoRows()) return 0;
  return VideoCells()[size_t(y) * size_t(VideoColumns()) + size_t(x)];
}

std::string DumpRow(int y, bool keepTrailing) {
  std::string row;
  if (y < 0 || y >= VideoRows()) return row;
  int end = VideoColumns();
  if (!keepTrailing) {
    while (end > 0) {
      // The cast keeps the character and drops the attribute, so coloured blanks at the end are
      // trimmed too.
      uint8_t ch = uint8_t(ScreenCell(end - 1, y));
      if (ch != ' ' && ch != 0) break;
      --end;
    }
  }
  for (int x = 0; x < end; ++x) {
    char utf8[3];
    // The conversion fills utf8 and returns its length before append reads the buffer.
    row.append(utf8, Cp866ToUtf8(uint8_t(ScreenCell(x, y)), utf8));
  }
  return row;
}

std::string DumpRowAttributes(int y) {
  std::string runs;
  int columns = VideoColumns();
  if (y < 0 || y >= VideoRows()) return runs;
  for (int x = 0; x < columns;) {
    uint8_t attr = uint8_t(ScreenCell(x, y) >> 8);
    // Cell x itself is the first of its run, so x moves on by at least 1.
    int n = 1;
    while (x + n < columns && uint8_t(ScreenCell(x + n, y) >> 8) == attr) ++n;
    char run[16];
    std::snprintf(run, sizeof run, "%s%02X*%d", runs.empty() ? "" : " ", attr, n);
    runs += run;
    x += n;
  }
  return runs;
}

std::string DumpScreen(unsigned flags) {
  std::string dump;
  for (int y = 0; y < VideoRows(); ++y) {
    dump += DumpRow(y, flags & DumpKeepTrailing);
    dump += '\n';
    if (flags & DumpAttributes) {
      dump += "@ ";
      dump += DumpRowAttributes(y);
      dump += '\n';
    }
  }
  return dump;
}

}  // namespace host
