// Cells and cell buffers: the rows that the structure views build and the
// canvas copies to the screen.
#pragma once

#include <cstdint>

// One screen cell: character (code page 866) in the low byte, attribute in
// the high byte (foreground low nibble, background high nibble).
using Cell = uint16_t;

void FillCells(Cell* cells, uint8_t ch, uint8_t attr, uint16_t count);
// `str` is length-prefixed: str[0] characters follow.
void PutStrCells(Cell* cells, const char* str, uint8_t attr);
void PutTextCells(Cell* cells, const char* text, uint8_t attr, uint16_t count);
