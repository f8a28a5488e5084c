// The lowest drawing layer: the text mode found at start-up, writers straight
// into text video memory, the hardware text cursor, cell-buffer fills and the
// measuring of one line of a label or of wrapped text.
#pragma once

#include <cstdint>

#include "core/Rect.h"

// One screen cell: character (code page 866) in the low byte, attribute in
// the high byte (foreground low nibble, background high nibble).
using Cell = uint16_t;

// Attribute word bit of the text writers: write only the foreground and keep
// every cell's own background.
constexpr uint16_t AttrKeepBackground = 0x100;

extern uint16_t ScreenWidth;    // text columns, at most 132
extern uint16_t ScreenHeight;   // text rows
extern uint16_t ScreenSegment;  // text video segment: A000h, B000h or B800h

// Cursor state; views read CursorPos and CursorShown directly.
extern uint16_t CursorPos;  // row << 8 | column
extern bool CursorShown;
extern uint16_t SavedCursorShape;
extern uint16_t CursorShape;

void InitVideo();
void RestoreCursorShape();

void ShowCursor();
void HideCursor();
void MoveCursor(int16_t x, int16_t y);
void SetBiosCursorPos(uint16_t pos);
void SetBiosCursorShape(uint16_t shape);
void GetBiosCursor(uint16_t& pos, uint16_t& shape);

// The mouse pointer is hidden around every write; `area` names the cells
// about to be written.
void HideMouse(const Rect& area);
void ShowMouse();

void ScreenClearRect(const Rect& rect, uint16_t attr);
void ScreenColorRect(const Rect& rect, uint16_t attr);
void ScreenPutCells(const Rect& rect, int16_t rowWidth, const Cell* cells);
void ScreenScrollRect(const Rect& rect, int16_t x, int16_t y);
void ScreenWriteText(int16_t x, int16_t y, const Rect& clip, const char* text, uint16_t length,
                     uint16_t attr);
// attrs: low word the ordinary attribute word, high word the hot letters'.
void ScreenWriteHotText(int16_t x, int16_t y, const Rect& clip, const char* text, uint16_t length,
                        uint32_t attrs);

void FillCells(Cell* cells, uint8_t ch, uint8_t attr, uint16_t count);
// `str` is length-prefixed: str[0] characters follow.
void PutStrCells(Cell* cells, const char* str, uint8_t attr);
void PutTextCells(Cell* cells, const char* text, uint8_t attr, uint16_t count);

// Returns the index of the first character not on the line; `width` gets the
// line's width in columns. length 0 means up to the NUL.
uint16_t MeasureLine(const char* text, uint16_t length, bool hotKeys, uint16_t maxWidth,
                     uint16_t& width);
