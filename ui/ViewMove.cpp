// Moving and resizing views on the screen: moves copy the picture where it
// is fully visible and draw only what changed; resizes redraw the changed
// area and the part of the old one it no longer covers. DragView runs the
// interactive move or resize.
#include <algorithm>

#include "ui/ScreenWriteCount.h"
#include "ui/View.h"

namespace {

Rect Moved(Rect r, int dx, int dy) {
  r.Move(dx, dy);
  return r;
}

// Union that ignores empty rectangles.
void Join(Rect& into, const Rect& r) {
  if (r.Empty()) return;
  if (into.Empty())
    into = r;
  else
    into.Union(r);
}

bool Overlaps(const Rect& x, const Rect& y) {
  Rect t = x;
  t.Intersect(y);
  return !t.Empty();
}

bool DockedView(const View* v) { return v->Align >= AlTop && v->Align <= AlClient; }

Rect ShadowOf(const View* v, const Rect& bounds) {
  if (!(v->Decor & DcShadow)) return Rect();
  return Moved(bounds, 2, 1);
}

}  // namespace

void View::Locate(const Rect& requested) {
  Rect bounds = requested;
  Point min, max;
  SizeLimits(min, max);
  const int w = bounds.b.x - bounds.a.x, h = bounds.b.y - bounds.a.y;
  if (w < min.x) bounds.b.x = int16_t(bounds.a.x + min.x);
  if (w > max.x) bounds.b.x = int16_t(bounds.a.x + max.x);
  if (h < min.y) bounds.b.y = int16_t(bounds.a.y + min.y);
  if (h > max.y) bounds.b.y = int16_t(bounds.a.y + max.y);
  if (bounds == Bounds()) return;
  if (IsExposed() && Owner)
    Owner->ReshapeExposed(this, bounds);
  else
    SetBoundsAndRelayout(bounds);
}

void View::MoveTo(int x, int y) {
  if (Owner) {
    Owner->MoveExposed(this, x, y);
    return;
  }
  ChangeBounds(Rect(x, y, x + Size.x, y + Size.y));
}

void View::ReshapeExposed(View* child, Rect& bounds) {
  const int i = IndexOf(child);
  if (i < 0) {
    if (child) child->SetBoundsAndRelayout(bounds);
    return;
  }
  Rect target = bounds;
  if (DockedView(child)) {
    Rect area;
    GetDockingArea(i, area);
    target = area;
    const int w = bounds.b.x - bounds.a.x, h = bounds.b.y - bounds.a.y;
    switch (child->Align) {
      case AlTop: target.b.y = int16_t(area.a.y + h); break;
      case AlBottom: target.a.y = int16_t(area.b.y - h); break;
      case AlLeft: target.b.x = int16_t(area.a.x + w); break;
      case AlRight: target.a.x = int16_t(area.b.x - w); break;
      default: break;
    }
  }

  Rect changed, old;
  const bool move = target.b.x - target.a.x == child->Size.x && target.b.y - target.a.y == child->Size.y;
  if (move) {
    MoveExposed(child, target.a.x, target.a.y);
  } else {
    old = WithShadow(child, child->Bounds());
    child->SetBoundsAndRelayout(target);
    changed = WithShadow(child, target);
  }

  if (DockedView(child) && (child->State & SfVisible) && i > 0) {
    Rect free;
    GetDockingArea(i - 1, free);
    for (int j = i - 1; j >= 0; --j) {
      View* front = Children[size_t(j)];
      const Rect before = front->Bounds();
      DockChild(front, free);
      const Rect after = front->Bounds();
      if (!(before == after)) {
        Join(changed, WithShadow(front, before));
        Join(changed, WithShadow(front, after));
      }
    }
  }

  if (!changed.Empty()) RedrawRect(changed);

  if (!move) {
    // The part of the old area outside the changed one: this view and the
    // children behind the child show through it now.
    CanvasRef canvas = OpenClippedCanvas(old);
    if (!canvas) {
      // No canvas for the careful repaint: redraw the old area whole.
      RedrawRect(old);
      return;
    }
    const size_t from = canvas->Covered.size();
    canvas->AddHole(Moved(changed, canvas->Origin.x, canvas->Origin.y), from);
    DrawSelfIn(*canvas);
    const int index = IndexOf(child);
    CutOutChildren(*canvas, false, 0, index, from);
    CutOutChildren(*canvas, true, index + 1, ChildCount(), from);
  }
}

