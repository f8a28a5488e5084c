// The drawing operations of the view tree: canvases for a view and an area,
// cutting out the views in front, drawing a view or a whole subtree, taking
// a child off the screen and scrolling a view's picture.
#include <algorithm>

#include "ui/ScreenWriteCount.h"
#include "ui/View.h"

namespace {

Rect Moved(Rect r, Point by) {
  r.Move(by.x, by.y);
  return r;
}

bool Overlaps(const Rect& x, const Rect& y) {
  Rect t = x;
  t.Intersect(y);
  return !t.Empty();
}

}  // namespace

// Goes up to the root and comes back: on the way up the area is clipped to each extent, at the
// root it becomes Clip, and on the way back each level cuts out the siblings in front and adds its
// Origin. In the end the canvas Origin is this view's place on the screen, and an empty reference
// means that nothing can be drawn.
CanvasRef View::OpenCanvas(const Rect& rect) {
  if (!IsExposed()) return {};
  Rect r = rect;
  r.Intersect(Extent());
  r.Move(Origin.x, Origin.y);
  if (Owner) {
    CanvasRef canvas = Owner->OpenClippedCanvas(r);
    if (!canvas) return {};
    Owner->CutOutChildren(*canvas, false, 0, Owner->IndexOf(this), canvas->Covered.size());
    canvas->Origin.x = int16_t(canvas->Origin.x + Origin.x);
    canvas->Origin.y = int16_t(canvas->Origin.y + Origin.y);
    return canvas;
  }
  CanvasRef canvas(AcquireCanvas());
  if (!canvas) return {};
  canvas->Origin.x = int16_t(canvas->Origin.x + Origin.x);
  canvas->Origin.y = int16_t(canvas->Origin.y + Origin.y);
  canvas->Clip = r;
  return canvas;
}

CanvasRef View::OpenClippedCanvas(const Rect& rect) {
  Rect r = rect;
  r.Intersect(Extent());
  return OpenCanvas(r);
}

CanvasRef View::BeginDraw(const Rect& rect) {
  CanvasRef canvas = OpenClippedCanvas(rect);
  if (!canvas) return {};
  // The holes must be in place before ComputeVisible works out what is left for this view's Draw.
  CutOutChildren(*canvas, false, 0, ChildCount(), canvas->Covered.size());
  canvas->ComputeVisible();
  return canvas;
}

void View::EndDraw(CanvasRef& canvas) { canvas.Release(); }

void View::CutOutChildren(Canvas& canvas, bool draw, int from, int to, size_t coveredFrom) {
  from = std::max(from, 0);
  // Runs from front to back. A drawn child that is not transparent becomes a hole before the next
  // one is drawn, so a view further back cannot paint over it.
  for (int i = from; i < to && size_t(i) < Children.size(); ++i) {
    View* child = Children[size_t(i)];
    if (!child->IsExposed()) continue;
    Rect r = Moved(child->Bounds(), canvas.Origin);
    Rect shadow;
    if (child->Decor & DcShadow) shadow = Moved(r, Point{2, 1});
    r.Intersect(canvas.Clip);
    shadow.Intersect(canvas.Clip);
    if (!r.Empty()) {
      if (draw) {
        const Rect clip = canvas.Clip;
        const Point origin = canvas.Origin;
        canvas.Clip = r;
        canvas.Origin.x = int16_t(canvas.Origin.x + child->Origin.x);
        canvas.Origin.y = int16_t(canvas.Origin.y + child->Origin.y);
        child->DrawTreeIn(canvas);
        canvas.Origin = origin;
        canvas.Clip = clip;
      }
      if (!(child->Decor & DcTransparent)) canvas.AddHole(r, coveredFrom);
    }
    if (!shadow.Empty()) canvas.Shadows.push_back(shadow);
  }
}

