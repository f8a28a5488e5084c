/*
 * Runs a window's frame: it draws the title bar and menu row, turns clicks and keys into commands
 * and carries those commands out. HandleEvent looks at an event before the children do, to catch
 * menu clicks and shortcuts; the rest goes through View::HandleEvent and may come back to
 * HandleOwnEvent. Closing takes two passes: CmdClose queues EvEndModal if Valid agrees, and then
 * either Execute returns or, for a window that is not running modally, HandleOwnEvent calls Close.
 * Drawing, hit testing and partial redraws all take their geometry from GetFramePartRect.
 */
#include "ui/Window.h"

#include <cstring>

#include "core/Events.h"
#include "ui/Canvas.h"
#include "ui/CommandSet.h"
#include "ui/ExecMenu.h"

namespace {

// Whether info names an item of the menu's top level.
bool InChain(Menu* menu, intptr_t info) {
  // Only addresses are compared, so info is not dereferenced until it is known to be one of this
  // menu's items.
  for (MenuItem* p = menu->Items; p != nullptr; p = p->Next)
    if (reinterpret_cast<intptr_t>(p) == info) return true;
  return false;
}

}  // namespace

Window::Window(const Rect& bounds, const char* windowTitle, uint8_t windowFlags)
    : View(bounds), Flags(windowFlags), Title(windowTitle), SavedBounds(bounds) {
  // View::HandleEvent passes on to HandleOwnEvent only the kinds set here. Without EvEndModal the
  // second pass of closing would not arrive.
  EventMask = EvMouseDown | EvKeyDown | EvCommand | EvBroadcast | EvEndModal;
  Options = OfSelectable | OfTopSelect;
  DragMode |= DmMove | DmGrow;
  Decor = DcTitleBar;
}

Window::~Window() { DisposeMenu(Menu); }

void Window::InstallMenu() {
  if (Menu != nullptr) return;
  Menu = CreateMenu();
  if (Menu != nullptr) {
    Decor |= DcMenuBarRow;
    Menu->Flags |= MfMenuBar;
  }
}

::Menu* Window::CreateMenu() { return nullptr; }

// A window closed while an event is routed through it is taken off the
// screen at once and freed when the routing has finished.
void Window::Close() { DestroyView(this); }

void Window::Minimize() {}

void Window::Maximize() {
  if (Owner == nullptr || (Flags & WfZoom) == 0 || Maximized) return;
  // Saved before Locate changes the bounds, as Restore returns to them.
  GetBounds(SavedBounds);
  Maximized = true;
  // DragView and the keyboard move both test DragMode, so clearing these bits holds a maximized
  // window in place.
  DragMode &= uint8_t(~(DmMove | DmGrow));
  if ((Flags & WfGrow) != 0) Align = AlClient;
  Rect r;
  Owner->GetClientRect(r);
  r.Grow(2, 2);
  Locate(r);
}

void Window::Restore() {
  if (Owner == nullptr || (Flags & (WfZoom | WfMinimize)) == 0 || !Maximized) return;
  Maximized = false;
  if ((Flags & WfMove) != 0) DragMode |= DmMove;
  if ((Flags & WfGrow) != 0) {
    DragMode |= DmGrow;
    // Must come before Locate: for a window still aligned AlClient, ReshapeExposed would replace
    // SavedBounds with the docking area.
    Align = AlNone;
  }
  Locate(SavedBounds);
}

void Window::ToggleZoom() {
  if (Owner == nullptr || (Flags & WfZoom) == 0) return;
  if (Maximized)
    Restore();
  else
    Maximize();
}

void Window::GetTitle(char* out, uint16_t /*maxWidth*/) {
  out[0] = 0;
  if (Title == nullptr) return;
  // A title of 100 characters gives n = 80, and the terminator goes into out[80], the last byte of
  // the buffer that Draw provides.
  std::size_t n = strnlen(Title, MaxTitleLength);
  std::memcpy(out, Title, n);
  out[n] = 0;
}

void Window::GetFramePartRect(FramePart part, Rect& rect) {
  rect = Rect();
  int16_t row = 0;
  if ((Decor & DcTitleBar) != 0) {
    if (part == FpTitleBar) {
      rect = Rect(0, 0, Size.x, TitleBarHeight);
      return;
    }
    // With a title bar the menu row is row 1, without one it is row 0. A part the window lacks
    // leaves rect empty, which callers rely on.
    row = TitleBarHeight;
  }
  if (part == FpMenuBarRow && (Decor & DcMenuBarRow) != 0)
    rect = Rect(0, row, Size.x, row + MenuBarRowHeight);
  if (rect.Empty()) rect = Rect();
}

