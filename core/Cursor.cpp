/*
 * Tracks the text cursor in CursorPos and CursorShown and passes changes to the video BIOS through
 * int 10h. MoveCursor records a position even while the cursor is hidden and ShowCursor applies it
 * later, so the two may come in either order.
 */
#include "core/Cursor.h"

#include "core/Screen.h"
#include "host/Machine.h"
#include "host/Video.h"

uint16_t CursorPos = 0;
bool CursorShown = false;
uint16_t SavedCursorShape = 0x0607;
uint16_t CursorShape = 0x0607;

void RestoreCursorShape() { SetBiosCursorShape(SavedCursorShape); }

void ShowCursor() {
  if (CursorShown) return;
  SetBiosCursorShape(CursorShape);
  SetBiosCursorPos(CursorPos);
  CursorShown = true;
}

void HideCursor() {
  if (!CursorShown) return;
  // With 25 rows this is 1900h, row 25. CursorPos stays untouched for the next ShowCursor.
  SetBiosCursorPos(uint16_t(ScreenHeight << 8));  // below the last row: not seen
  CursorShown = false;
}

void MoveCursor(int16_t x, int16_t y) {
  // The mask keeps the sign bits of a negative x out of the row byte.
  uint16_t pos = uint16_t((y << 8) | (x & 0xFF));
  if (pos == CursorPos) return;
  if (CursorShown) SetBiosCursorPos(pos);
  CursorPos = pos;
}

void SetBiosCursorPos(uint16_t pos) {
  host::Regs regs;
  regs.ax = 0x0200;
  regs.bx = 0;
  regs.dx = pos;
  host::Int10(regs);
}

void SetBiosCursorShape(uint16_t shape) {
  host::Regs regs;
  regs.ax = 0x0100;
  regs.cx = shape;
  host::Int10(regs);
}

void GetBiosCursor(uint16_t& pos, uint16_t& shape) {
  host::Regs regs;
  regs.ax = 0x0300;
  regs.bx = 0;
  host::Int10(regs);
  pos = regs.dx;
  shape = regs.cx;
}
