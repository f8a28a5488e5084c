// Quad: the 64-bit unsigned integer of byte sizes, byte offsets beyond 4 GB
// and NTFS times, kept as a low and a high 32-bit half (8 bytes,
// little-endian in memory), with the few operations the program needs.
#pragma once

#include <cstdint>

struct Quad {
  uint32_t low = 0;
  uint32_t high = 0;

  constexpr uint64_t value() const { return (uint64_t(high) << 32) | low; }
  static constexpr Quad of(uint64_t v) { return Quad{uint32_t(v), uint32_t(v >> 32)}; }
  friend constexpr bool operator==(const Quad&, const Quad&) = default;
};
static_assert(sizeof(Quad) == 8);

// Flag bits of QuadCompare: callers test QuadBelow, QuadEqual, or both
// (below or equal). Neither bit means above.
constexpr uint8_t QuadBelow = 0x01;
constexpr uint8_t QuadEqual = 0x40;

uint8_t QuadCompare(uint32_t aHigh, uint32_t aLow, uint32_t bHigh, uint32_t bLow);
inline uint8_t QuadCompare(const Quad& a, const Quad& b) { return QuadCompare(a.high, a.low, b.high, b.low); }
// x := x + (high:low), modulo 2^64.
void QuadAdd(Quad& x, uint32_t high, uint32_t low);
// x := x - (high:low), modulo 2^64.
void QuadSub(Quad& x, uint32_t high, uint32_t low);
// x := the low 64 bits of x * multiplier.
void QuadMul32(Quad& x, uint32_t multiplier);
// x := x div divisor; returns the remainder. The divisor is never 0 (a zero
// divisor ends the program with run-time error 200).
uint16_t QuadDivMod16(Quad& x, uint16_t divisor);
uint16_t LongDivMod16(uint32_t& x, uint16_t divisor);
