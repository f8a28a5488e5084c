/*
 * Packs each character with one attribute into consecutive 16-bit cells; the caller must provide
 * room for all of them, as only the given length stops the loops.
 */
#include "core/CellBuffer.h"

void FillCells(Cell* cells, uint8_t ch, uint8_t attr, uint16_t count) {
  Cell cell = Cell((attr << 8) | ch);
  for (uint16_t i = 0; i < count; ++i) cells[i] = cell;
}

void PutStrCells(Cell* cells, const char* str, uint8_t attr) {
  uint8_t count = uint8_t(str[0]);
  for (int i = 0; i < count; ++i) cells[i] = Cell((attr << 8) | uint8_t(str[i + 1]));
}

void PutTextCells(Cell* cells, const char* text, uint8_t attr, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) cells[i] = Cell((attr << 8) | uint8_t(text[i]));
}
