#include "viewer/FindBytes.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/TextConversions.h"

// The filter below is built twice on x86-64, for the baseline processor and
// for one with AVX2, and the better one is chosen when the program starts.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define BRINDEMAR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef BRINDEMAR_VECTOR_CLONES
#define BRINDEMAR_VECTOR_CLONES
#endif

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

// Four byte values, any of which matches (a value may repeat).
using ByteSet = std::array<uint8_t, 4>;

ByteSet SetOf(const Preimages& p) {
  ByteSet s{};
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = p.bytes[std::size_t(i < p.count ? i : 0)];
  return s;
}

bool Holds(const ByteSet& s, uint8_t b) { return s[0] == b || s[1] == b || s[2] == b || s[3] == b; }

// What is compared at a candidate once its first and last bytes fit.
struct Rest {
  const uint8_t* pattern;
  std::size_t n;
  bool folded;
  bool Matches(const uint8_t* p) const {
    if (!folded) return n <= 2 || std::memcmp(p + 1, pattern + 1, n - 2) == 0;
    for (std::size_t i = 1; i + 1 < n; ++i)
      if (kUpperCaseTable[p[i]] != pattern[i]) return false;
    return true;
  }
};

// The compiler's portable vectors of 32 bytes: two SSE2 registers on the
// baseline processor, one AVX2 register where there is one, NEON elsewhere.
using Bytes32 = uint8_t __attribute__((vector_size(32)));
using Words32 = uint64_t __attribute__((vector_size(32)));

// Vectors pass by reference here: a 32-byte vector passed by value would
// take another calling convention in the AVX2 build than in the baseline.
[[gnu::always_inline]] inline void Load32(Bytes32& v, const uint8_t* p) { std::memcpy(&v, p, sizeof v); }

// FFh in each byte of v that is one of the set's first `Values` values.
template <int Values>
[[gnu::always_inline]] inline void InSet(Bytes32& hit, const Bytes32& v, const Bytes32 (&set)[4]) {
  hit = Bytes32(v == set[0]);
  for (int i = 1; i < Values; ++i) hit |= Bytes32(v == set[i]);
}

// FFh where the first byte of a place is in `f` and its last in `l`.
template <int Values>
[[gnu::always_inline]] inline void Candidates(Bytes32& hit, const uint8_t* p, std::size_t n, const Bytes32 (&f)[4],
                                              const Bytes32 (&l)[4]) {
  Bytes32 a, b, inFirst, inLast;
  Load32(a, p);
  Load32(b, p + n - 1);
  InSet<Values>(inFirst, a, f);
  InSet<Values>(inLast, b, l);
  hit = inFirst & inLast;
}

// The first place from `at` on, below `starts`, where the first byte is in
// `first`, the byte n - 1 later in `last`, and the rest matches; -1 when
// there is none. Sixty-four places are filtered at a time, so only the rare
// candidates are compared. `Values`: how many of each set's values differ
// (1 for the exact search, 4 for the folded one).
template <int Values>
[[gnu::always_inline]] inline std::ptrdiff_t FilterScanBody(const uint8_t* base, std::size_t at, std::size_t starts,
                                                            const ByteSet& first, const ByteSet& last,
                                                            const Rest& rest) {
  const std::size_t n = rest.n;
  Bytes32 f[4], l[4];
  for (int i = 0; i < 4; ++i) {
    std::memset(&f[i], first[std::size_t(i)], sizeof f[i]);
    std::memset(&l[i], last[std::size_t(i)], sizeof l[i]);
  }
  for (; at + 64 <= starts; at += 64) {
    Bytes32 low, high;
    Candidates<Values>(low, base + at, n, f, l);
    Candidates<Values>(high, base + at + 32, n, f, l);
    const Words32 any = Words32(low | high);
    if ((any[0] | any[1] | any[2] | any[3]) == 0) continue;
    for (int half = 0; half < 2; ++half) {
      const Words32 words = Words32(half ? high : low);
      for (std::size_t w = 0; w < 4; ++w) {
        for (uint64_t bits = words[w]; bits != 0;) {
          // Byte k of the word is FFh for a candidate at place 32 * half + 8 * w + k.
          const std::size_t k = std::size_t(std::countr_zero(bits)) / 8;
          bits &= ~(uint64_t(0xFF) << (8 * k));
          const std::size_t p = at + 32 * std::size_t(half) + 8 * w + k;
          if (rest.Matches(base + p)) return std::ptrdiff_t(p);
        }
      }
    }
  }
  for (; at < starts; ++at)
    if (Holds(first, base[at]) && Holds(last, base[at + n - 1]) && rest.Matches(base + at)) return std::ptrdiff_t(at);
  return -1;
}

BRINDEMAR_VECTOR_CLONES
std::ptrdiff_t FilterScanOne(const uint8_t* base, std::size_t at, std::size_t starts, const ByteSet& first,
                             const ByteSet& last, const Rest& rest) {
  return FilterScanBody<1>(base, at, starts, first, last, rest);
}

BRINDEMAR_VECTOR_CLONES
std::ptrdiff_t FilterScanFour(const uint8_t* base, std::size_t at, std::size_t starts, const ByteSet& first,
                              const ByteSet& last, const Rest& rest) {
  return FilterScanBody<4>(base, at, starts, first, last, rest);
}

}  // namespace

std::ptrdiff_t FindBytes(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern) {
  const std::size_t n = pattern.size();
  if (n == 0 || n > buffer.size()) return -1;
  const uint8_t first = pattern[0], last = pattern[n - 1];
  return FilterScanOne(buffer.data(), 0, buffer.size() - n + 1, {first, first, first, first}, {last, last, last, last},
                       Rest{pattern.data(), n, false});
}

std::ptrdiff_t FindFoldedBytes(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern) {
  const std::size_t n = pattern.size();
  if (n == 0 || n > buffer.size()) return -1;
  const Preimages& firsts = PreimageTable()[pattern[0]];
  const Preimages& lasts = PreimageTable()[pattern[n - 1]];
  // A byte that nothing folds to is never matched.
  if (firsts.count == 0 || lasts.count == 0) return -1;
  // Each byte of the data is taken in its upper case: a place is a
  // candidate when its first byte folds to the pattern's first and the byte
  // n - 1 later to its last.
  return FilterScanFour(buffer.data(), 0, buffer.size() - n + 1, SetOf(firsts), SetOf(lasts),
                    Rest{pattern.data(), n, true});
}
