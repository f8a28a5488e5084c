// ScrollView: its bars and the routing of their notices.
#include "ui/ScrollView.h"

#include <algorithm>

ScrollView::ScrollView(const Rect& bounds, uint16_t barFlags) : View(bounds) {
  const uint16_t keys = (barFlags & SvBarKeys) ? SbKeys : 0;
  // The horizontal bar gets SbCorner just when a vertical bar is asked for too.
  if (barFlags & SvHBar)
    HBar = AddScrollBar(uint16_t(SbHorizontal | ((barFlags & SvVBar) ? SbCorner : 0) | keys));
  if (barFlags & SvVBar) VBar = AddScrollBar(keys);
  Options = OfSelectable;
  EventMask |= EvCommand;
  // Both maxima start at 0; Scroller raises them in SetLimit once it has a content size.
  if (HBar) HBar->Max = 0;
  if (VBar) VBar->Max = 0;
}

void ScrollView::HandleScrollCommand(Event& event) {
  if (event.what != EvCommand) return;
  if (event.command != CmdVScrollChanged && event.command != CmdHScrollChanged) return;
  if (event.info == 0) return;
  // Only a notice sent by one of this view's own bars carries a ScrollNotice.
  if (event.view == nullptr || (event.view != HBar && event.view != VBar)) return;
  const auto* notice = reinterpret_cast<const ScrollNotice*>(event.info);
  const uint16_t command = event.command;
  // The notice is copied before ClearEvent, so the virtual call works on values that no longer
  // depend on the event.
  const ScrollNotice copy = *notice;
  ClearEvent(event);
  ScrollBarChanged(command, copy.part, copy.value, copy.bar);
}

void ScrollView::GetClientRectForExtent(Rect& rect) {
  GetClientRect(rect);
  // The bars may still stand where the old extent put them, so their size is used and not their
  // position: a view widened from 40 to 60 columns with a bar 1 wide ends at 59, while
  // GetClientRect still gives 39.
  if (VBar && (VBar->State & SfVisible) && VBar->Owner == this)
    rect.b.x = int16_t(std::max(int(rect.a.x), Size.x - VBar->Size.x));
  if (HBar && (HBar->State & SfVisible) && HBar->Owner == this)
    rect.b.y = int16_t(std::max(int(rect.a.y), Size.y - HBar->Size.y));
}
