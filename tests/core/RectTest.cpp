/*
 * Checks the rectangle operations on half-open rectangles, where corner a belongs to the area and
 * corner b does not. Results with no area must come out as the default Rect, whatever corners the
 * arithmetic gave.
 */
#include "core/Rect.h"

#include <gtest/gtest.h>

namespace {

TEST(Rect, MoveGrowIntersectUnionContains) {
  // Shrinking 5..10 by 3 on each side gives 8..7, which is reversed and so becomes Rect().
  struct Case {
    const char* what;
    Rect r;
    Rect want;
  } cases[] = {
      {"move", [] { Rect r(1, 2, 5, 6); r.Move(3, -2); return r; }(), Rect(4, 0, 8, 4)},
      {"grow", [] { Rect r(5, 5, 10, 8); r.Grow(2, 1); return r; }(), Rect(3, 4, 12, 9)},
      {"shrink", [] { Rect r(5, 5, 10, 8); r.Grow(-2, -1); return r; }(), Rect(7, 6, 8, 7)},
      {"shrunk to nothing", [] { Rect r(5, 5, 10, 8); r.Grow(-3, 0); return r; }(), Rect()},
      {"intersect", [] { Rect r(0, 0, 10, 10); r.Intersect(Rect(5, -3, 20, 4)); return r; }(),
       Rect(5, 0, 10, 4)},
      {"disjoint", [] { Rect r(0, 0, 10, 10); r.Intersect(Rect(10, 2, 12, 4)); return r; }(), Rect()},
      {"union", [] { Rect r(2, 3, 4, 5); r.Union(Rect(-1, 4, 3, 9)); return r; }(), Rect(-1, 3, 4, 9)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.r, c.want) << c.what;

  Rect r(2, 3, 4, 5);
  EXPECT_TRUE(r.Contains({2, 3}));
  EXPECT_TRUE(r.Contains({3, 4}));
  EXPECT_FALSE(r.Contains({4, 4}));  // b is exclusive
  EXPECT_FALSE(r.Contains({3, 5}));
  EXPECT_FALSE(r.Contains({1, 3}));
  // No width is enough to be empty, and so is a reversed side.
  EXPECT_TRUE(Rect(3, 3, 3, 9).Empty());
  EXPECT_TRUE(Rect(3, 4, 9, 2).Empty());
  EXPECT_FALSE(Rect(3, 3, 4, 4).Empty());
}

}  // namespace
