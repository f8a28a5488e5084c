// The emulated adapter's text cells as the tests look at them: one cell by
// position, and a poisoned screen that shows which cells a drawing wrote.
#pragma once

#include "core/Screen.h"
#include "host/Video.h"

inline Cell& VideoCell(int x, int y) {
  return host::VideoMemory(host::TextSegment)[size_t(y) * ScreenWidth + size_t(x)];
}

// Sets every cell to a value no drawing produces (character 0 in attribute
// FFh), so that any cell still holding it was never written.
constexpr Cell Poison = 0xFF00;
inline void PoisonScreen() {
  for (Cell& c : host::VideoMemory(host::TextSegment)) c = Poison;
}
// How many cells no longer hold the poison.
inline int WrittenCells() {
  int n = 0;
  for (Cell c : host::VideoMemory(host::TextSegment)) n += c != Poison;
  return n;
}
