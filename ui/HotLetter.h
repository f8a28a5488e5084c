// Hot letters of labels: the character after a single '&' names a key.
#pragma once

#include <cstdint>

// The scan code of the key that yields the label's hot letter in either
// keyboard layout, shifted or not; 0 when the label has none ("&&" shows a
// plain '&').
uint8_t HotLetterScanCode(const char* label);
