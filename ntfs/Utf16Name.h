// Names as NTFS stores them: UTF-16LE code units, two bytes each, at any
// alignment inside a record. A name is handled as the span of its bytes; an
// odd last byte is no part of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using Utf16Bytes = std::span<const std::byte>;

inline std::size_t Utf16Units(Utf16Bytes name) { return name.size() / 2; }
inline uint16_t Utf16Unit(Utf16Bytes name, std::size_t i) {
  return uint16_t(uint16_t(name[2 * i]) | uint16_t(name[2 * i + 1]) << 8);
}

// -1, 0 or 1: the sign of A minus B, the units compared as unsigned 16-bit
// values over the common length, then the longer name the greater. Case
// counts.
int CompareNamesExact(Utf16Bytes a, Utf16Bytes b);

// A built-in name in its on-disk form: Utf16Literal(u"$I30").
template <std::size_t N>
struct Utf16Literal {
  std::array<std::byte, 2 * (N - 1)> Bytes{};
  constexpr Utf16Literal(const char16_t (&text)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      Bytes[2 * i] = std::byte(text[i] & 0xFF);
      Bytes[2 * i + 1] = std::byte(text[i] >> 8);
    }
  }
  constexpr operator Utf16Bytes() const { return Bytes; }
};

// The name of the folder indexes ($INDEX_ROOT, $INDEX_ALLOCATION, $BITMAP).
inline constexpr Utf16Literal I30Name(u"$I30");