FramePart Window::HitTestFrame(Point local) {
  Rect r;
  GetFramePartRect(FpTitleBar, r);
  if (r.Contains(local)) return FpTitleBar;
  GetFramePartRect(FpMenuBarRow, r);
  if (r.Contains(local)) return FpMenuBarRow;
  return FpNone;
}

void Window::RedrawFramePart(FramePart part) {
  Rect r;
  GetFramePartRect(part, r);
  if (!r.Empty()) RedrawRect(r);
}

bool Window::Valid(uint16_t command) {
  if (!View::Valid(command)) return false;
  // This is where a window without WfClose refuses to close, since EndModal asks Valid before it
  // queues anything.
  if (command == CmdClose) return (Flags & WfClose) != 0;
  return true;
}

void Window::SizeLimits(Point& min, Point& max) {
  Rect client;
  GetClientRect(client);
  // Size less the client area is what the frame takes up. If 8 of 10 rows are client area, the
  // minimum height is 2; the width gets 5 more columns on top.
  min.x = int16_t(Size.x - (client.b.x - client.a.x) + 5 * TitleBarHeight);
  min.y = int16_t(Size.y - (client.b.y - client.a.y));
  if (Owner != nullptr) {
    Rect r;
    Owner->GetClientRect(r);
    // An owner's client area 80 wide allows 84. The extra 4 leaves room for the rectangle Maximize
    // enlarges with Grow, which Locate would otherwise cut back.
    max.x = int16_t(r.b.x - r.a.x + 4);
    max.y = int16_t(r.b.y - r.a.y + 4);
  } else {
    // Without an owner there is nothing to measure against, so the window cannot grow beyond its
    // present size.
    max = Size;
  }
}

void Window::Draw(Canvas& canvas) {
  Rect visible;
  GetVisibleRect(&canvas, visible);
  int16_t top = 0;
  // The pair in force when the drawing began, for the menu-bar row.
  const uint16_t attr = canvas.Attr, hotAttr = canvas.HotAttr;
  if ((Decor & DcTitleBar) != 0) {
    char text[MaxTitleLength + 1];
    GetTitle(text, uint16_t(Size.x));
    Rect bar;
    GetFramePartRect(FpTitleBar, bar);
    canvas.DrawTitleBar(bar, text, Flags, (State & SfFocused) != 0);
    top = TitleBarHeight;
  }
  if (Menu != nullptr) {
    Rect row;
    GetFramePartRect(FpMenuBarRow, row);
    // The title bar leaves the pair at 0, which would hide the hot letters.
    canvas.Attr = attr;
    canvas.HotAttr = hotAttr;
    canvas.FillRect(row, 7);
    canvas.DrawMenuBarRow(row, Menu->Items);
    // top is the first row not yet painted: 2 with both a title bar and a menu row, so the final
    // fill does not overwrite them.
    top = int16_t(row.b.y);
  }
  Rect rest(0, top, Size.x, Size.y);
  rest.Intersect(visible);
  if (!rest.Empty()) canvas.FillRect(rest, 7);
}

void Window::SetState(uint16_t bits, bool on) {
  // SfActive cannot be set from outside; it follows SfFocused below. A call with SfActive alone
  // does nothing.
  uint16_t rest = uint16_t(bits & ~SfActive);
  if (rest == 0) return;
  View::SetState(rest, on);
  if ((rest & SfFocused) != 0) {
    View::SetState(SfActive, on);
    if ((Decor & DcTitleBar) != 0) RedrawFramePart(FpTitleBar);
  }
}

