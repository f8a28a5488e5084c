#include "viewer/FindBytes.h"

#include <array>
#include <cstring>

#include "core/TextConversions.h"

namespace {

// For each upper-case byte, the bytes that fold to it: at most four (capital
// ie: itself, small ie and both forms of yo).
struct Preimages {
  std::array<uint8_t, 4> bytes{};
  int count = 0;
};

const std::array<Preimages, 256>& PreimageTable() {
  static const std::array<Preimages, 256> table = [] {
    std::array<Preimages, 256> t{};
    for (int b = 0; b < 256; ++b) {
      Preimages& p = t[kUpperCaseTable[std::size_t(b)]];
      if (p.count < int(p.bytes.size())) p.bytes[std::size_t(p.count++)] = uint8_t(b);
    }
    return t;
  }();
  return table;
}

const uint8_t* Next(const uint8_t* from, const uint8_t* lastStart, uint8_t byte) {
  if (from > lastStart) return nullptr;
  return static_cast<const uint8_t*>(std::memchr(from, byte, std::size_t(lastStart - from) + 1));
}

}  // namespace

std::ptrdiff_t FindBytes(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern) {
  const std::size_t n = pattern.size();
  if (n == 0 || n > buffer.size()) return -1;
  const uint8_t* const base = buffer.data();
  const uint8_t* const lastStart = base + (buffer.size() - n);
  // Each occurrence of the first byte is a candidate; the rest is compared
  // only there.
  for (const uint8_t* p = Next(base, lastStart, pattern[0]); p != nullptr; p = Next(p + 1, lastStart, pattern[0]))
    if (std::memcmp(p + 1, pattern.data() + 1, n - 1) == 0) return p - base;
  return -1;
}

std::ptrdiff_t FindFoldedBytes(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern) {
  const std::size_t n = pattern.size();
  if (n == 0 || n > buffer.size()) return -1;
  const uint8_t* const base = buffer.data();
  const uint8_t* const lastStart = base + (buffer.size() - n);
  // The candidates are the bytes that fold to the pattern's first, each
  // found with memchr; the data are folded only where one stands, so the
  // search runs at the speed of the exact one.
  const Preimages& firsts = PreimageTable()[pattern[0]];
  std::array<const uint8_t*, 4> next{};
  for (int j = 0; j < firsts.count; ++j) next[std::size_t(j)] = Next(base, lastStart, firsts.bytes[std::size_t(j)]);
  for (;;) {
    const uint8_t* p = nullptr;
    for (int j = 0; j < firsts.count; ++j)
      if (next[std::size_t(j)] != nullptr && (p == nullptr || next[std::size_t(j)] < p)) p = next[std::size_t(j)];
    if (p == nullptr) return -1;
    std::size_t i = 1;
    while (i < n && kUpperCaseTable[p[i]] == pattern[i]) ++i;
    if (i == n) return p - base;
    for (int j = 0; j < firsts.count; ++j)
      if (next[std::size_t(j)] == p) next[std::size_t(j)] = Next(p + 1, lastStart, firsts.bytes[std::size_t(j)]);
  }
}
