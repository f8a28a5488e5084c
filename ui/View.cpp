// View life, geometry and docking, the child array, selection and focus,
// state propagation, the hardware cursor and dialog data.
#include "ui/View.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "ui/Commands.h"
#include "ui/Routing.h"

View::View(const Rect& bounds) {
  Origin = bounds.a;
  Size = Point{int16_t(bounds.b.x - bounds.a.x), int16_t(bounds.b.y - bounds.a.y)};
}

View::~View() {
  // Destroying a view that is still linked into a tree leaves dangling links.
  assert(Owner == nullptr && Children.empty());
}

void View::Done() {
  if (Owner) Owner->Remove(this);
  // A child's Done normally takes it out of Children through Remove, which is why the loop looks
  // at back() afresh on each turn. FreeView runs after the unlinking, so Children holds no link to
  // the freed child.
  while (!Children.empty()) {
    View* child = Children.back();
    child->Done();
    // A child whose Done did not detach it is taken out here, so the loop ends.
    if (!Children.empty() && Children.back() == child) {
      Children.pop_back();
      child->Owner = nullptr;
      if (Current == child) Current = nullptr;
    }
    FreeView(child);
  }
}

void DestroyView(View* view) {
  if (!view) return;
  view->Done();
  // Catches an override of Done that left the view linked; its owner would otherwise keep a
  // pointer to a freed view.
  if (view->Owner) view->Owner->Remove(view);
  FreeView(view);
}

// Geometry ------------------------------------------------------------------

void View::GetBounds(Rect& rect) const { rect = Bounds(); }

void View::GetExtent(Rect& rect) const { rect = Extent(); }

Rect View::Bounds() const { return Rect(Origin.x, Origin.y, Origin.x + Size.x, Origin.y + Size.y); }

Rect View::Extent() const { return Rect(0, 0, Size.x, Size.y); }

Rect WithShadow(const View* view, Rect bounds) {
  if (view && (view->Decor & DcShadow)) {
    bounds.b.x = int16_t(bounds.b.x + 2);
    bounds.b.y = int16_t(bounds.b.y + 1);
  }
  return bounds;
}

void View::MakeLocal(Point screen, Point& local) const {
  int x = screen.x, y = screen.y;
  // Each Origin is relative to the view's owner, so the walk subtracts all of them up to the root.
  // For a view at (5,2) in a root at (0,0), screen (8,4) becomes (3,2).
  for (const View* v = this; v; v = v->Owner) x -= v->Origin.x, y -= v->Origin.y;
  local = Point{int16_t(x), int16_t(y)};
}

void View::MakeGlobal(Point localPoint, Point& screen) const {
  int x = localPoint.x, y = localPoint.y;
  for (const View* v = this; v; v = v->Owner) x += v->Origin.x, y += v->Origin.y;
  screen = Point{int16_t(x), int16_t(y)};
}

bool View::MouseInView(Point screen) const {
  Point p;
  MakeLocal(screen, p);
  return Extent().Contains(p);
}

static bool Docked(const View* v) { return v->Align >= AlTop && v->Align <= AlClient; }

void View::GetClientRect(Rect& rect) {
  rect = Extent();
  if (Decor & DcMenuBarRow) rect.a.y = int16_t(rect.a.y + 1);
  // The edges move inward and not back, so the innermost docked child decides and the order of the
  // children does not matter. An AlClient child lies in the client area itself and takes nothing
  // from it.
  for (View* child : Children) {
    if (!(child->State & SfVisible) || !Docked(child)) continue;
    const Rect b = child->Bounds();
    switch (child->Align) {
      case AlTop:
        if (b.b.y > rect.a.y) rect.a.y = b.b.y;
        break;
      case AlBottom:
        if (b.a.y < rect.b.y) rect.b.y = b.a.y;
        break;
      case AlLeft:
        if (b.b.x > rect.a.x) rect.a.x = b.b.x;
        break;
      case AlRight:
        if (b.a.x < rect.b.x) rect.b.x = b.a.x;
        break;
      default:
        break;
    }
  }
}

void View::GetDockingArea(int index, Rect& rect) {
  rect = Extent();
  if (Decor & DcMenuBarRow) rect.a.y = int16_t(rect.a.y + 1);
  for (int i = ChildCount() - 1; i > index; --i) {
    const View* child = Children[size_t(i)];
    if (!(child->State & SfVisible) || !Docked(child)) continue;
    const Rect b = child->Bounds();
    switch (child->Align) {
      case AlTop: rect.a.y = b.b.y; break;
      case AlBottom: rect.b.y = b.a.y; break;
      case AlLeft: rect.a.x = b.b.x; break;
      case AlRight: rect.b.x = b.a.x; break;
      default: break;
    }
  }
}

