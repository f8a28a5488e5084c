/*
 * Keeps the free-memory figure as text: Update measures and stores it, while Draw paints the
 * stored digits without measuring again.
 */
#include "shell/MemoryIndicator.h"

#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "core/MemBlock.h"

MemoryIndicator::MemoryIndicator(const Rect& bounds) : View(bounds) {}

void MemoryIndicator::Update() {
  const NumberText figure = LongToDec(MemAvail());
  const std::size_t n = std::min<std::size_t>(figure.length, sizeof Text - 1);
  // Lengths are compared first, so 1234 is not taken for an unchanged 123.
  if (std::strlen(Text) == n && std::memcmp(Text, figure.text, n) == 0) return;
  std::memcpy(Text, figure.text, n);
  Text[n] = '\0';
  DrawView();
}

void MemoryIndicator::Draw(Canvas& canvas) {
  Rect client;
  GetClientRect(client);
  canvas.FillRect(client, 3);
  const int length = int(strnlen(Text, sizeof Text - 1));
  Rect at = client;
  // Six digits in a row of ten columns start at column 4; a figure wider than the row starts at
  // its left edge.
  at.a.x = int16_t(std::max<int>(client.a.x, client.b.x - length));
  at.b.y = int16_t(at.a.y + 1);
  // Black on the cells' own background; the rest of the row keeps its fill.
  canvas.Attr = 0x100;
  canvas.WriteText(at, Text, uint16_t(length));
}
