// The lowest drawing layer: the text mode found at start-up and the writers
// straight into text video memory. The hardware text cursor, the cell-buffer
// fills and the measuring of one line come with it.
#pragma once

#include <cstdint>

#include "core/CellBuffer.h"
#include "core/Cursor.h"
#include "core/MeasureLine.h"
#include "core/Rect.h"

// Attribute word bit of the text writers: write only the foreground and keep
// every cell's own background.
constexpr uint16_t AttrKeepBackground = 0x100;

extern uint16_t ScreenWidth;    // text columns, at most 132
extern uint16_t ScreenHeight;   // text rows
extern uint16_t ScreenSegment;  // text video segment: A000h, B000h or B800h

void InitVideo();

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
