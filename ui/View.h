// The base class of everything on the screen. Every view has an owner (nil
// for the root and for views not inserted), a z-ordered array of children
// whose index 0 is in front, bounds in its owner's coordinates, docking,
// state bits and one current child; the chain of current children from the
// root down is the focus chain.
//
// The tree holds plain links: inserting a view does not pass ownership. Some
// views are owned by one object and inserted under another; whoever owns a
// view destroys it with DestroyView, which detaches it from its owner,
// destroys its children and frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/Events.h"
#include "core/MemBlock.h"
#include "core/Rect.h"
#include "ui/Canvas.h"

// View::State bits.
constexpr uint16_t SfVisible = 0x001;
constexpr uint16_t SfCursorVis = 0x002;
constexpr uint16_t SfActive = 0x010;
constexpr uint16_t SfSelected = 0x020;
constexpr uint16_t SfFocused = 0x040;
constexpr uint16_t SfDragging = 0x080;
constexpr uint16_t SfModal = 0x200;
constexpr uint16_t SfExposed = 0x800;

// View::Options bits.
constexpr uint16_t OfSelectable = 0x01;
constexpr uint16_t OfTopSelect = 0x02;  // moves to the front when selected
constexpr uint16_t OfCenterX = 0x10;    // centred in the owner when inserted
constexpr uint16_t OfCenterY = 0x20;

// View::Decor bits.
constexpr uint16_t DcHScrollBar = 0x001;
constexpr uint16_t DcVScrollBar = 0x002;
constexpr uint16_t DcTransparent = 0x008;  // never cut out of the owner's drawing
constexpr uint16_t DcTitleBar = 0x020;
constexpr uint16_t DcMenuBarRow = 0x040;   // first row, not part of the client area
constexpr uint16_t DcShadow = 0x100;       // drop shadow 2 columns right, 1 row down

// View::Align values.
constexpr uint8_t AlNone = 0;
constexpr uint8_t AlTop = 1;
constexpr uint8_t AlBottom = 2;
constexpr uint8_t AlLeft = 3;
constexpr uint8_t AlRight = 4;
constexpr uint8_t AlClient = 5;

// View::DragMode bits; in a grow mode the high bits name the edges that stay.
constexpr uint8_t DmMove = 0x01;
constexpr uint8_t DmGrow = 0x02;
constexpr uint8_t DmFixLeft = 0x10;
constexpr uint8_t DmFixTop = 0x20;
constexpr uint8_t DmFixRight = 0x40;
constexpr uint8_t DmFixBottom = 0x80;

// Event routing classes of Event::what.
constexpr uint16_t PositionalEvents = 0x000F;
constexpr uint16_t FocusedEvents = 0x5030;
constexpr uint16_t BroadcastEvents = 0x2300;

class View : public HeapObject {
 public:
  // All fields zero or nil, State = SfVisible, DragMode = 0x20, bounds as given.
  explicit View(const Rect& bounds);
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  // Destroy views with DestroyView, never with delete alone.
  virtual ~View();

  // The virtual operations, in this order.
  // Removes the view from its owner and destroys its children from the
  // highest index down; overrides do their own cleanup and call View::Done.
  virtual void Done();
  virtual void GetEvent(Event& event);
  virtual void PutEvent(const Event& event);
  virtual void Draw(Canvas& canvas);
  virtual void ChangeBounds(const Rect& bounds);
  virtual void HandleOwnEvent(Event& event);
  virtual void PreviewEvent(Event& event);
  virtual void HandleEvent(Event& event);
  virtual void SetState(uint16_t bits, bool on);
  virtual void SizeLimits(Point& min, Point& max);
  virtual uint16_t DataSize();
  // Dialog data: each control reads or writes its part of the record; the
  // span is exactly DataSize bytes (shorter only when the caller's record is).
  virtual void GetData(std::span<std::byte> data);
  virtual void SetData(std::span<const std::byte> data);
  virtual bool Valid(uint16_t command);
  virtual uint16_t Execute();
  virtual void GetClientRect(Rect& rect);
  virtual uint16_t GetHelpCtx();

