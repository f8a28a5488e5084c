// ScrollBar: the one-cell-thick bar docked on the bottom row or the right
// column of a scrolling view. It shows a 32-bit position between 0 and Max
// and reports clicks, auto-repeat on its arrows and track and thumb drags to
// its owner as scroll notices; the owner scrolls and sets the value back.
#pragma once

#include <cstdint>
#include <span>

#include "core/Events.h"
#include "ui/Commands.h"
#include "ui/View.h"

// ScrollBar::Flags.
using ScrollBarFlags = uint16_t;
constexpr ScrollBarFlags SbHorizontal = 0x01;  // else vertical
constexpr ScrollBarFlags SbCorner = 0x02;      // a horizontal bar leaves its last cells to the corner
constexpr ScrollBarFlags SbKeys = 0x04;        // the bar takes keys

// What a notice asks the owner to do.
using ScrollPart = uint16_t;
constexpr ScrollPart SpLineBack = 1;
constexpr ScrollPart SpLineFwd = 2;
constexpr ScrollPart SpPageBack = 3;
constexpr ScrollPart SpPageFwd = 4;
constexpr ScrollPart SpThumbSet = 5;    // the thumb was released at value
constexpr ScrollPart SpThumbTrack = 6;  // the thumb is being dragged, now at value
constexpr ScrollPart SpHome = 7;
constexpr ScrollPart SpEnd = 8;

// The pieces of a bar, in the order the hit test tries them.
enum BarPart : uint16_t {
  BpNone = 0,
  BpBackArrow = 1,
  BpFwdArrow = 2,
  BpTrackBefore = 3,  // track before the thumb
  BpTrackAfter = 4,   // track after the thumb
  BpThumb = 5,
  BpTrack = 6,        // the whole track, only when there is no thumb
  BpCorner = 7,       // only on a horizontal bar with SbCorner
};

class ScrollBar;

// The Info of CmdVScrollChanged / CmdHScrollChanged; valid only while the
// notice is being delivered.
struct ScrollNotice {
  ScrollPart part = 0;
  int32_t value = 0;  // the thumb value for SpThumbSet and SpThumbTrack, else 0
  ScrollBar* bar = nullptr;
};

class ScrollBar : public View {
 public:
  // Max 0, PageSize 1, Value 0; docked at the bottom (horizontal) or at the
  // right (vertical).
  ScrollBar(const Rect& bounds, ScrollBarFlags flags);

  void Draw(Canvas& canvas) override;
  void HandleOwnEvent(Event& event) override;

  // Delivers a notice to the owner at once; nothing while Max is 0.
  virtual void Notify(int32_t value, ScrollPart part);
  // The rectangle of a bar part for a given value, in the bar's coordinates.
  virtual void GetPartRect(int32_t value, BarPart part, Rect& rect);

  BarPart HitTest(int32_t value, Point local);

  // Max below 0 becomes 0; the value is clamped to 0..Max. Redraws when
  // something changed.
  void SetParams(int32_t value, int32_t max, int32_t pageSize);
  void SetMax(int32_t max) { SetParams(Value, max, PageSize); }
  void SetValue(int32_t value) { SetParams(value, Max, PageSize); }

  // Geometry along the bar: its length without the corner, its thickness,
  // the track's first cell and length, the thumb's length and its offset
  // from the track's start for a value.
  int32_t Length() const;
  int32_t Thickness() const;
  int32_t TrackLength() const;
  int32_t ThumbLength() const;
  int32_t ThumbOffset(int32_t value) const;

  int32_t Max = 0;
  int32_t PageSize = 1;
  int32_t Value = 0;
  ScrollBarFlags Flags;
  uint16_t Tracked = 0;  // the part pressed with the mouse, 0 when none

 private:
  bool Horizontal() const { return (Flags & SbHorizontal) != 0; }
  int32_t Along(Point p) const { return Horizontal() ? p.x : p.y; }
  Rect Span(int32_t from, int32_t count) const;  // cells [from, from+count) along the bar
  void TrackThumb(Event& event);
  void RepeatPart(Event& event);
  // Glyph over the cells of r in a bar-sized cell array.
  void Paint(std::span<Cell> cells, const Rect& r, uint8_t glyph) const;
  void DrawTrack(std::span<Cell> cells) const;
  void DrawThumbAt(int32_t offset);

  int32_t shownThumb_ = -1;  // thumb offset drawn during a drag, -1 otherwise
};

// View::AddScrollBar(flags) builds a bar for the view and inserts it: a
// horizontal one on the last row of the client rectangle, a vertical one on
// its last column down to the bottom of the view. It sets DcHScrollBar or
// DcVScrollBar; nil without memory.
