#include "viewer/FindBytes.h"

#include <cstring>

std::ptrdiff_t FindBytes(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern) {
  const std::size_t n = pattern.size();
  if (n == 0 || n > buffer.size()) return -1;
  const uint8_t* const base = buffer.data();
  const uint8_t* const lastStart = base + (buffer.size() - n);
  const uint8_t* p = base;
  // Each occurrence of the first byte is a candidate; the rest is compared
  // only there.
  while (p <= lastStart) {
    p = static_cast<const uint8_t*>(std::memchr(p, pattern[0], std::size_t(lastStart - p) + 1));
    if (p == nullptr) return -1;
    if (std::memcmp(p + 1, pattern.data() + 1, n - 1) == 0) return p - base;
    ++p;
  }
  return -1;
}
