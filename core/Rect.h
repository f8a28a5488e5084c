// Point and Rect: screen cell coordinates, the b corner exclusive.
#pragma once

#include <algorithm>
#include <cstdint>

// Holds cell positions and half-open rectangles: a cell at b.x or b.y lies outside, so a width is
// b.x - a.x. Grow and Intersect turn an empty result into the all-zero Rect, so that empty results
// compare equal; Move and Union store what they compute.
struct Point {
  int16_t x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  Point a, b;

  constexpr Rect() = default;
  constexpr Rect(int ax, int ay, int bx, int by)
      : a{int16_t(ax), int16_t(ay)}, b{int16_t(bx), int16_t(by)} {}

  bool Empty() const { return a.x >= b.x || a.y >= b.y; }
  bool Contains(Point p) const { return a.x <= p.x && p.x < b.x && a.y <= p.y && p.y < b.y; }
  void Move(int dx, int dy) {
    a.x = int16_t(a.x + dx), a.y = int16_t(a.y + dy);
    b.x = int16_t(b.x + dx), b.y = int16_t(b.y + dy);
  }
  // Negative amounts shrink: (0, 0, 80, 25) grown by -1, -1 becomes (1, 1, 79, 24).
  void Grow(int dx, int dy) {
    a.x = int16_t(a.x - dx), a.y = int16_t(a.y - dy);
    b.x = int16_t(b.x + dx), b.y = int16_t(b.y + dy);
    if (Empty()) *this = Rect();
  }
  void Intersect(const Rect& r) {
    a.x = std::max(a.x, r.a.x), a.y = std::max(a.y, r.a.y);
    b.x = std::min(b.x, r.b.x), b.y = std::min(b.y, r.b.y);
    if (Empty()) *this = Rect();
  }
  void Union(const Rect& r) {
    a.x = std::min(a.x, r.a.x), a.y = std::min(a.y, r.a.y);
    b.x = std::max(b.x, r.b.x), b.y = std::max(b.y, r.b.y);
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};
