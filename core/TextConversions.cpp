/*
 * Converts and compares raw bytes in the caller's buffers, allocating nothing. Case folding goes
 * through one constant table, while the other routines stand alone and share no state. Apart from
 * the name fitting, which measures its text, lengths come from the caller and a zero byte does not
 * stop the work.
 */
#include "core/TextConversions.h"

#include <algorithm>
#include <cstring>

#include "core/FilePath.h"

const std::array<uint8_t, 256> kUpperCaseTable = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[std::size_t(b)] = uint8_t(b);
  for (int b = 0x61; b <= 0x7A; ++b) t[std::size_t(b)] = uint8_t(b - 0x20);  // Latin a-z
  for (int b = 0xA0; b <= 0xAF; ++b) t[std::size_t(b)] = uint8_t(b - 0x20);  // Cyrillic a-pe
  for (int b = 0xE0; b <= 0xEF; ++b) t[std::size_t(b)] = uint8_t(b - 0x50);  // Cyrillic er-ya
  t[0xF0] = 0x85;  // both forms of yo search as capital ie
  t[0xF1] = 0x85;
  t[0xFF] = 0x00;  // the no-break blank folds to NUL
  return t;
}();

void FoldCase(void* buffer, std::size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (std::size_t i = 0; i < count; ++i) p[i] = kUpperCaseTable[p[i]];
}

void ShortenFileName(char* dest, const char* name, uint16_t maxLen) {
  const std::size_t len = std::strlen(name);
  if (len <= maxLen) {
    std::memcpy(dest, name, len + 1);
    return;
  }
  if (maxLen < 8) {  // no room for the dots: plain cut
    std::memcpy(dest, name, maxLen);
    dest[maxLen] = 0;
    return;
  }
  const char* ext = ExtractExtension(name);
  const std::size_t e = std::strlen(ext);
  const std::size_t k = std::min<std::size_t>(e, 5);
  // With maxLen 12 and a 7-byte extension, k is 5 and m is 7: four name characters, "...", three
  // extension characters, "..". The minimum of 8 keeps m at 3 or more, so the dots cannot start
  // before dest.
  const std::size_t m = maxLen - k;  // room for the stem, dot included
  std::memcpy(dest, name, m);
  std::memcpy(dest + m - 3, "...", 3);
  if (e > 0) {
    std::memcpy(dest + m, ext, k);
    if (e > 5) std::memcpy(dest + m + k - 2, "..", 2);
  }
  dest[maxLen] = 0;
}

void Utf16ToOem(const char16_t* source, uint8_t* dest, const char16_t* table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = source[i];
    // Units 80h-FFh also pass through here, without a table lookup.
    if (unit < 0x100) {
      dest[i] = uint8_t(unit);
      continue;
    }
    uint8_t out = '.';
    for (int j = 0; j < 128; ++j) {
      if (table[j] == unit) {
        out = uint8_t(0x80 + j);
        break;
      }
    }
    dest[i] = out;
  }
}

int16_t CompareBytes(const void* a, const void* b, std::size_t count) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    // The sign is the reverse of memcmp's, and 80h-FFh count as negative: a 01h against b 02h
    // gives 1, against b 80h gives -1.
    if (pa[i] != pb[i]) return int8_t(pb[i]) > int8_t(pa[i]) ? 1 : -1;
  }
  return 0;
}
