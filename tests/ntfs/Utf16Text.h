// Names between UTF-8 text and the UTF-16LE bytes NTFS stores, for the
// tests, the brindemar-ntfsread tool, the benchmarks and the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ntfs/Utf16Name.h"
#include "tests/support/Utf8Text.h"

namespace ntfs_test {

// UTF-16LE bytes of a UTF-8 text, as names are stored.
inline std::vector<std::byte> Utf16FromUtf8(const std::string& s) {
  std::vector<std::byte> out;
  test_support::ForEachUtf16Unit(s, [&](char16_t u) {
    out.push_back(std::byte(u & 0xFF));
    out.push_back(std::byte(u >> 8));
  });
  return out;
}

// The UTF-8 text of a stored name appended to `out`: a surrogate pair
// becomes one character, a lone surrogate is written as it stands.
inline void AppendUtf8FromUtf16(std::string& out, Utf16Bytes name) {
  out.reserve(out.size() + 3 * Utf16Units(name));
  test_support::AppendUtf8FromUnits(out, Utf16Units(name), [&](std::size_t i) { return Utf16Unit(name, i); });
}

inline std::string Utf8FromUtf16(Utf16Bytes name) {
  std::string out;
  AppendUtf8FromUtf16(out, name);
  return out;
}

}  // namespace ntfs_test