void View::MoveExposed(View* child, int x, int y) {
  if (!child || child->Owner != this) return;
  const Rect oldBounds = child->Bounds();
  const Rect newBounds(x, y, x + child->Size.x, y + child->Size.y);
  if (!child->IsExposed()) {
    child->ChangeBounds(newBounds);
    return;
  }
  const int dx = x - child->Origin.x, dy = y - child->Origin.y;
  if (dx == 0 && dy == 0) return;

  const Rect extent = Extent();
  Rect oldB = oldBounds, newB = newBounds;
  Rect oldSh = ShadowOf(child, oldBounds), newSh = ShadowOf(child, newBounds);
  oldB.Intersect(extent);
  newB.Intersect(extent);
  oldSh.Intersect(extent);
  newSh.Intersect(extent);
  Rect area;
  Join(area, oldB);
  Join(area, newB);
  Join(area, oldSh);
  Join(area, newSh);

  CanvasRef canvas = OpenCanvas(area);
  if (!canvas) {
    // No canvas for the repaint: the move still takes place.
    child->ChangeBounds(newBounds);
    RedrawRect(area);
    return;
  }
  Canvas& c = *canvas;
  const size_t from = c.Covered.size();
  const int index = IndexOf(child);
  CutOutChildren(c, false, 0, index, from);

  // S: where the old picture can be copied to; T: where it is now.
  Rect s = Moved(oldBounds, dx, dy);
  s.Intersect(newBounds);
  s.Move(c.Origin.x, c.Origin.y);
  s.Intersect(c.Clip);
  const Rect t = Moved(s, -dx, -dy);
  const Rect screenExtent = Moved(extent, c.Origin.x, c.Origin.y);
  auto inside = [&](const Rect& r) {
    Rect q = r;
    q.Intersect(screenExtent);
    return q == r;
  };
  // T must also be on the screen part of the canvas: an owner that is itself
  // clipped by its owners shows only part of its extent.
  auto onCanvas = [&](const Rect& r) {
    Rect q = r;
    q.Intersect(c.Clip);
    return q == r;
  };
  bool copy = !s.Empty() && c.Covered.empty() && inside(s) && inside(t) && onCanvas(t);
  if (copy) {
    for (int i = 0; i < index && copy; ++i) {
      const View* front = Children[size_t(i)];
      if (!front->IsExposed()) continue;
      const Rect fb = Moved(front->Bounds(), c.Origin.x, c.Origin.y);
      if (Overlaps(fb, s) || Overlaps(fb, t)) copy = false;
    }
    // Cells darkened by a shadow in front would carry the darkening along.
    for (const Rect& sh : c.Shadows)
      if (Overlaps(sh, s) || Overlaps(sh, t)) copy = false;
  }
  if (copy) {
    NoteScreenWrite(s);
    ScreenScrollRect(t, s.a.x, s.a.y);
    const Point cursor{int16_t(CursorPos & 0xFF), int16_t(CursorPos >> 8)};
    if (CursorShown && t.Contains(cursor))
      MoveCursor(int16_t(cursor.x + dx), int16_t(cursor.y + dy));
    else
      HideCursor();
    c.AddHole(s, from);
  } else {
    HideCursor();
  }

  child->ChangeBounds(newBounds);

  const Rect saved = c.Clip;
  // The old area and the old shadow, each drawn on its own so that cells of
  // their bounding box outside both are not touched.
  Rect pieces[2] = {Moved(oldB, c.Origin.x, c.Origin.y), Moved(oldSh, c.Origin.x, c.Origin.y)};
  // Cells under both the old and the new shadow show the same darkened
  // picture before and after the move: they are not drawn at all.
  Rect keptShadow = oldSh;
  keptShadow.Intersect(newSh);
  keptShadow.Move(c.Origin.x, c.Origin.y);
  auto eachPiece = [&](auto&& step) {
    for (int k = 0; k < 2; ++k) {
      Rect clip = pieces[k];
      clip.Intersect(saved);
      if (clip.Empty()) continue;
      CanvasKeep keep(c);
      if (k == 1) {
        c.AddHole(pieces[0], c.Covered.size());
        c.AddHole(keptShadow, c.Covered.size());
      }
      c.Clip = clip;
      step();
    }
  };
  eachPiece([&] { DrawSelfIn(c); });

  // The child into its new place, less what was copied; this also cuts it
  // out and registers its new shadow.
  CutOutChildren(c, true, index, index + 1, from);
  // Its new shadow, over what lies behind it. Inside the old area the
  // repaint below darkens it as it draws (the shadow is registered now).
  if (!newSh.Empty()) {
    CanvasKeep keep(c);
    c.AddHole(pieces[0], c.Covered.size());
    c.AddHole(pieces[1], c.Covered.size());
    c.ComputeVisible();
    c.PaintShadow(Moved(newSh, c.Origin.x, c.Origin.y));
  }
  // The children behind it, into the old area.
  eachPiece([&] { CutOutChildren(c, true, index + 1, ChildCount(), from); });
}

