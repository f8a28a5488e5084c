// Scroll bar geometry, drawing, mouse tracking and keys, and AddScrollBar.
#include "ui/ScrollBar.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint8_t BarAttr = 0x8F;  // white on dark grey
constexpr uint8_t TrackGlyph = 0xB1;
constexpr uint8_t ThumbGlyph = 0xFE;

// The thumb, the undivided track and the corner give 0, which RepeatPart takes as nothing to send.
ScrollPart PartAction(uint16_t part) {
  switch (part) {
    case BpBackArrow: return SpLineBack;
    case BpFwdArrow: return SpLineFwd;
    case BpTrackBefore: return SpPageBack;
    case BpTrackAfter: return SpPageFwd;
    default: return 0;
  }
}

}  // namespace

ScrollBar::ScrollBar(const Rect& bounds, ScrollBarFlags flags) : View(bounds), Flags(flags) {
  Align = (flags & SbHorizontal) ? AlBottom : AlRight;
  EventMask = EvMouseDown;
  if (flags & SbKeys) EventMask |= EvHotKey;
}

// Geometry ---------------------------------------------------------------------

int32_t ScrollBar::Thickness() const { return Horizontal() ? Size.y : Size.x; }

int32_t ScrollBar::Length() const {
  if (!Horizontal()) return Size.y;
  // The corner is as wide as the bar is thick: a bar of 80 x 1 with SbCorner has length 79.
  return (Flags & SbCorner) ? std::max<int32_t>(0, Size.x - Size.y) : Size.x;
}

int32_t ScrollBar::TrackLength() const {
  const int32_t l = Length(), d = Thickness();
  // Each arrow takes as many cells as the bar is thick, so length 20 and thickness 1 leave a track
  // of 18. At length 2 or less nothing is left and the arrows share the bar.
  return 2 * d < l ? l - 2 * d : 0;
}

// A result of 0 means there is no thumb. A vertical thumb is one cell; a horizontal one grows with
// the page: track 18, PageSize 20 and Max 79 give 18 * 20 / 100 = 3. A thumb that would fill the
// track is dropped, so a thumb that exists has room to move.
int32_t ScrollBar::ThumbLength() const {
  const int32_t t = TrackLength();
  if (Max <= 0 || t <= 1) return 0;
  if (!Horizontal()) return 1;
  const int64_t denominator = int64_t(PageSize) + Max + 1;
  int64_t s = denominator > 0 ? int64_t(t) * PageSize / denominator : 1;
  if (s < 1) s = 1;
  return s >= t ? 0 : int32_t(s);
}

int32_t ScrollBar::ThumbOffset(int32_t value) const {
  const int32_t s = ThumbLength();
  if (s == 0) return 0;
  // A nonzero thumb is shorter than the track and implies Max above 0, so neither room nor Max can
  // be a zero divisor below.
  const int32_t room = TrackLength() - s;
  value = std::clamp(value, 0, Max);
  int64_t p;
  if (value >= 0x7FFFFFFF / room) {
    // Large positions go through the coarser step, as the thumb always has.
    const int32_t step = std::max(1, Max / room);
    p = value / step;
  } else {
    // With room 15 and Max 79, value 40 gives 600 / 79 = 7.
    p = int64_t(value) * room / Max;
  }
  // The coarse step is rounded down, so its quotient can exceed room and has to be cut back.
  return int32_t(std::clamp<int64_t>(p, 0, room));
}

Rect ScrollBar::Span(int32_t from, int32_t count) const {
  if (count <= 0) return Rect();
  const int32_t d = Thickness();
  return Horizontal() ? Rect(from, 0, from + count, d) : Rect(0, from, d, from + count);
}

// The parts follow one another without gaps. With length 20, thickness 1, a thumb of 3 and offset
// 7, the back arrow is cell 0, the track before the thumb 1 to 7, the thumb 8 to 10, the track
// after it 11 to 18 and the forward arrow 19.
void ScrollBar::GetPartRect(int32_t value, BarPart part, Rect& rect) {
  const int32_t l = Length(), d = Thickness(), t = TrackLength();
  const int32_t s = ThumbLength(), p = ThumbOffset(value);
  switch (part) {
    case BpBackArrow: rect = t == 0 ? Span(0, l / 2) : Span(0, d); break;
    case BpFwdArrow: rect = t == 0 ? Span(l / 2, l - l / 2) : Span(l - d, d); break;
    case BpTrackBefore: rect = s ? Span(d, p) : Rect(); break;
    case BpThumb: rect = s ? Span(d + p, s) : Rect(); break;
    case BpTrackAfter: rect = s ? Span(d + p + s, t - p - s) : Rect(); break;
    case BpTrack: rect = s ? Rect() : Span(d, t); break;
    case BpCorner:
      rect = (Horizontal() && (Flags & SbCorner)) ? Rect(l, 0, Size.x, Size.y) : Rect();
      break;
    default: rect = Rect(); break;
  }
}

