// The hardware text cursor: hidden below the screen except while a focused
// view shows it.
#pragma once

#include <cstdint>

// Cursor state; views read CursorPos and CursorShown directly.
extern uint16_t CursorPos;  // row << 8 | column
extern bool CursorShown;
extern uint16_t SavedCursorShape;
extern uint16_t CursorShape;

void RestoreCursorShape();
void ShowCursor();
void HideCursor();
void MoveCursor(int16_t x, int16_t y);
void SetBiosCursorPos(uint16_t pos);
void SetBiosCursorShape(uint16_t shape);
void GetBiosCursor(uint16_t& pos, uint16_t& shape);