void View::DragView(Event& event, uint8_t mode, Rect limits, Point minSize, Point maxSize) {
  if (!(mode & DragMode & 0x03)) return;
  SetState(SfDragging, true);
  Point screen0;
  MakeGlobal(Point{}, screen0);
  const Rect r0(screen0.x, screen0.y, screen0.x + Size.x, screen0.y + Size.y);
  Point ownerOrigin{};
  if (Owner) {
    Owner->MakeGlobal(Point{}, ownerOrigin);
    limits.Move(ownerOrigin.x, ownerOrigin.y);
  }
  const bool mouse = (event.what & (EvMouseDown | EvMouseMove)) != 0;
  const bool moving = (mode & DmMove) != 0;
  Point p0 = mouse ? event.where : (moving ? r0.a : Size);
  Point p = p0;
  Rect r = r0;
  bool cancelled = false;
  const uint16_t mask = uint16_t(EvKeyDown | (mouse ? (EvMouseUp | EvMouseMove) : 0));

  for (;;) {
    Event e;
    WaitEvent(e, mask, true);
    if (e.what == EvKeyDown) {
      const uint8_t scan = uint8_t(e.keyCode >> 8);
      if (scan == (KbEsc >> 8)) {
        cancelled = true;
        break;
      }
      if (mouse) continue;
      if (scan == (KbEnter >> 8)) break;
      if (scan == (KbRight >> 8))
        p.x = int16_t(p.x + 1);
      else if (scan == (KbLeft >> 8))
        p.x = int16_t(p.x - 1);
      else if (scan == (KbDown >> 8))
        p.y = int16_t(p.y + 1);
      else if (scan == (KbUp >> 8))
        p.y = int16_t(p.y - 1);
      else
        continue;
    } else if (e.what == EvMouseUp) {
      break;
    } else if (e.what == EvMouseMove) {
      p = e.where;
    } else {
      continue;
    }

    Rect n = r0;
    if (moving) {
      p.x = int16_t(std::clamp<int>(p.x, limits.a.x, std::max<int>(limits.a.x, limits.b.x - 1)));
      p.y = int16_t(std::clamp<int>(p.y, limits.a.y, std::max<int>(limits.a.y, limits.b.y - 1)));
      n.Move(p.x - p0.x, p.y - p0.y);
    } else {
      const int ddx = p.x - p0.x, ddy = p.y - p0.y;
      if (!(mode & DmFixLeft)) n.a.x = int16_t(n.a.x + ddx);
      if (!(mode & DmFixTop)) n.a.y = int16_t(n.a.y + ddy);
      if (!(mode & DmFixRight)) n.b.x = int16_t(n.b.x + ddx);
      if (!(mode & DmFixBottom)) n.b.y = int16_t(n.b.y + ddy);
    }
    const int w = n.b.x - n.a.x, h = n.b.y - n.a.y;
    if (w < minSize.x || w > maxSize.x) {
      const int want = w < minSize.x ? minSize.x : maxSize.x;
      if (mode & DmFixLeft)
        n.b.x = int16_t(n.a.x + want);
      else
        n.a.x = int16_t(n.b.x - want);
    }
    if (h < minSize.y || h > maxSize.y) {
      const int want = h < minSize.y ? minSize.y : maxSize.y;
      if (mode & DmFixTop)
        n.b.y = int16_t(n.a.y + want);
      else
        n.a.y = int16_t(n.b.y - want);
    }
    if (!(n == r)) {
      r = n;
      if (moving) MoveTo(r.a.x - ownerOrigin.x, r.a.y - ownerOrigin.y);
    }
  }

  SetState(SfDragging, false);
  if (cancelled) return;
  if (!(p == p0) && (mode & DmGrow)) {
    r.Move(-ownerOrigin.x, -ownerOrigin.y);
    Locate(r);
  }
}
