/*
 * Hands out canvases and works out which screen cells each may touch. With Clip set, AddHole
 * collects the covered areas, then ComputeVisible cuts what remains into the Visible pieces that
 * PaintShadow and the drawing primitives go through. Nesting counts the canvases in use and ties
 * the hidden mouse pointer to the first acquire and the last release.
 */
#include "ui/Canvas.h"

#include <algorithm>
#include <new>

#include "ui/ScreenWriteCount.h"

namespace {

Canvas StaticCanvas;
bool StaticInUse = false;
int Nesting = 0;

bool ContainsRect(const Rect& outer, const Rect& inner) {
  return outer.a.x <= inner.a.x && outer.a.y <= inner.a.y && inner.b.x <= outer.b.x &&
         inner.b.y <= outer.b.y;
}

// Free columns of one row of the clip, marked per covered rectangle.
std::vector<uint8_t> RowMarks;

}  // namespace

void Canvas::Init() {
  Attr = 0x70;
  HotAttr = 0x76;
  Covered.clear();
  Visible.clear();
  Shadows.clear();
  Origin = Point{};
  Clip = Rect();
}

Canvas* AcquireCanvas() {
  Canvas* canvas;
  // Both tests count: if the static canvas is released while a heap one is still out, Nesting is
  // above 0 and the next caller gets a heap canvas, with the pointer still hidden.
  if (Nesting == 0 && !StaticInUse) {
    canvas = &StaticCanvas;
    canvas->Init();
    canvas->IsStatic = true;
    StaticInUse = true;
    HideMouse(Rect(0, 0, ScreenWidth, ScreenHeight));
  } else {
    canvas = new Canvas;
    if (!canvas) return nullptr;
    canvas->Init();
    canvas->IsStatic = false;
  }
  ++Nesting;
  return canvas;
}

void ReleaseCanvas(Canvas* canvas) {
  if (!canvas) return;
  canvas->Covered.clear();
  if (canvas->IsStatic)
    StaticInUse = false;
  else
    delete canvas;
  // The count stops at 0, so a release that comes after InitCanvases can't make it negative.
  if (Nesting > 0 && --Nesting == 0) ShowMouse();
}

int CanvasNesting() { return Nesting; }

void InitCanvases() {
  StaticCanvas.Init();
  StaticCanvas.IsStatic = true;
  StaticInUse = false;
  Nesting = 0;
}

// Partly overlapping holes are both kept, which is harmless because ComputeVisible only marks
// columns as covered.
void Canvas::AddHole(const Rect& rect, size_t from) {
  Rect r = rect;
  r.Intersect(Clip);
  if (r.Empty()) return;
  for (size_t i = from; i < Covered.size(); ++i) {
    if (ContainsRect(Covered[i], r)) return;
    if (ContainsRect(r, Covered[i])) {
      Covered[i] = r;
      return;
    }
  }
  Covered.push_back(r);
}

// Takes the leftmost free run of row y, extends it down, then treats it as covered and looks at
// the same row again. Clip (0,0)-(10,4) with a hole (3,1)-(6,2) gives (0,0)-(10,1), (0,1)-(3,2),
// (6,1)-(10,2) and (0,2)-(10,4).
void Canvas::ComputeVisible() {
  Visible.clear();
  if (Clip.Empty()) return;
  const size_t remembered = Covered.size();
  const int left = Clip.a.x, right = Clip.b.x;
  const int top = Clip.a.y, bottom = Clip.b.y;
  RowMarks.assign(size_t(right - left), 0);

  // The first row below y at which some covered rectangle begins or ends.
  auto nextBoundary = [&](int y) {
    int next = bottom;
    for (const Rect& c : Covered) {
      if (c.a.y > y && c.a.y < next) next = c.a.y;
      if (c.b.y > y && c.b.y < next) next = c.b.y;
    }
    return next;
  };
  // Marks the covered columns of row y between from and to (clip columns).
  auto markRow = [&](int y, int from, int to) {
    from = std::max(from, left);
    to = std::min(to, right);
    std::fill(RowMarks.begin() + (from - left), RowMarks.begin() + (to - left), uint8_t(0));
    for (const Rect& c : Covered) {
      if (c.a.y > y || c.b.y <= y) continue;
      int x0 = std::max<int>(c.a.x, from), x1 = std::min<int>(c.b.x, to);
      for (int x = x0; x < x1; ++x) RowMarks[size_t(x - left)] = 1;
    }
    return std::pair{from, to};
  };
  // The leftmost free run of row y within [from, to); false when none.
  auto leftmostRun = [&](int y, int from, int to, int& x0, int& x1) {
    auto [f, t] = markRow(y, from, to);
    int x = f;
    while (x < t && RowMarks[size_t(x - left)]) ++x;
    if (x >= t) return false;
    x0 = x;
    while (x < t && !RowMarks[size_t(x - left)]) ++x;
    x1 = x;
    return true;
  };

  int y = top;
  while (y < bottom) {
    int x0, x1;
    if (!leftmostRun(y, left, right, x0, x1)) {
      // Coverage can't change before the next boundary, so the rows between are skipped.
      y = nextBoundary(y);
      continue;
    }
    // Grow the rectangle band by band while the run stays exactly [x0, x1).
    int end = nextBoundary(y);
    while (end < bottom) {
      int r0, r1;
      // The search is one column wider on each side, so that a run that widens also ends the
      // rectangle.
      if (!leftmostRun(end, x0 - 1, x1 + 1, r0, r1) || r0 != x0 || r1 != x1) break;
      end = nextBoundary(end);
    }
    Rect found(x0, y, x1, end);
    Visible.push_back(found);
    // Starting at `remembered` keeps the caller's holes from being replaced by a temporary piece,
    // which the resize below could not undo.
    AddHole(found, remembered);
  }

  Covered.resize(remembered);
  Rect box;
  for (size_t i = 0; i < Visible.size(); ++i) {
    if (i == 0)
      box = Visible[i];
    else
      box.Union(Visible[i]);
  }
  Clip = box;
}

void Canvas::PaintShadow(const Rect& rect) {
  Rect r = rect;
  r.Intersect(Clip);
  if (r.Empty()) return;
  for (const Rect& v : Visible) {
    Rect t = r;
    t.Intersect(v);
    if (t.Empty()) continue;
    NoteScreenWrite(t);
    ScreenColorRect(t, ShadowAttr);
  }
}

// Clip is not applied here, so rect must already be limited to visible cells, as the write loop's
// pieces are.
void Canvas::ShadeShadows(const Rect& rect) {
  for (const Rect& s : Shadows) {
    Rect t = rect;
    t.Intersect(s);
    if (t.Empty()) continue;
    NoteScreenWrite(t);
    ScreenColorRect(t, ShadowAttr);
  }
}