// Clicks and the drawn arrows both use the virtual GetPartRect, so an override moves them
// together.
BarPart ScrollBar::HitTest(int32_t value, Point local) {
  static constexpr BarPart order[] = {BpBackArrow, BpFwdArrow, BpTrackBefore, BpTrackAfter,
                                      BpThumb,     BpTrack,    BpCorner};
  for (BarPart part : order) {
    Rect r;
    GetPartRect(value, part, r);
    if (r.Contains(local)) return part;
  }
  return BpNone;
}

// Values -----------------------------------------------------------------------

void ScrollBar::SetParams(int32_t value, int32_t max, int32_t pageSize) {
  if (max < 0) max = 0;
  value = max == 0 ? 0 : std::clamp(value, 0, max);
  // Setting the same state again costs no repaint, so an owner can answer each notice with
  // SetValue.
  if (value == Value && max == Max && pageSize == PageSize) return;
  Value = value;
  Max = max;
  PageSize = pageSize;
  DrawView();
}

void ScrollBar::Notify(int32_t value, ScrollPart part) {
  if (Max == 0) return;
  ScrollNotice notice;
  notice.part = part;
  notice.value = (part == SpThumbSet || part == SpThumbTrack) ? value : 0;
  notice.bar = this;
  MessageToOwner(EvCommand, Horizontal() ? CmdHScrollChanged : CmdVScrollChanged,
                 reinterpret_cast<intptr_t>(&notice));
}

// Drawing ----------------------------------------------------------------------

void ScrollBar::Paint(std::span<Cell> cells, const Rect& r, uint8_t glyph) const {
  const int w = Size.x;
  // Cutting r to the view keeps the writes inside an array of Size.x * Size.y cells.
  for (int y = std::max<int>(r.a.y, 0); y < std::min<int>(r.b.y, Size.y); ++y)
    for (int x = std::max<int>(r.a.x, 0); x < std::min<int>(r.b.x, w); ++x)
      cells[size_t(y) * size_t(w) + size_t(x)] = Cell(glyph | BarAttr << 8);
}

void ScrollBar::Draw(Canvas& canvas) {
  if (Size.x <= 0 || Size.y <= 0) return;
  std::vector<Cell> cells(size_t(Size.x) * size_t(Size.y), Cell(' ' | BarAttr << 8));
  Rect r;
  GetPartRect(Value, BpBackArrow, r);
  Paint(cells, r, Horizontal() ? 0x11 : 0x18);
  GetPartRect(Value, BpFwdArrow, r);
  Paint(cells, r, Horizontal() ? 0x10 : 0x19);
  DrawTrack(cells);
  canvas.PutCells(0, 0, Size.x, Size.y, cells.data());
}

void ScrollBar::DrawTrack(std::span<Cell> cells) const {
  // The thumb is always drawn as one cell, at its first.
  Paint(cells, Span(Thickness(), TrackLength()), TrackGlyph);
  if (ThumbLength() > 0) {
    // During a drag the thumb stays where the pointer put it, even if the owner changes Value
    // meanwhile.
    const int32_t offset = shownThumb_ >= 0 ? shownThumb_ : ThumbOffset(Value);
    Paint(cells, Span(Thickness() + offset, 1), ThumbGlyph);
  }
}

void ScrollBar::DrawThumbAt(int32_t offset) {
  if (offset == shownThumb_) return;
  // The old offset must be read before shownThumb_ changes, and shownThumb_ must change before the
  // repaints, because DrawTrack reads it to place the thumb.
  const int32_t old = shownThumb_ >= 0 ? shownThumb_ : ThumbOffset(Value);
  shownThumb_ = offset;
  DrawViewRect(Span(Thickness() + old, 1));
  DrawViewRect(Span(Thickness() + offset, 1));
}

// Events -----------------------------------------------------------------------

