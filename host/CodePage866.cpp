/*
 * Converts text between code page 866 and Unicode or UTF-8. Bytes are looked up directly in
 * kCp866Unicode, and the way back searches a table built from it at compile time, so both
 * directions agree. The two string functions clear their output first and stop at the first
 * character they refuse, leaving what was converted before it.
 */
#include "host/CodePage866.h"

#include <algorithm>
#include <utility>

namespace host {
namespace {

struct ReverseEntry {
  char16_t unicode;
  uint8_t byte;
};

// Characters above U+007F with their bytes, sorted for a binary search.
constexpr auto kReverse = [] {
  std::array<ReverseEntry, 256> all{};
  std::size_t n = 0;
  for (int b = 0; b < 256; ++b) {
    char16_t u = kCp866Unicode[std::size_t(b)];
    if (u >= 0x80) all[n++] = {u, uint8_t(b)};
  }
  // Slots past n stay zero and would break the order, so n travels with the table and bounds both
  // the sort and the search.
  std::array<ReverseEntry, 160> out{};
  for (std::size_t i = 0; i < n && i < out.size(); ++i) out[i] = all[i];
  std::sort(out.begin(), out.begin() + std::ptrdiff_t(n),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.unicode < b.unicode; });
  return std::pair{out, n};
}();

}  // namespace

int UnicodeToCp866(char32_t ch) {
  if (ch < 0x80) return int(ch);
  if (ch > 0xFFFF) return -1;
  const auto& [table, count] = kReverse;
  auto end = table.begin() + std::ptrdiff_t(count);
  auto it = std::lower_bound(table.begin(), end, char16_t(ch),
                             [](const ReverseEntry& e, char16_t u) { return e.unicode < u; });
  if (it == end || it->unicode != ch) return -1;
  return it->byte;
}

// Returns the bytes written, with no terminator: U+0410 gives D0h 90h and a length of 2.
std::size_t Cp866ToUtf8(uint8_t byte, char out[3]) {
  char32_t u = kCp866Unicode[byte];
  if (u < 0x80) {
    out[0] = char(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = char(0xC0 | (u >> 6));
    out[1] = char(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = char(0xE0 | (u >> 12));
  out[1] = char(0x80 | ((u >> 6) & 0x3F));
  out[2] = char(0x80 | (u & 0x3F));
  return 3;
}

bool Cp866NameToUtf8(std::string_view name, std::string& out) {
  out.clear();
  for (char c : name) {
    uint8_t b = uint8_t(c);
    if (b < 0x20 || b == 0x7F) return false;
    char utf8[3];
    // Both arguments are evaluated before append copies anything, so utf8 is already filled.
    out.append(utf8, Cp866ToUtf8(b, utf8));
  }
  return true;
}

bool Utf8ToCp866(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    uint8_t b = uint8_t(text[i]);
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    // The mask keeps the lead byte's payload: for D0h 90h, D0h & 1Fh is 10h, and the loop makes it
    // 410h.
    char32_t cp = len == 1 ? b : char32_t(b & (0x7F >> len));
    for (std::size_t k = 1; k < len; ++k) {
      uint8_t cont = uint8_t(text[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cont & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // C1h 81h, for example, decodes to 41h, below the 80h that two bytes must reach.
    if (cp < kLeast[len]) return false;  // an overlong form
    int byte = UnicodeToCp866(cp);
    if (byte < 0 || (cp >= 0x80 && byte < 0x80)) return false;  // not in the code page, or a PC picture
    out.push_back(char(byte));
    i += len;
  }
  return true;
}

}  // namespace host
