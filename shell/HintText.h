// The key hints of the bottom row, by help context. A help context holds
// the hint in its low 12 bits and two flags: HintBack puts "<Esc> - back"
// in front, HintRecovery "<Ctrl+U> - recovery file" behind.
#pragma once

#include <cstdint>
#include <span>

constexpr uint16_t HintBack = 0x4000;
constexpr uint16_t HintRecovery = 0x8000;
// The context of a view that has no hint of its own: no text, but not 0,
// which lets the status message through.
constexpr uint16_t HintNeutral = 0x100;

// Room for the longest hint with both flags and its NUL.
constexpr std::size_t HintTextRoom = 128;

// Writes the hint of `context` into text (NUL-terminated, cut to the span)
// and returns its length.
uint16_t HintText(uint16_t context, std::span<char> text);