// The slice of area that a child docked by align takes with the given size.
static Rect DockedSlice(uint8_t align, const Rect& area, int width, int height) {
  // The child gives the thickness and the area the length: a bottom child of height 1 in (0,1) to
  // (80,25) gets row 24 across 80 columns. AlClient takes the whole area.
  Rect r = area;
  switch (align) {
    case AlTop: r.b.y = int16_t(area.a.y + height); break;
    case AlBottom: r.a.y = int16_t(area.b.y - height); break;
    case AlLeft: r.b.x = int16_t(area.a.x + width); break;
    case AlRight: r.a.x = int16_t(area.b.x - width); break;
    default: break;
  }
  return r;
}

void View::SetBoundsAndRelayout(const Rect& bounds, Rect* freeArea) {
  // ChangeBounds runs first because Extent reads the new Size. Insert puts newcomers at index 0,
  // so going down from the top index lets the earliest child take the outermost strip.
  ChangeBounds(bounds);
  Rect area = Extent();
  if (Decor & DcMenuBarRow) area.a.y = int16_t(area.a.y + 1);
  for (int i = ChildCount() - 1; i >= 0; --i) {
    if (size_t(i) >= Children.size()) continue;
    DockChild(Children[size_t(i)], area);
  }
  if (freeArea) *freeArea = area;
}

void View::DockChild(View* child, Rect& freeArea) {
  if (!child) return;
  Rect r = child->Bounds();
  if (Docked(child) && (child->State & SfVisible)) {
    r = DockedSlice(child->Align, freeArea, child->Size.x, child->Size.y);
    switch (child->Align) {
      case AlTop: freeArea.a.y = r.b.y; break;
      case AlBottom: freeArea.b.y = r.a.y; break;
      case AlLeft: freeArea.a.x = r.b.x; break;
      case AlRight: freeArea.b.x = r.a.x; break;
      default: break;
    }
  }
  // Hidden and undocked children keep their bounds but still pass through here, so that their own
  // children are docked again.
  child->SetBoundsAndRelayout(r);
}

// Tree and z-order ------------------------------------------------------------

View* View::ChildAt(int index) const {
  if (index < 0 || size_t(index) >= Children.size()) return nullptr;
  return Children[size_t(index)];
}

int View::IndexOf(const View* child) const {
  if (!child) return -1;
  auto it = std::find(Children.begin(), Children.end(), child);
  return it == Children.end() ? -1 : int(it - Children.begin());
}

View* View::Insert(View* child) {
  if (!child || (child->Owner && child->Owner != this)) return child;
  if (Docked(child)) {
    Rect client;
    GetClientRect(client);
    child->SetBoundsAndRelayout(DockedSlice(child->Align, client, child->Size.x, child->Size.y));
  }
  InsertAt(child, 0);
  if ((child->State & SfVisible) && (child->Options & OfSelectable)) child->Select();
  return child;
}

void View::InsertAt(View* child, int index) {
  if (!child || child->Owner) return;
  index = std::clamp(index, 0, ChildCount());
  Children.insert(Children.begin() + index, child);
  child->Owner = this;

  if (child->Options & (OfCenterX | OfCenterY)) {
    Rect b = child->Bounds();
    int dx = 0, dy = 0;
    // The shift evens out the margins on both sides: in an owner 80 wide, a child from 10 to 30
    // gives (80 - 30 - 10) / 2 = 20 and moves to 30 to 50.
    if (child->Options & OfCenterX) dx = (Size.x - b.b.x - b.a.x) / 2;
    if (child->Options & OfCenterY) dy = (Size.y - b.b.y - b.a.y) / 2;
    b.Move(dx, dy);
    child->ChangeBounds(b);
  }
  child->SetBoundsAndRelayout(child->Bounds());

  if (!IsExposed() || !(child->State & SfVisible)) return;
  child->SetState(SfExposed, true);
  const Rect bounds = child->Bounds();
  CanvasRef canvas = OpenCanvas(WithShadow(child, bounds));
  if (!canvas) return;
  // Siblings in front are cut out first and the child is drawn next, so it appears behind them.
  // The shadow comes last, when the body of a child that is not transparent is already a hole, and
  // falls on what lies around it.
  const size_t from = canvas->Covered.size();
  CutOutChildren(*canvas, false, 0, index, from);
  CutOutChildren(*canvas, true, index, index + 1, from);
  if (child->Decor & DcShadow) {
    Rect shadow = bounds;
    shadow.Move(2, 1);
    shadow.Move(canvas->Origin.x, canvas->Origin.y);
    canvas->ComputeVisible();
    canvas->PaintShadow(shadow);
  }
}

