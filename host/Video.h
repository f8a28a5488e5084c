// The emulated video adapter: int 10h (mode, blinking, cursor), the BIOS
// data area fields of the text mode, the graphics controller ports 3CEh/3CFh
// and the text video memory, a cell buffer reached through segment B800h.
#pragma once

#include <cstdint>
#include <span>

#include "host/Machine.h"

namespace host {

constexpr uint16_t TextSegment = 0xB800;
constexpr int MaxColumns = 132;
constexpr int MinColumns = 80, MinRows = 25;
constexpr uint16_t StartCursorShape = 0x0607;

// Sets up the adapter in text mode 03h of columns x rows (columns capped at
// 132): clears the cell buffer to grey blanks, blinking on, cursor at (0, 0)
// with the start shape, BIOS data area and ports filled in. Used by the
// terminal at start and by headless runs (tests pick any size).
void SetVideoMode(int columns, int rows);
bool VideoReady();
int VideoColumns();
int VideoRows();

// The cell buffer when `segment` is the text segment, else an empty span.
// Handing it out counts as a write: the buffer's write generation moves on.
std::span<uint16_t> VideoMemory(uint16_t segment);
// The cell buffer for reading (the renderer, the dump): no write counted.
std::span<const uint16_t> VideoCells();
// The write generation: it changes whenever the cell buffer may have been
// written (VideoMemory handed out, a mode set), so that the renderer and the
// idle loop look at the cells only after a change.
uint64_t VideoGeneration();

void Int10(Regs& regs);

// What the adapter shows, for the renderer and the dump.
bool BlinkEnabled();
uint16_t VideoCursorShape();
uint16_t VideoCursorPos();  // row << 8 | column
// The cursor is seen when it lies on the screen and its shape is not the
// BIOS "no cursor" shape (bit 5 of the start line).
bool VideoCursorVisible();

}  // namespace host
