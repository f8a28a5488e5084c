/*
 * Tests and sets cluster bits by copying stretches of the extended-memory bitmap into one shared
 * conventional buffer; searching and marking are the same walk, which writes back only when
 * marking.
 */
#include "fat/ClusterMarks.h"

#include <algorithm>
#include <bit>

namespace {
constexpr uint32_t ChunkWords = 4096;
uint16_t chunk[ChunkWords];
}  // namespace

bool ClusterMarks::Prepare(int32_t highest) {
  // Until both steps below succeed, this clips every range to nothing.
  highest_ = -1;
  if (highest < 0) return false;
  const int64_t words = int64_t(highest) / 16 + 1;
  if (!words_.Reserve(words) || !words_.Clear(words)) return false;
  highest_ = highest;
  return true;
}

int64_t ClusterMarks::FirstMarked(int32_t first, int64_t length) { return Visit(first, length, false); }

void ClusterMarks::Mark(int32_t first, int64_t length) { Visit(first, length, true); }

int64_t ClusterMarks::Visit(int32_t first, int64_t length, bool mark) {
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min<int64_t>(int64_t(first) + length, int64_t(highest_) + 1);  // exclusive
  for (int64_t word = from / 16; word * 16 < to; word += ChunkWords) {
    const auto n = uint32_t(std::min<int64_t>(ChunkWords, (to - 1) / 16 + 1 - word));
    if (!words_.Read(word, n, chunk)) return -1;
    for (uint32_t i = 0; i < n; ++i) {
      const int64_t low = (word + i) * 16;
      // The bits of this word that lie in the range.
      const int lo = int(std::max<int64_t>(from - low, 0)), hi = int(std::min<int64_t>(to - low, 16));
      // Clusters 20 to 24 fall in word 1 with lo 4 and hi 9, giving 01F0h; a hi of 16 still shifts
      // within 32 bits.
      const auto bits = uint16_t(((1u << hi) - 1) & ~((1u << lo) - 1));
      if (!mark && (chunk[i] & bits)) return low + std::countr_zero(unsigned(chunk[i] & bits));
      // A search also sets bits here, but only in the buffer, which the next read replaces.
      chunk[i] = uint16_t(chunk[i] | bits);
    }
    if (mark && !words_.Write(word, n, chunk)) return -1;
  }
  return -1;
}