void ScrollBar::TrackThumb(Event& event) {
  const int32_t d = Thickness(), t = TrackLength(), s = ThumbLength();
  const int32_t range = t - s;
  Point local;
  MakeLocal(event.where, local);
  const int32_t start = Along(local), startValue = Value;
  const int32_t first = d, last = d + t - 1;
  int32_t value = Value;
  shownThumb_ = ThumbOffset(Value);
  Event e;
  while (WaitMouseEvent(e, EvMouseMove | EvMouseAuto)) {
    MakeLocal(e.where, local);
    const int32_t pos = Along(local);
    int64_t v;
    // The ends of the track give exactly 0 and Max, which the rounded division further down might
    // miss.
    if (pos <= first) {
      v = 0;
    } else if (pos >= last) {
      v = Max;
    } else {
      // The value follows the distance from the press: from 40, with Max 79 and range 15, three
      // cells forward give 40 + 80 * 3 / 15 = 56. For large products the division comes first, at
      // the cost of precision.
      const int64_t distance = pos - start, span = int64_t(Max) + 1;
      if (range <= 0)
        v = startValue;
      else if (std::llabs(distance) >= 0x7FFFFFFF / span)
        v = (span / range) * distance + startValue;
      else
        v = startValue + span * distance / range;
      v = std::clamp<int64_t>(v, 0, Max);
    }
    // The thumb is placed by the pointer's cell, not by the value computed above.
    DrawThumbAt(std::clamp(pos - first, 0, std::max(0, range)));
    if (int32_t(v) != value) {
      value = int32_t(v);
      Notify(value, SpThumbTrack);
    }
  }
  // The override ends before the last notice, so a repaint caused by the owner's answer shows
  // Value again. That notice is sent even when the value has not changed.
  shownThumb_ = -1;
  Notify(value, SpThumbSet);
}

void ScrollBar::RepeatPart(Event&) {
  const ScrollPart action = PartAction(Tracked);
  if (action) Notify(Value, action);
  Event e;
  Point local;
  while (WaitMouseEvent(e, EvMouseMove | EvMouseAuto)) {
    if (e.what != EvMouseAuto || !action) continue;
    MakeLocal(e.where, local);
    // The test uses the present Value: when paging brings the thumb under the pointer, the part no
    // longer matches and the notices pause.
    if (HitTest(Value, local) == Tracked) Notify(Value, action);
  }
}

void ScrollBar::HandleOwnEvent(Event& event) {
  if (event.what == EvMouseDown) {
    Point local;
    MakeLocal(event.where, local);
    Tracked = HitTest(Value, local);
    if (Tracked == BpThumb)
      TrackThumb(event);
    else
      RepeatPart(event);
    Tracked = 0;
    // A thumb dragged away from Value goes back if the owner did not accept the new position.
    DrawView();
    ClearEvent(event);
    return;
  }
  if (event.what != EvHotKey || !(Flags & SbKeys)) return;
  const uint8_t scan = uint8_t(event.keyCode >> 8);
  const bool ctrl = (event.keyCode & KbCtrlBit) != 0;
  ScrollPart part = 0;
  // Home and End work plain on a horizontal bar and with Ctrl on a vertical one, so two bars in
  // one view do not compete for them.
  if (Horizontal()) {
    switch (scan) {
      case KbHome >> 8: part = ctrl ? 0 : SpHome; break;
      case KbEnd >> 8: part = ctrl ? 0 : SpEnd; break;
      case KbLeft >> 8: part = ctrl ? SpPageBack : SpLineBack; break;
      case KbRight >> 8: part = ctrl ? SpPageFwd : SpLineFwd; break;
      default: break;
    }
  } else {
    switch (scan) {
      case KbHome >> 8: part = ctrl ? SpHome : 0; break;
      case KbEnd >> 8: part = ctrl ? SpEnd : 0; break;
      case KbUp >> 8: part = SpLineBack; break;
      case KbDown >> 8: part = SpLineFwd; break;
      case KbPgUp >> 8: part = SpPageBack; break;
      case KbPgDn >> 8: part = SpPageFwd; break;
      default: break;
    }
  }
  // A key without an action here is left uncleared for other handlers.
  if (!part) return;
  Notify(Value, part);
  ClearEvent(event);
}

// View::AddScrollBar ------------------------------------------------------------

ScrollBar* View::AddScrollBar(uint16_t flags) {
  Rect client;
  GetClientRect(client);
  const bool horizontal = (flags & SbHorizontal) != 0;
  const Rect bounds = horizontal ? Rect(0, client.b.y - 1, client.b.x, client.b.y)
                                 : Rect(client.b.x - 1, 0, client.b.x, Size.y);
  auto* bar = new ScrollBar(bounds, flags);
  if (!bar) return nullptr;
  Insert(bar);
  if (bar->Owner != this) {  // no room in the child array
    DestroyView(bar);
    return nullptr;
  }
  // The flag is set only once the bar is in place, so a failed insertion leaves Decor as it was.
  Decor |= horizontal ? DcHScrollBar : DcVScrollBar;
  return bar;
}
