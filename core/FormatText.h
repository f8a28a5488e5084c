// FormatText: the printf-like formatter behind every formatted text, and the
// number-to-text routines it builds on. Nothing here allocates.
//
// Conversion: "%" [group: blank ' ,] ["-" | "0"] [width | "*"] ["." [prec | "*"]]
//             [size: h l I] letter, letters d i u x b o S s c #.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/FormatArgs.h"

// Writes at most maxLen characters of the formatted text to dest (which
// holds maxLen + 1 bytes), then a NUL; returns the address of that NUL.
// Values are read from args; a read past its end gives zeros (a nil text).
char* FormatText(char* dest, const char* format, ArgView args, uint16_t maxLen);
// The same into a whole buffer: maxLen is its size less one.
char* FormatText(std::span<char> dest, const char* format, ArgView args);

// The numeric step of FormatText: places the digits of value (letter d i u
// x b o) as a field of the given width at out, with room characters left.
// A field longer than room is left out entirely. Returns the address of the
// NUL written after the field.
char* FormatNumber(char letter, char* out, std::size_t room, int width, uint64_t value, bool is64,
                   bool zeroPad, bool leftJustify, char groupChar);

// A short number text held by value.
struct NumberText {
  char text[24] = {};
  uint8_t length = 0;
  const char* c_str() const { return text; }
  std::string_view view() const { return {text, length}; }
};

NumberText UInt64ToDec(uint64_t value);  // unsigned decimal
inline NumberText UInt64ToDec(const Quad& value) { return UInt64ToDec(value.value()); }
NumberText LongToDec(int32_t value);     // signed decimal
NumberText HexWord(uint16_t value);      // four upper-case hex digits
NumberText HexDigits(uint32_t value, int n);  // the n (1..8) lowest hex digits

// Progress in percent of part against total (100 when total is 0).
int32_t Percent(int32_t part, int32_t total);

// Nine characters giving count x unitSize bytes ("12.34 kiB", "123.4 MiB",
// " 1000 kiB"), then a NUL; buffer holds 10 bytes. Returns buffer + 9.
// Sizes beyond 99999 GiB are given in TiB.
char* FormatSize(char* buffer, uint32_t count, uint16_t unitSize);