void Window::HandleEvent(Event& event) {
  bool done = false;
  if (Menu != nullptr) {
    Rect row;
    GetFramePartRect(FpMenuBarRow, row);
    bool runBar = false;
    if (event.what == EvMouseDown) {
      Point local;
      MakeLocal(event.where, local);
      runBar = row.Contains(local);
    } else if (event.what == EvKeyDown) {
      if ((ShiftState & SsAlt) != 0 &&
          FindMenuItemByHotKey(Menu, uint8_t(event.keyCode >> 8)) != nullptr) {
        runBar = true;
      } else if (uint16_t command = FindMenuCommandByKey(Menu, event.keyCode);
                 command != 0 && CommandEnabled(command)) {
        // A shortcut whose command is disabled is left to the focused view
        // (Del edits a field while no NTFS file can be removed).
        Event e;
        e.what = EvCommand;
        e.view = this;
        e.command = command;
        // Queued rather than handled here, so a shortcut travels the same route as any other
        // command.
        PutEvent(e);
        ClearEvent(event);
        done = true;
      }
    }
    if (runBar) {
      Rect screenRow = row;
      Point corner;
      MakeGlobal(row.a, corner);
      // Shifts the row to screen coordinates. If row.a is (0, 1) and lands on screen at (10, 6),
      // the shift is (10, 5) and the row starts at (10, 6).
      screenRow.Move(corner.x - row.a.x, corner.y - row.a.y);
      uint16_t command = ExecMenu(screenRow, Menu, true, this, event);
      // info carries this window's address, so that HandleOwnEvent sees the command as its own.
      // The event is cleared even when nothing was picked, because opening the menu used it up.
      if (command != 0) PostEvent(EvCommand, command, reinterpret_cast<intptr_t>(this));
      ClearEvent(event);
      done = true;
    }
  }
  if (!done) View::HandleEvent(event);
}

// A drag kept inside the owner's client rectangle (the window's own extent
// without an owner), with the window's size limits.
void Window::DragWithin(Event& event, uint8_t mode) {
  Rect limits;
  if (Owner != nullptr)
    Owner->GetClientRect(limits);
  else
    GetExtent(limits);
  Point min, max;
  SizeLimits(min, max);
  DragView(event, mode, limits, min, max);
}

void Window::HandleOwnEvent(Event& event) {
  switch (event.what) {
    case EvMouseDown: {
      if (event.buttons != 1) return;
      Point local;
      MakeLocal(event.where, local);
      if (HitTestFrame(local) != FpTitleBar) return;
      if (event.isDouble) {
        PostEvent(EvCommand, CmdZoom, reinterpret_cast<intptr_t>(this));
      } else {
        DragWithin(event, DmMove);
      }
      ClearEvent(event);
      return;
    }
    case EvKeyDown: {
      int dx = 0, dy = 0;
      switch (event.keyCode) {
        // Current sees a key before this method does, so Tab and the arrows cycle the focus only
        // when the focused child has left them alone.
        case KbTab:
        case KbRight:
          FocusNext(true);
          ClearEvent(event);
          return;
        case KbShiftTab:
        case KbLeft:
          FocusNext(false);
          ClearEvent(event);
          return;
        case KbAltF4:
          PostEvent(EvCommand, CmdClose, reinterpret_cast<intptr_t>(this));
          ClearEvent(event);
          return;
        case KbCtrlRight: dx = 1; break;
        case KbCtrlLeft: dx = -1; break;
        case 0x4804: dy = -1; break;
        case 0x5004: dy = 1; break;
        default: return;
      }
      // A window that may not move leaves the key uncleared for its owner.
      if ((DragMode & DmMove) == 0) return;
      Rect r;
      GetBounds(r);
      r.Move(dx, dy);
      Locate(r);
      ClearEvent(event);
      return;
    }
    case EvCommand: {
      // An info of 0 addresses whichever window receives the command; otherwise it must be this
      // window's address.
      bool mine = event.info == 0 || event.info == reinterpret_cast<intptr_t>(this);
      switch (event.command) {
        case CmdClose:
          EndModal(CmdClose);
          break;
        case CmdZoom:
          if (mine) ToggleZoom();
          break;
        case CmdResize:
        case CmdMove:
          if (mine) DragWithin(event, event.command == CmdMove ? DmMove : 0x32);
          break;
        case CmdMinimize:
          if (mine && (Flags & WfMinimize) != 0) Minimize();
          break;
        case CmdRedrawTitle:
          RedrawFramePart(FpTitleBar);
          break;
        case CmdMenuBarItem:
          if (Menu != nullptr && InChain(Menu, event.info)) {
            Rect row;
            GetFramePartRect(FpMenuBarRow, row);
            GetMenuItemRect(Menu, reinterpret_cast<MenuItem*>(event.info), row, true);
            if (!row.Empty()) DrawViewRect(row);
          }
          return;  // left for others
        case CmdRestore:
          if (mine && (Flags & (WfZoom | WfMinimize)) != 0) Restore();
          break;
        case CmdMaximize:
          if (mine && (Flags & WfZoom) != 0) Maximize();
          break;
        default:
          return;
      }
      ClearEvent(event);
      return;
    }
    case EvEndModal:
      if (event.view == this && event.command == CmdClose) {
        // Cleared first, so that nothing here uses the window after Close.
        ClearEvent(event);
        Close();
      }
      return;
    default:
      return;
  }
}
