// The measuring of one line of a label, a button or word-wrapped text.
#pragma once

#include <cstdint>

// Returns the index of the first character not on the line; `width` gets the
// line's width in columns. length 0 means up to the NUL.
uint16_t MeasureLine(const char* text, uint16_t length, bool hotKeys, uint16_t maxWidth,
                     uint16_t& width);
