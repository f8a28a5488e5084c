// Names between the UTF-16 units the FAT engine gives and UTF-8 text, and a
// case-blind comparison of names, for the tests and the brindemar-fatread
// tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/Utf8Text.h"

namespace fat_test {

// UTF-8 of UTF-16 units: a surrogate pair becomes one character, a lone
// surrogate is written as it stands.
inline std::string Utf8FromUtf16(std::u16string_view units) {
  std::string out;
  test_support::AppendUtf8FromUnits(out, units.size(), [&](std::size_t i) { return units[i]; });
  return out;
}

inline std::u16string Utf16FromUtf8(std::string_view s) {
  std::u16string out;
  test_support::ForEachUtf16Unit(s, [&](char16_t u) { out += u; });
  return out;
}

// The small letter of a capital: Latin, Latin-1 and Cyrillic; other
// characters stand as they are.
inline char16_t FoldCase(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F))
    return char16_t(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 0x50);
  return c;
}

inline bool SameNameCaseBlind(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace fat_test
