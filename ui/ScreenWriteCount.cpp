/*
 * Keeps one counter per screen cell, row by row, and a running total; both grow only while
 * counting is on. Starting fixes the grid's size and zeroes it, and stopping leaves the results
 * readable. A text write is first reduced to a one-row rectangle, then counted like any other.
 */
#include "ui/ScreenWriteCount.h"

#include <cstring>
#include <vector>

#include "core/Screen.h"

namespace {

bool Counting = false;
int Columns = 0, Rows = 0;
std::vector<int> Counts;
long Total = 0;

}  // namespace

void StartCountingScreenWrites() {
  Columns = ScreenWidth;
  Rows = ScreenHeight;
  Counts.assign(size_t(Columns) * size_t(Rows), 0);
  Total = 0;
  Counting = true;
}

void StopCountingScreenWrites() { Counting = false; }

int ScreenWritesAt(int x, int y) {
  if (x < 0 || y < 0 || x >= Columns || y >= Rows) return 0;
  return Counts[size_t(y) * size_t(Columns) + size_t(x)];
}

long ScreenWritesTotal() { return Total; }

void NoteScreenWrite(const Rect& cells) {
  if (!Counting) return;
  Rect r = cells;
  r.Intersect(Rect(0, 0, Columns, Rows));
  for (int y = r.a.y; y < r.b.y; ++y)
    for (int x = r.a.x; x < r.b.x; ++x) {
      ++Counts[size_t(y) * size_t(Columns) + size_t(x)];
      ++Total;
    }
}

void NoteTextWrite(int x, int y, const Rect& clip, const char* text, int length, bool hotText) {
  if (!Counting || text == nullptr) return;
  if (length == 0) length = int(std::strlen(text));
  int columns = length;
  if (hotText) {
    columns = 0;
    // The '&' is stepped over and the character after it counted, so "&Yes" takes 3 columns.
    for (int i = 0; i < length; ++i, ++columns)
      if (text[i] == '&' && ++i >= length) break;
  }
  Rect r(x, y, x + columns, y + 1);
  r.Intersect(clip);
  NoteScreenWrite(r);
}