void View::DrawSelfIn(Canvas& canvas) {
  CanvasKeep keep(canvas);
  CutOutChildren(canvas, false, 0, ChildCount(), canvas.Covered.size());
  canvas.ComputeVisible();
  if (!canvas.Clip.Empty()) {
    // Draw may change the colours, so they are put back for whatever is drawn next on this canvas.
    const uint16_t attr = canvas.Attr, hot = canvas.HotAttr;
    Draw(canvas);
    canvas.Attr = attr;
    canvas.HotAttr = hot;
  }
  if (!Current) UpdateCursor(&canvas);
}

void View::DrawTreeIn(Canvas& canvas) {
  if (canvas.Clip.Empty()) return;
  CanvasKeep keep(canvas);
  canvas.ComputeVisible();
  if (canvas.Clip.Empty()) return;
  canvas.Clip.Intersect(Moved(Extent(), canvas.Origin));
  // The view paints its own part before its children, so a transparent child lands on the finished
  // background.
  DrawSelfIn(canvas);
  if (!Children.empty() && !canvas.Clip.Empty())
    CutOutChildren(canvas, true, 0, ChildCount(), keep.CoveredCount());
}

void View::DrawView() {
  DrawViewRect(Extent());
}

void View::DrawViewRect(const Rect& rect) {
  // Draws this view alone, without its children or the cursor, unlike RedrawRect, which draws the
  // whole subtree.
  if (!IsExposed()) return;
  CanvasRef canvas = BeginDraw(rect);
  if (canvas && !canvas->Clip.Empty()) Draw(*canvas);
}

void View::RedrawRect(const Rect& rect) {
  CanvasRef canvas = OpenCanvas(rect);
  if (canvas) DrawTreeIn(*canvas);
}

void View::RedrawAll() { RedrawRect(Extent()); }

void View::GetVisibleRect(const Canvas* canvas, Rect& rect) const {
  if (canvas) {
    rect = canvas->Clip;
    if (!rect.Empty()) rect.Move(-canvas->Origin.x, -canvas->Origin.y);
    return;
  }
  // The extent limited by every owner, worked out in the root's coordinates.
  Rect r = Extent();
  // The sums dx and dy record the way to the root, so the clipped rectangle can be moved back into
  // this view's coordinates.
  int dx = 0, dy = 0;
  const View* v = this;
  for (; v->Owner; v = v->Owner) {
    r.Move(v->Origin.x, v->Origin.y);
    dx += v->Origin.x;
    dy += v->Origin.y;
    r.Intersect(v->Owner->Extent());
    if (r.Empty()) break;
  }
  if (r.Empty() || !v->IsExposed()) {
    rect = Rect();
    return;
  }
  r.Move(-dx, -dy);
  rect = r;
}

void View::Draw(Canvas& canvas) {
  Rect r;
  GetVisibleRect(&canvas, r);
  canvas.FillRect(r, 7);
}

void View::HideChild(View* child) {
  if (!child || !child->IsExposed()) return;
  if (child->Owner == this) {
    // The state changes first: CutOutChildren skips views that are not exposed, so the drawing
    // below treats the child as gone.
    child->SetState(SfVisible | SfExposed, false);
    if (child->State & (SfSelected | SfFocused)) child->SetState(SfSelected | SfFocused, false);
    if (Current == child) Current = nullptr;
  }
  CanvasRef canvas = OpenClippedCanvas(WithShadow(child, child->Bounds()));
  if (!canvas) return;
  const size_t from = canvas->Covered.size();
  DrawSelfIn(*canvas);
  // Siblings in front are cut out and not redrawn, since the child did not cover them; those
  // behind are drawn into the gap.
  const int index = IndexOf(child);
  if (index < 0) return;
  CutOutChildren(*canvas, false, 0, index, from);
  CutOutChildren(*canvas, true, index + 1, ChildCount(), from);
}