  // Geometry.
  void GetBounds(Rect& rect) const;
  void GetExtent(Rect& rect) const;
  Rect Bounds() const;
  Rect Extent() const;
  void MakeLocal(Point screen, Point& local) const;
  void MakeGlobal(Point local, Point& screen) const;
  bool MouseInView(Point screen) const;
  // The extent less the menu-bar row and less the visible docked children
  // with an index above `index` (inserted earlier).
  void GetDockingArea(int index, Rect& rect);
  // ChangeBounds, then every child docked again into the free area, from
  // the highest index down. When freeArea is given it receives what is left.
  void SetBoundsAndRelayout(const Rect& bounds, Rect* freeArea = nullptr);
  void DockChild(View* child, Rect& freeArea);

  // Tree and z-order. Refused silently: nil, a view owned elsewhere, a view
  // that is not a child.
  View* Insert(View* child);
  void InsertAt(View* child, int index);
  void Remove(View* child);
  int IndexOf(const View* child) const;
  void MoveToIndex(View* child, int index);
  void MakeFirst();
  int ChildCount() const { return int(Children.size()); }
  View* ChildAt(int index) const;
  // The first child from index 0 for which test(child) holds, or nil.
  template <class Test>
  View* FirstThat(Test test) const {
    for (size_t i = 0; i < Children.size(); ++i)
      if (test(Children[i])) return Children[i];
    return nullptr;
  }
  // action(child) for every child from index 0; the count is read again on
  // every step, so the action may remove children.
  template <class Action>
  void ForEach(Action action) {
    for (size_t i = 0; i < Children.size(); ++i) action(Children[i]);
  }

  // Selection and focus.
  bool Select();
  bool Focus();
  bool SetCurrent(View* child);
  bool FocusNext(bool forward);
  void SelectNext(bool forward);
  void UpdateCursor(Canvas* canvas);
  void SetCursor(int x, int y);

  // Moving and resizing on the screen.
  void Locate(const Rect& bounds);
  void MoveTo(int x, int y);
  void ReshapeExposed(View* child, Rect& bounds);
  void MoveExposed(View* child, int x, int y);
  void DragView(Event& event, uint8_t mode, Rect limits, Point minSize, Point maxSize);

  // Drawing (canvas life and redraw).
  CanvasRef OpenCanvas(const Rect& rect);
  CanvasRef OpenClippedCanvas(const Rect& rect);
  // A canvas for the view's own drawing over rect: children cut out and the
  // visible rectangles computed.
  CanvasRef BeginDraw(const Rect& rect);
  void EndDraw(CanvasRef& canvas);
  void CutOutChildren(Canvas& canvas, bool draw, int from, int to, size_t coveredFrom);
  void DrawSelfIn(Canvas& canvas);
  void DrawTreeIn(Canvas& canvas);
  void DrawView();
  void DrawViewRect(const Rect& rect);
  void RedrawRect(const Rect& rect);
  void RedrawAll();
  bool IsExposed() const { return (State & SfExposed) != 0; }
  void GetVisibleRect(const Canvas* canvas, Rect& rect) const;
  void HideChild(View* child);
  void ScrollContents(Rect rect, Point point);
  bool IsAreaHidden(const Rect& rect);
  bool IsChildAreaHidden(View* child, const Rect& rect, bool checkOwners);
  class ScrollBar* AddScrollBar(uint16_t flags);  // ui/ScrollBar.h

  // Events between views.
  View* MessageToOwner(uint16_t what, uint16_t command, intptr_t info);
  void PostEvent(uint16_t what, uint16_t command, intptr_t info);
  void ClearEvent(Event& event);
  void WaitForEvent(Event& event);
  bool WaitMouseEvent(Event& event, uint16_t mask);

  // Modal execution.
  void EndModal(uint16_t command);

  uint16_t EventMask = 0;
  uint16_t State = SfVisible;
  Point Cursor;
  View* Owner = nullptr;
  uint16_t Decor = 0;
  uint8_t Align = AlNone;
  uint16_t Options = 0;
  uint8_t DragMode = 0x20;
  uint16_t HelpCtx = 0;
  Point Origin;
  Point Size;
  std::vector<View*> Children;  // index 0 in front; links, not ownership
  View* Current = nullptr;
};

// Done, then the view is freed; a view destroyed while an event is being
// routed is freed only when the routing has finished. Nil is ignored.
void DestroyView(View* view);

// Builds an event (View = sender) and hands it to receiver's HandleEvent at
// once; returns the view that consumed it, or nil.
View* Message(View* receiver, uint16_t what, uint16_t command, intptr_t info, View* sender);

// The bounds grown by a view's drop shadow when it has one.
Rect WithShadow(const View* view, Rect bounds);
