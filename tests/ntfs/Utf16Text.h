// Names between UTF-8 text and the UTF-16LE bytes NTFS stores, for the
// tests, the brindemar-ntfsread tool, the benchmarks and the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ntfs/Utf16Name.h"

namespace ntfs_test {

// UTF-16LE bytes of a UTF-8 text, as names are stored.
inline std::vector<std::byte> Utf16FromUtf8(const std::string& s) {
  std::vector<std::byte> out;
  const auto unit = [&](uint32_t u) {
    out.push_back(std::byte(u & 0xFF));
    out.push_back(std::byte(u >> 8));
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = more ? c & (0x3Fu >> more) : c;
    ++i;
    for (; more > 0 && i < s.size(); --more, ++i) cp = cp << 6 | (uint8_t(s[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// The UTF-8 text of a stored name appended to `out`: a surrogate pair
// becomes one character, a lone surrogate is written as it stands.
inline void AppendUtf8FromUtf16(std::string& out, Utf16Bytes name) {
  out.reserve(out.size() + 3 * Utf16Units(name));
  for (std::size_t i = 0; i < Utf16Units(name); ++i) {
    uint32_t c = Utf16Unit(name, i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < Utf16Units(name)) {
      const uint32_t low = Utf16Unit(name, i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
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
}

inline std::string Utf8FromUtf16(Utf16Bytes name) {
  std::string out;
  AppendUtf8FromUtf16(out, name);
  return out;
}

}  // namespace ntfs_test