void View::ScrollContents(Rect rect, Point point) {
  if (point == rect.a) return;
  CanvasRef canvas = BeginDraw(rect);
  if (!canvas) return;
  Canvas& c = *canvas;
  const Rect saved = c.Clip;
  // The cell at point ends up at rect.a. For rows 0 to 20 and point row 3, d.y is -3, source
  // becomes rows 3 to 20 and dest rows 0 to 17, which leaves 17 to 20 to be drawn.
  const Point d{int16_t(rect.a.x - point.x), int16_t(rect.a.y - point.y)};

  Rect visible;
  GetVisibleRect(&c, visible);
  rect.Intersect(visible);
  Rect source = Moved(rect, Point{int16_t(-d.x), int16_t(-d.y)});
  source.Intersect(visible);
  const Rect dest = Moved(source, d);

  // Draws one part with the clip narrowed to it and then restores the clip; an empty strip is
  // skipped.
  auto drawIn = [&](const Rect& local) {
    Rect clip = Moved(local, c.Origin);
    clip.Intersect(saved);
    if (clip.Empty()) return;
    c.Clip = clip;
    const uint16_t attr = c.Attr, hot = c.HotAttr;
    Draw(c);
    c.Attr = attr;
    c.HotAttr = hot;
    c.Clip = saved;
  };

  // Cells that something in front covers or darkens cannot be moved: the
  // copy would carry the wrong picture. Then the whole area is drawn again.
  bool hidden = source.Empty() || IsAreaHidden(source) || IsAreaHidden(dest);
  if (!hidden) {
    const Rect src = Moved(source, c.Origin), dst = Moved(dest, c.Origin);
    // IsAreaHidden looks at siblings and owners; Covered and Shadows also take in this view's own
    // children, which BeginDraw cut out.
    for (const Rect& r : c.Covered)
      if (Overlaps(r, src) || Overlaps(r, dst)) hidden = true;
    for (const Rect& r : c.Shadows)
      if (Overlaps(r, src) || Overlaps(r, dst)) hidden = true;
  }
  if (hidden) {
    drawIn(rect);
    return;
  }

  const Rect src = Moved(source, c.Origin);
  NoteScreenWrite(Moved(dest, c.Origin));
  // The copy has to come before the strips, because they can overlap the source: when rows 3 to 20
  // move up by 3, rows 17 to 20 are read by the copy and then drawn anew.
  ScreenScrollRect(src, int16_t(dest.a.x + c.Origin.x), int16_t(dest.a.y + c.Origin.y));
  // The strips of rect that the copy did not fill: above, left, right, below.
  drawIn(Rect(rect.a.x, rect.a.y, rect.b.x, dest.a.y));
  drawIn(Rect(rect.a.x, dest.a.y, dest.a.x, dest.b.y));
  drawIn(Rect(dest.b.x, dest.a.y, rect.b.x, dest.b.y));
  drawIn(Rect(rect.a.x, dest.b.y, rect.b.x, rect.b.y));
}

bool View::IsAreaHidden(const Rect& rect) {
  // The area is handed up in the owner's coordinates; at the root there are no siblings to check,
  // and being exposed decides.
  if (Owner) return Owner->IsChildAreaHidden(this, Moved(rect, Origin), true);
  return !IsExposed();
}

bool View::IsChildAreaHidden(View* child, const Rect& rect, bool checkOwners) {
  if (!child || child->Owner != this) return true;
  // An area that reaches outside this view is partly off the picture and counts as hidden.
  if (rect.a.x < 0 || rect.a.y < 0 || rect.b.x > Size.x || rect.b.y > Size.y) return true;
  const int index = IndexOf(child);
  for (int i = 0; i < index; ++i) {
    const View* front = Children[size_t(i)];
    if (!front->IsExposed()) continue;
    // A view in front hides the area with its body and with its shadow.
    if (Overlaps(front->Bounds(), rect)) return true;
    if ((front->Decor & DcShadow) && Overlaps(Moved(front->Bounds(), Point{2, 1}), rect)) return true;
  }
  if (checkOwners) return IsAreaHidden(rect);
  return false;
}
