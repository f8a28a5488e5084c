/*
 * Runs a push button: a click, Space, the Alt hot letter or a CmdDefault broadcast can each lead
 * to Press, which sends the command out. Down, Disabled and IsDefault hold the state that Draw
 * turns into colours and look bits, so a change to one is followed by a redraw. The default role
 * moves by broadcast: a button built without BfDefault takes it while focused, and the BfDefault
 * button yields it and later takes it back.
 */
#include "ui/Button.h"

#include "core/Events.h"
#include "core/Screen.h"
#include "ui/Canvas.h"
#include "ui/HotLetter.h"

Button::Button(const Rect& bounds, const char* buttonTitle, uint16_t buttonCommand,
               uint8_t buttonFlags)
    : View(bounds),
      IsDefault((buttonFlags & BfDefault) != 0),
      Command(buttonCommand),
      Flags(buttonFlags),
      Title(buttonTitle) {
  Options = OfSelectable;
  EventMask = EvMouseDown | EvKeyDown | EvHotKey | EvBroadcast;
  State |= SfCursorVis;
}

void Button::Press() {
  Down = false;
  DrawView();
  if ((Flags & BfMessage) != 0)
    MessageToOwner(EvCommand, Command, reinterpret_cast<intptr_t>(this));
  else
    PostEvent(EvCommand, Command, reinterpret_cast<intptr_t>(this));
}

void Button::SetDefault(bool on) {
  if (IsDefault == on) return;
  // Only a button without BfDefault announces the change. The BfDefault one changes in answer to
  // these broadcasts, so it must stay silent here.
  if ((Flags & BfDefault) == 0)
    MessageToOwner(EvBroadcast, on ? CmdGrabDefault : CmdReleaseDefault,
                   reinterpret_cast<intptr_t>(this));
  IsDefault = on;
  DrawView();
}

void Button::SetEnabled(bool enable) {
  Disabled = !enable;
  if (enable)
    Options |= OfSelectable;
  else
    Options &= uint16_t(~OfSelectable);
  if (!enable && Owner != nullptr && Owner->Current == this) Owner->SelectNext(true);
  DrawView();
}

void Button::SetState(uint16_t bits, bool on) {
  View::SetState(bits, on);
  if ((bits & SfFocused) == 0) return;
  // SetDefault returns without drawing when nothing changes, so the new focus look has to be drawn
  // here in that case.
  if ((Flags & BfDefault) != 0 || IsDefault == on)
    DrawView();
  else
    SetDefault(on);
}

void Button::Draw(Canvas& canvas) {
  uint8_t look = uint8_t((Down ? 0x02 : 0x01) | (IsDefault ? 0x04 : 0) |
                         ((State & SfFocused) != 0 ? 0x08 : 0));
  canvas.Attr = uint16_t(AttrKeepBackground | (Disabled ? 7 : 0));
  canvas.HotAttr = uint16_t(AttrKeepBackground | (Disabled ? 7 : 4));
  Rect extent;
  GetExtent(extent);
  canvas.DrawButton(extent, 15, Title, look);
  uint16_t width = 0;
  // The last column is left out, as in DrawButton, so the cursor meets the caption: width 12 and a
  // 4-column title give (12 - 1 - 4) / 2 = 3.
  if (Title != nullptr && Size.x > 1) MeasureLine(Title, 0, true, uint16_t(Size.x - 1), width);
  Cursor = Point{int16_t((Size.x - 1 - width) / 2), 0};
}

void Button::HandleOwnEvent(Event& event) {
  if (Disabled) return;
  switch (event.what) {
    case EvMouseDown: {
      if (event.buttons != 1) return;
      Rect face(0, 0, Size.x - 1, Size.y - 1);
      Point local;
      MakeLocal(event.where, local);
      if (!face.Contains(local)) return;
      Down = true;
      DrawView();
      Event e = event;
      while (WaitMouseEvent(e, EvMouseMove)) {
        MakeLocal(e.where, local);
        bool inside = face.Contains(local);
        if (inside != Down) {
          Down = inside;
          DrawView();
        }
      }
      // The final position decides, since the mouse may have moved after the last pass of the
      // loop.
      MakeLocal(e.where, local);
      ClearEvent(event);
      if (face.Contains(local)) {
        Press();
      } else if (Down) {
        Down = false;
        DrawView();
      }
      return;
    }
    case EvHotKey:
      // A zero scan code is refused first, so it can't match a zero from HotLetterScanCode.
      if ((ShiftState & SsAlt) != 0 && uint8_t(event.keyCode >> 8) != 0 &&
          uint8_t(event.keyCode >> 8) == HotLetterScanCode(Title)) {
        Press();
        ClearEvent(event);
      }
      return;
    case EvKeyDown:
      if (event.keyCode == KbSpace) {
        Down = true;
        DrawView();
        Event e;
        WaitEvent(e, EvKeyUp, true);
        Press();
        ClearEvent(event);
      }
      return;
    case EvBroadcast:
      switch (event.command) {
        case CmdDefault:
          if (IsDefault) Press();  // not cleared: the broadcast goes on
          return;
        case CmdGrabDefault:
          if ((Flags & BfDefault) != 0) SetDefault(false);
          return;
        case CmdReleaseDefault:
          if ((Flags & BfDefault) != 0) SetDefault(true);
          return;
        default:
          return;
      }
    default:
      return;
  }
}