void View::Remove(View* child) {
  if (!child) return;
  if (Current == child) Current = nullptr;
  const int index = IndexOf(child);
  if (index < 0) return;
  bool hidden = false;
  if (child->Owner == this && child->IsExposed()) {
    // HideChild needs the child still in the array, as its index separates the siblings in front
    // from those behind. It also clears SfVisible, which is set again below so that the view shows
    // when it is inserted once more.
    HideChild(child);
    hidden = true;
  }
  const int now = IndexOf(child);  // drawing cannot reorder, but be sure
  if (now >= 0) Children.erase(Children.begin() + now);
  child->Owner = nullptr;
  if (hidden) child->State |= SfVisible;
}

void View::MoveToIndex(View* child, int index) {
  const int n = ChildCount();
  if (n < 2) return;
  const int from = IndexOf(child);
  if (from < 0) return;
  index = std::clamp(index, 0, n - 1);
  if (from == index) return;
  Children.erase(Children.begin() + from);
  // Erasing first makes index the final position: moving D to 1 in A B C D gives A D B C.
  Children.insert(Children.begin() + index, child);
  if (child->IsExposed()) RedrawRect(WithShadow(child, child->Bounds()));
}

void View::MakeFirst() {
  if (Owner) Owner->MoveToIndex(this, 0);
}

// Selection and focus ---------------------------------------------------------

bool View::Select() {
  if (State & SfSelected) return true;
  if (!(Options & OfSelectable) || !Owner) return false;
  return Owner->SetCurrent(this);
}

bool View::Focus() {
  if (State & SfFocused) return true;
  if (!(Options & OfSelectable) || !Owner) return false;
  // The owner gets the focus before the selection, because SetCurrent hands SfFocused on just when
  // the owner has it.
  Owner->Focus();
  return Select();
}

bool View::SetCurrent(View* child) {
  if (!child || !(child->Options & OfSelectable) || child->Owner != this) return false;
  if (Current == child) return true;
  // The first selection in a view has no former current child.
  if (Current) Current->SetState(SfSelected | SfFocused, false);
  // Current is set before SetState, which may bring the child to the front and redraw this view;
  // with a current child this view then leaves the cursor to it.
  Current = child;
  child->SetState(uint16_t(SfSelected | (State & SfFocused ? SfFocused : 0)), true);
  return true;
}

bool View::FocusNext(bool forward) {
  // The current child can refuse to let go through Valid. Once it agrees the result is true, even
  // when SelectNext finds no other selectable child.
  if (Current && !Current->Valid(CmdReleaseFocus)) return false;
  SelectNext(forward);
  return true;
}

void View::SelectNext(bool forward) {
  if (!Current) return;
  const int n = ChildCount();
  const int start = IndexOf(Current);
  if (start < 0) return;
  int i = start;
  for (;;) {
    // Both directions wrap: with 3 children, backward from 0 gives (0 - 1 + 3) % 3 = 2.
    i = forward ? (i + 1) % n : (i - 1 + n) % n;
    if (i == start) break;
    View* child = Children[size_t(i)];
    if (child->Options & OfSelectable) {
      child->Select();
      return;
    }
  }
  if (!(Current->Options & OfSelectable)) {
    Current->SetState(SfSelected | SfFocused, false);
    Current = nullptr;
  }
}

