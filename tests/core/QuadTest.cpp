/*
 * Checks 64-bit arithmetic done on two 32-bit halves, first at chosen edges and then on random
 * values against the compiler's 128-bit integers. Results wrap modulo 2^64, and the divisions
 * leave the quotient in place and return the remainder.
 */
#include "core/Quad.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using u128 = unsigned __int128;

TEST(Quad, EdgeCases) {
  // The high halves decide first; the low ones count only when those are equal.
  EXPECT_EQ(QuadCompare(1, 0, 0, 0xFFFFFFFF), 0);  // above: neither bit
  EXPECT_EQ(QuadCompare(0, 0xFFFFFFFF, 1, 0), QuadBelow);
  EXPECT_EQ(QuadCompare(7, 9, 7, 9), QuadEqual);

  // 2^40 times 2^30 is 2^70, so none of its bits stay in the low 64.
  Quad x = Quad::of(uint64_t(1) << 40);
  QuadMul32(x, 1u << 30);
  EXPECT_EQ(x.value(), 0u);
  x = Quad::of((uint64_t(1) << 32) + 1);
  QuadMul32(x, 3);
  EXPECT_EQ(x.value(), 3 * (uint64_t(1) << 32) + 3);

  x = Quad::of(1000001);
  EXPECT_EQ(QuadDivMod16(x, 10), 1);
  EXPECT_EQ(x.value(), 100000u);
  uint32_t l = 1000001;
  EXPECT_EQ(LongDivMod16(l, 10), 1);
  EXPECT_EQ(l, 100000u);

  x = Quad::of(0);
  QuadSub(x, 0, 1);
  EXPECT_EQ(x, (Quad{0xFFFFFFFF, 0xFFFFFFFF}));
  QuadAdd(x, 0, 2);
  EXPECT_EQ(x.value(), 1u);
}

TEST(Quad, RandomAgainst128BitArithmetic) {
  std::mt19937_64 rng(2024);
  // Half the picks are small or close to 2^64, where carries and borrows between the halves occur.
  auto pick = [&]() -> uint64_t {
    switch (rng() % 4) {
      case 0: return rng() & 0xFFFFFFFF;
      case 1: return ~uint64_t(0) - (rng() & 0xFF);
      default: return rng();
    }
  };
  for (int i = 0; i < 20000; ++i) {
    uint64_t a = pick(), b = pick();
    uint32_t m = uint32_t(pick());
    // The set low bit keeps the divisor from being 0.
    auto d = uint16_t(rng() | 1);
    Quad qa = Quad::of(a), qb = Quad::of(b);

    uint8_t expected = a < b ? QuadBelow : a == b ? QuadEqual : 0;
    ASSERT_EQ(QuadCompare(qa, qb), expected);

    Quad s = qa;
    QuadAdd(s, qb.high, qb.low);
    ASSERT_EQ(s.value(), uint64_t((u128(a) + b) & ~uint64_t(0)));
    s = qa;
    // Adding 2^64 first keeps the difference from going negative; the cast drops it again.
    QuadSub(s, qb.high, qb.low);
    ASSERT_EQ(s.value(), uint64_t((u128(a) + (u128(1) << 64) - b)));
    s = qa;
    QuadMul32(s, m);
    ASSERT_EQ(s.value(), uint64_t(u128(a) * m));
    s = qa;
    ASSERT_EQ(QuadDivMod16(s, d), uint16_t(u128(a) % d));
    ASSERT_EQ(s.value(), uint64_t(u128(a) / d));
    uint32_t l = uint32_t(a);
    ASSERT_EQ(LongDivMod16(l, d), uint32_t(a) % d);
    ASSERT_EQ(l, uint32_t(a) / d);
  }
}

}  // namespace
