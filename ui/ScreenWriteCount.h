// A count of the screen cells that the toolkit's drawing writes, one counter
// per cell, for tests and benchmarks: every fill, text, cell block,
// recolouring and copy made by the canvas primitives and by the move and
// scroll code is noted just before it is handed to the screen writers.
// Counting is off (and costs one test) unless started.
#pragma once

#include "core/Rect.h"

// Zeroes the counts over the current screen and starts counting.
void StartCountingScreenWrites();
void StopCountingScreenWrites();
// Writes to the cell since counting started.
int ScreenWritesAt(int x, int y);
long ScreenWritesTotal();

// The drawing code notes the cells it is about to write (screen coordinates,
// cut to the screen).
void NoteScreenWrite(const Rect& cells);
// A text writer's cells: `length` characters from (x, y), within clip; with
// hotText, "&x" takes one column and a lone "&" at the end ends the text.
void NoteTextWrite(int x, int y, const Rect& clip, const char* text, int length, bool hotText);
