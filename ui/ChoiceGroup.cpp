/*
 * Draws and operates a column of radio buttons or check boxes whose labels lie back to back in one
 * string. Arrow keys and mouse clicks go through MovedTo, which sets Sel and, depending on the
 * event, calls Press; Space and hot letters call Press directly. Press changes Value, redraws and
 * posts CmdChoiceChanged with the group's address. EnableMask gates moves and presses alike.
 */
#include "ui/ChoiceGroup.h"

#include <cstring>

#include "core/Events.h"
#include "core/Screen.h"
#include "ui/Canvas.h"
#include "ui/Commands.h"
#include "ui/HotLetter.h"

ChoiceGroup::ChoiceGroup(const Rect& bounds, ChoiceKind groupKind, const char* groupItems,
                         const char* groupMarker, const char* groupMarkChar)
    : View(bounds), Kind(groupKind), Items(groupItems), Marker(groupMarker), MarkChar(groupMarkChar) {
  Decor = DcTransparent;
  EventMask |= EvMouseDown | EvKeyDown | EvHotKey;
  Options |= OfSelectable;
  State |= SfCursorVis;
}

bool ChoiceGroup::ItemEnabled(int item) const {
  // The range test comes first because shifting a 32-bit mask by a negative count or by 32 and
  // more is undefined. The default mask leaves items 28 to 31 disabled.
  return item >= 0 && item < MaxChoiceItems && ((EnableMask >> item) & 1) != 0;
}

int ChoiceGroup::ItemCount() {
  Rect client;
  GetClientRect(client);
  int rows = client.b.y - client.a.y;
  int count = 0;
  // Each step jumps over a label and its NUL: "A\0B\0\0" gives 2, or 1 when the client area has a
  // single row.
  for (const char* p = Items; p != nullptr && *p != 0 && count < rows; p += std::strlen(p) + 1)
    ++count;
  return count;
}

bool ChoiceGroup::Mark(int item) {
  if (Kind == CkRadio) return Value == uint32_t(item);
  return item >= 0 && item < MaxChoiceItems && ((Value >> item) & 1) != 0;
}

void ChoiceGroup::MovedTo(int item, const Event& event) {
  if (!ItemEnabled(item)) return;
  Sel = int16_t(item);
  // A radio group marks as the arrow keys move, while check boxes just move Sel. A mouse press
  // also just moves; the release does the marking.
  if ((event.what == EvKeyDown && Kind == CkRadio) || event.what == EvMouseUp)
    Press(item);
  else
    DrawView();
}

void ChoiceGroup::Press(int item) {
  if (!ItemEnabled(item)) return;
  if (Kind == CkRadio)
    Value = uint32_t(item);
  else
    Value ^= uint32_t(1) << item;
  DrawView();
  PostEvent(EvCommand, CmdChoiceChanged, reinterpret_cast<intptr_t>(this));
}

void ChoiceGroup::SetState(uint16_t bits, bool on) {
  View::SetState(bits, on);
  // Draw highlights the Sel row by focus, so a focus change needs a redraw unless no row is
  // selected.
  if ((bits & SfFocused) != 0 && Sel != -1) DrawView();
}

void ChoiceGroup::Draw(Canvas& canvas) {
  if (Items == nullptr) return;  // no items: nothing to show
  Rect client;
  GetClientRect(client);
  bool focused = (State & SfFocused) != 0;
  int16_t markerLength = int16_t(Marker != nullptr ? std::strlen(Marker) : 0);
  const char* label = Items;
  for (int16_t y = client.a.y; y < client.b.y; ++y) {
    int row = y - client.a.y;
    Rect line(client.a.x, y, client.b.x, y + 1);
    canvas.FillRect(line, 7);
    canvas.Attr = uint16_t(AttrKeepBackground | (row == Sel && focused ? 15 : 0));
    if (Marker != nullptr) canvas.WriteText(line, Marker, 0);
    if (Mark(row) && MarkChar != nullptr)
      canvas.WriteText(Rect(line.a.x + 1, y, line.b.x, y + 1), MarkChar, 0);
    if (row == Sel) Cursor = Point{int16_t(line.a.x + 1), y};
    // After the last label the pointer rests on the empty one, so further rows get the marker but
    // no text.
    if (label != nullptr && *label != 0) {
      canvas.Attr = AttrKeepBackground | 0;
      canvas.HotAttr = AttrKeepBackground | 4;
      canvas.WriteHotText(Rect(line.a.x + markerLength, y, line.b.x, y + 1), label, 0);
      label += std::strlen(label) + 1;
    }
  }
  // The hardware cursor follows the selected row also when the group alone
  // is drawn again (a move by key or mouse).
  UpdateCursor(&canvas);
}

void ChoiceGroup::HandleOwnEvent(Event& event) {
  switch (event.what) {
    case EvMouseDown: {
      Rect client;
      GetClientRect(client);
      Point local;
      MakeLocal(event.where, local);
      int row = local.y - client.a.y;
      // Clicks below the last label are swallowed; a negative row gets past this test but is
      // refused by ItemEnabled in MovedTo.
      if (row >= ItemCount()) {
        ClearEvent(event);
        return;
      }
      MovedTo(row, event);
      Event e = event;
      while (WaitMouseEvent(e, EvMouseUp) && e.what != EvMouseUp) {
      }
      MakeLocal(e.where, local);
      // Passing e, which now holds the release, makes MovedTo press the item. Letting go on
      // another row leaves Sel moved but Value unchanged.
      if (local.y - client.a.y == Sel) MovedTo(Sel, e);
      ClearEvent(event);
      return;
    }
    case EvHotKey: {
      if ((ShiftState & SsAlt) == 0) return;
      uint8_t scan = uint8_t(event.keyCode >> 8);
      if (scan == 0) return;
      int n = 0;
      for (const char* p = Items; p != nullptr && *p != 0; p += std::strlen(p) + 1, ++n) {
        if (HotLetterScanCode(p) == scan) {
          Press(n);
          ClearEvent(event);
          return;
        }
      }
      return;
    }
    case EvKeyDown: {
      int count = ItemCount();
      switch (event.keyCode) {
        case KbDown:
          // Wraps at both ends: with 3 items, Down from 2 goes to 0 and Up from 0 goes to 2. From
          // -1, Down gives 0 and Up the last item.
          if (count > 0) MovedTo(Sel + 1 >= count ? 0 : Sel + 1, event);
          break;
        case KbUp:
          if (count > 0) MovedTo(Sel - 1 < 0 ? count - 1 : Sel - 1, event);
          break;
        case KbSpace:
          if (Sel != -1) Press(Sel);
          break;
        default:
          // Returns before ClearEvent, so other keys stay available to the caller.
          return;
      }
      ClearEvent(event);
      return;
    }
    default:
      return;
  }
}