void View::SetState(uint16_t bits, bool on) {
  if (on)
    State = uint16_t(State | bits);
  else
    State = uint16_t(State & ~bits);

  // Only the bits asked for are passed on: deactivating a window must not
  // take its children off the screen.
  if (bits & SfExposed) {
    for (size_t i = 0; i < Children.size(); ++i)
      if (Children[i]->State & SfVisible) Children[i]->SetState(SfExposed, on);
  }
  if (const uint16_t passed = bits & (SfDragging | SfActive)) {
    for (size_t i = 0; i < Children.size(); ++i) Children[i]->SetState(passed, on);
  }
  if (bits & SfFocused) {
    // Focus runs down the chain of current children alone, and the view at its end places the
    // cursor.
    if (Current) {
      if (((Current->State & SfFocused) != 0) != on) Current->SetState(SfFocused, on);
    } else if (on) {
      UpdateCursor(nullptr);
    }
  }
  if ((bits & SfSelected) && on && (Options & OfTopSelect)) MakeFirst();
  if (bits & SfCursorVis) UpdateCursor(nullptr);
}

void View::SizeLimits(Point& min, Point& max) {
  min = Point{1, 1};
  max = Point{132, 132};
}

uint16_t View::GetHelpCtx() {
  if (Current) {
    const uint16_t ctx = Current->GetHelpCtx();
    if (ctx != 0) return ctx;
  }
  return HelpCtx;
}

// Cursor -------------------------------------------------------------------------

static Point CursorPoint() {
  // The column is in the low byte and the row in the high one: 0x0A05 is column 5, row 10.
  return Point{int16_t(CursorPos & 0xFF), int16_t(CursorPos >> 8)};
}

void View::UpdateCursor(Canvas* canvas) {
  // The cursor belongs to the last view in the chain of current children, so a view with a current
  // child leaves it alone.
  if (Current) return;
  const bool focused = (State & SfFocused) != 0;
  CanvasRef own;
  if (!canvas) {
    // Without a canvas one cell is enough: the cell of this view's own cursor when it is focused,
    // otherwise the one where the hardware cursor stands, which is hidden if this view shows
    // there.
    Point cell = Cursor;
    if (!focused) MakeLocal(CursorPoint(), cell);
    own = BeginDraw(Rect(cell.x, cell.y, cell.x + 1, cell.y + 1));
    if (!own) return;
    canvas = own.get();
  }
  Point p = CursorPoint();
  if (focused) p = Point{int16_t(Cursor.x + canvas->Origin.x), int16_t(Cursor.y + canvas->Origin.y)};
  bool visible = canvas->Clip.Contains(p);
  for (const Rect& c : canvas->Covered)
    if (visible && c.Contains(p)) visible = false;
  if (visible) {
    if (focused && (State & SfCursorVis)) {
      MoveCursor(p.x, p.y);
      ShowCursor();
    } else {
      HideCursor();
    }
  } else if (focused) {
    // A cursor that an earlier drawing put at P stays.
    if (!(CursorShown && CursorPoint() == p && p.x >= 0)) HideCursor();
  }
}

void View::SetCursor(int x, int y) {
  Cursor = Point{int16_t(x), int16_t(y)};
  UpdateCursor(nullptr);
}

// Dialog data ------------------------------------------------------------------

uint16_t View::DataSize() {
  uint32_t total = 0;
  for (View* child : Children) total += child->DataSize();
  // The sum is held at 0xFFFF and not allowed to wrap to a small size.
  return uint16_t(std::min<uint32_t>(total, 0xFFFF));
}

// Children from the highest index down, each at the next offset. A record
// shorter than the controls' parts ends the transfer instead of overrunning.
template <class Bytes, class Transfer>
static void EachDataPart(const std::vector<View*>& children, Bytes data, Transfer transfer) {
  size_t offset = 0;
  // Counts from the last index to 0 and does nothing for an empty list. With parts of 4, 4 and 4
  // bytes and a record of 10, the first two are transferred and the third ends the loop.
  for (size_t i = children.size(); i-- > 0;) {
    View* child = children[i];
    const size_t size = child->DataSize();
    if (size == 0) continue;
    if (offset + size > data.size()) break;
    transfer(child, data.subspan(offset, size));
    offset += size;
  }
}

void View::GetData(std::span<std::byte> data) {
  EachDataPart(Children, data, [](View* child, std::span<std::byte> part) { child->GetData(part); });
}

// Offsets follow the child order, so the order must be the same as when GetData filled the record;
// MoveToIndex, and with it selecting an OfTopSelect child, can change it.
void View::SetData(std::span<const std::byte> data) {
  EachDataPart(Children, data, [](View* child, std::span<const std::byte> part) { child->SetData(part); });
}

void View::ChangeBounds(const Rect& bounds) {
  Origin = bounds.a;
  Size = Point{int16_t(bounds.b.x - bounds.a.x), int16_t(bounds.b.y - bounds.a.y)};
}
