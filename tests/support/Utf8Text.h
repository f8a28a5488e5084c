// UTF-8 to and from UTF-16 units, for both file systems' tests and tools:
// the FAT engine gives names as UTF-16 units, NTFS stores them as UTF-16LE
// bytes; each side wraps these in its own form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

// The UTF-8 bytes of one code point appended to `out`.
inline void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The UTF-8 text of `count` UTF-16 units, unitAt(i) giving unit i,
// appended to `out`: a surrogate pair becomes one character, a lone
// surrogate is written as it stands.
template <class UnitAt>
void AppendUtf8FromUnits(std::string& out, std::size_t count, UnitAt unitAt) {
  for (std::size_t i = 0; i < count; ++i) {
    uint32_t c = unitAt(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
      const uint32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, c);
  }
}

// Calls unit(u) for each UTF-16 unit of a UTF-8 text, in order: a
// character above FFFFh gives a surrogate pair.
template <class Unit>
void ForEachUtf16Unit(std::string_view s, Unit unit) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = more ? c & (0x3Fu >> more) : c;
    ++i;
    for (; more > 0 && i < s.size(); --more, ++i) cp = cp << 6 | (uint8_t(s[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(char16_t(0xD800 + (cp >> 10)));
      unit(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      unit(char16_t(cp));
    }
  }
}

}  // namespace test_support
