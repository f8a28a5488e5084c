// Names between UTF-8 text and code page 866, the code page the engine's
// callers hand names in, for the test tools.
#pragma once

#include <cstdint>
#include <string>

#include "host/CodePage866.h"

namespace ntfs_test {

// The code page 866 bytes of a UTF-8 text; false when a character has none
// (or the text is no UTF-8). Characters below 80h stay as they are.
inline bool Cp866FromUtf8(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto c = uint8_t(text[i]);
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && more == 0) return false;
    uint32_t cp = more ? c & (0x3Fu >> more) : c;
    ++i;
    for (int k = 0; k < more; ++k, ++i) {
      if (i >= text.size() || (uint8_t(text[i]) & 0xC0) != 0x80) return false;
      cp = cp << 6 | (uint8_t(text[i]) & 0x3F);
    }
    if (cp < 0x80) {
      out += char(cp);
      continue;
    }
    int found = -1;
    for (int b = 0x80; b < 0x100 && found < 0; ++b)
      if (host::kCp866Unicode[std::size_t(b)] == cp) found = b;
    if (found < 0) return false;
    out += char(found);
  }
  return true;
}

}  // namespace ntfs_test
