/*
 * Joins the halves into 64 bits, computes there and splits the result again.
 */
#include "core/Quad.h"

#include "host/Machine.h"

// The halves come high first here, while Quad's own fields stand low first.
uint8_t QuadCompare(uint32_t aHigh, uint32_t aLow, uint32_t bHigh, uint32_t bLow) {
  uint64_t a = Quad{aLow, aHigh}.value(), b = Quad{bLow, bHigh}.value();
  if (a < b) return QuadBelow;
  return a == b ? QuadEqual : 0;
}

void QuadAdd(Quad& x, uint32_t high, uint32_t low) { x = Quad::of(x.value() + Quad{low, high}.value()); }
void QuadSub(Quad& x, uint32_t high, uint32_t low) { x = Quad::of(x.value() - Quad{low, high}.value()); }
void QuadMul32(Quad& x, uint32_t multiplier) { x = Quad::of(x.value() * multiplier); }

uint16_t QuadDivMod16(Quad& x, uint16_t divisor) {
  if (divisor == 0) host::RunTimeError(200);
  uint64_t v = x.value();
  // x is overwritten here, so the remainder must come from the copy v: 1000 by 300 leaves 3 in x
  // and returns 100.
  x = Quad::of(v / divisor);
  return uint16_t(v % divisor);
}

uint16_t LongDivMod16(uint32_t& x, uint16_t divisor) {
  if (divisor == 0) host::RunTimeError(200);
  uint16_t rest = uint16_t(x % divisor);
  x /= divisor;
  return rest;
}
