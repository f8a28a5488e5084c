// Splitter drawing and dragging.
#include "ui/Splitter.h"

Splitter::Splitter(const Rect& bounds, uint8_t align) : View(bounds) {
  EventMask |= EvMouseDown;
  Align = align;
}

void Splitter::Draw(Canvas& canvas) {
  Rect client;
  GetClientRect(client);
  canvas.Attr = 0x30;  // black on cyan
  canvas.FillRect(client, 3);
}

void Splitter::HandleOwnEvent(Event& event) {
  if (event.what != EvMouseDown || !Owner) return;
  const int index = Owner->IndexOf(this);
  View* pane = index >= 0 ? Owner->ChildAt(index + 1) : nullptr;
  // AlNone and AlClient are left out, because such a pane has no single edge facing the splitter.
  if (pane && pane->Align == Align && Align >= AlTop && Align <= AlRight) {
    const Point start = event.where;
    const Rect startBounds = pane->Bounds();
    Event e;
    while (WaitMouseEvent(e, EvMouseMove)) {
      // Measured from where the drag started, so no step is lost or doubled.
      Rect r = startBounds;
      // The far edge stays where it was: a left pane from column 0 to 20, dragged from column 20
      // to 25, becomes 0 to 25.
      switch (Align) {
        case AlTop: r.b.y = int16_t(startBounds.b.y + (e.where.y - start.y)); break;
        case AlBottom: r.a.y = int16_t(startBounds.a.y + (e.where.y - start.y)); break;
        case AlLeft: r.b.x = int16_t(startBounds.b.x + (e.where.x - start.x)); break;
        case AlRight: r.a.x = int16_t(startBounds.a.x + (e.where.x - start.x)); break;
        default: break;
      }
      pane->Locate(r);
    }
  }
  // The press is consumed even when there was no matching pane to drag.
  ClearEvent(event);
}
