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

}  // namespace host
