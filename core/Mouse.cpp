/*
 * Compares successive driver readings and hands out the differences as events, one per poll.
 * PollMouse takes the reading, MouseStateUpdate records what changed, with its position and
 * timers, and GetMouseEvent wraps the reported change in an Event. The timers advance by the tick
 * interrupt between InitMouse and DoneMouse, and otherwise by the BIOS tick count PollMouse reads.
 */
#include "core/Mouse.h"

#include "host/Machine.h"
#include "host/Mouse.h"

bool MousePresent = false;
MouseState Mouse;

namespace {

host::Vector savedTickVector = nullptr;

uint16_t CallDriver(uint16_t function, uint16_t cx = 0, uint16_t dx = 0, host::Regs* out = nullptr) {
  host::Regs regs;
  regs.ax = function;
  regs.cx = cx;
  regs.dx = dx;
  host::Int33(regs);
  if (out) *out = regs;
  return regs.ax;
}

// Tick counters stop at their top instead of wrapping, so a press an hour
// after the previous one never counts as its double click.
void AddTicks(uint16_t& counter, uint32_t ticks) {
  // Added in 32 bits so that passing the top shows: 65530 + 10 gives 65540 and is stored as 65535,
  // where 16 bits would wrap to 4 and fall inside the double-click window.
  uint32_t sum = uint32_t(counter) + ticks;
  counter = uint16_t(sum > 0xFFFF ? 0xFFFF : sum);
}

}  // namespace

uint16_t MouseDriverReset() { return CallDriver(0); }

void MouseDriverShow() {
  CallDriver(1);
  Mouse.pointerShown = true;
}

void MouseDriverHide() {
  CallDriver(2);
  Mouse.pointerShown = false;
}

void MouseDriverSetPos(int16_t x, int16_t y) { CallDriver(4, uint16_t(x), uint16_t(y)); }

void MouseDriverGetState(int16_t& x, int16_t& y, uint8_t& buttons) {
  host::Regs regs;
  CallDriver(3, 0, 0, &regs);
  x = int16_t(regs.cx);
  y = int16_t(regs.dx);
  buttons = uint8_t(regs.bx);
}

void EnableMousePointer() {
  if (!MousePresent || Mouse.pointerEnabled) return;
  MouseDriverShow();
  Mouse.pointerEnabled = true;
}

void DisableMousePointer() {
  if (!MousePresent || !Mouse.pointerEnabled) return;
  if (Mouse.pointerShown) MouseDriverHide();
  Mouse.pointerEnabled = false;
}

void HideMouseCounted() {
  if (!MousePresent) return;
  ++Mouse.hideCount;
  // The driver counts hide calls itself, so a second one here would need a second show; the
  // pointerShown test keeps them paired.
  if (Mouse.pointerShown) MouseDriverHide();
}

void ShowMouseCounted() {
  if (!MousePresent) return;
  if (Mouse.hideCount > 0) --Mouse.hideCount;
  if (Mouse.hideCount == 0 && Mouse.pointerEnabled && !Mouse.pointerShown) MouseDriverShow();
}

void SetMousePos(int16_t x, int16_t y) {
  if (!MousePresent) return;
  bool enabled = Mouse.pointerEnabled;
  if (enabled && Mouse.pointerShown) MouseDriverHide();
  // A cell is 8 driver units each way, the factor PollMouse divides out: cell 10 goes out as 80
  // and comes back as 10.
  MouseDriverSetPos(int16_t(x * 8), int16_t(y * 8));
  Mouse.currentPos = Mouse.reportedPos = Mouse.newPos = Point{x, y};
  if (enabled && Mouse.hideCount == 0) MouseDriverShow();
}

void TimerTickHandler() {
  AddTicks(Mouse.clickTimer, 1);
  AddTicks(Mouse.delayTimer, 1);
  AddTicks(Mouse.rateTimer, 1);
  // The BIOS timer interrupt sends the end-of-interrupt itself; whoever
  // hooked the tick before us still gets it.
  if (savedTickVector) savedTickVector();
}

void InitMouse() {
  savedTickVector = host::GetVector(0x1C);
  host::SetVector(0x1C, TimerTickHandler);
  Mouse = MouseState{};
  // No press has been seen, so the first one opens a double-click window
  // instead of closing one.
  Mouse.clickTimer = DoubleClickTicks;
  // Set after the record is cleared and before the driver is tried: DoneMouse must unhook the tick
  // even when no mouse is found.
  Mouse.tickHooked = true;
  MousePresent = false;
  if (MouseDriverReset() == 0) return;
  MousePresent = true;
  EnableMousePointer();
}

void DoneMouse() {
  if (Mouse.tickHooked) {
    host::SetVector(0x1C, savedTickVector);
    savedTickVector = nullptr;
    Mouse.tickHooked = false;
    // Zero makes the next PollMouse start from the current tick count instead of an old one.
    Mouse.lastTick = 0;
  }
  if (MousePresent && Mouse.pointerEnabled) DisableMousePointer();
}

void MouseStateUpdate() {
  MouseState& m = Mouse;
  m.pending = true;
  // A move ends the double-click window, so a press in the same reading counts as a first press.
  if (m.changes & MouseMoved) m.clickTimer = DoubleClickTicks;
  if (m.changes & (MousePressed | MouseReleased)) m.rateTimer = 0;
  if (m.changes & MousePressed) m.delayTimer = 0;
  if (m.changes & MouseReleased) {
    m.pendingChanges |= MouseReleased;
    // currentPos still holds the cell before this reading, so a button change seen together with a
    // move is placed where the pointer was.
    m.releasePos = m.currentPos;
  }
  if (m.changes & MousePressed) {
    m.pendingChanges |= MousePressed;
    m.pressPos = m.currentPos;
    if (!m.doubleFlag) {
      // With the timer at 7 this press makes a double click; at 8 it opens a new window.
      if (m.clickTimer < DoubleClickTicks && m.newPos == m.currentPos) {
        m.doubleFlag = true;
        m.clickTimer = DoubleClickTicks;  // a third press cannot pair with the second
      } else {
        m.clickTimer = 0;  // this press opens the double-click window
      }
    } else {
      m.clickTimer = DoubleClickTicks;
    }
  }
  m.currentPos = m.newPos;
  if (m.changes & MouseMoved) m.pendingChanges |= MouseMoved;
  m.reportedPos = m.currentPos;
}

void PollMouse(Point& where, bool& isDouble, MouseChange& change, uint8_t& buttons) {
  MouseState& m = Mouse;
  change = MouseChange::None;
  if (!MousePresent) return;

  if (!m.tickHooked) {
    uint32_t now = BiosTicks();
    if (m.lastTick == 0) m.lastTick = now;
    uint32_t elapsed = now - m.lastTick;
    if (m.clickTimer < 1000) AddTicks(m.clickTimer, elapsed);
    if (m.delayTimer < 1000) AddTicks(m.delayTimer, elapsed);
    if (m.rateTimer < 1000) AddTicks(m.rateTimer, elapsed);
    m.lastTick += elapsed;
  }

  // A poll entered during a reading skips it and only hands out what is already waiting.
  if (!m.reading) {
    m.reading = true;
    int16_t x, y;
    uint8_t b;
    MouseDriverGetState(x, y, b);
    m.newPos = Point{int16_t(x / 8), int16_t(y / 8)};
    m.buttons = b;
    m.changes = 0;
    if (!(m.newPos == m.currentPos)) m.changes |= MouseMoved;
    if (m.buttons & ~m.prevButtons) m.changes |= MousePressed;
    if (m.prevButtons & ~m.buttons) m.changes |= MouseReleased;
    m.prevButtons = m.buttons;
    if (m.changes) MouseStateUpdate();
    m.reading = false;
  }

  if (!m.pending && !m.doubleFlag && m.reportedPos == m.currentPos) {
    // A held button repeats once 8 ticks have passed since the press, then at most once a tick, as
    // sending a repeat resets rateTimer.
    if (m.buttons && m.delayTimer >= RepeatDelayTicks && m.rateTimer >= RepeatRateTicks) {
      where = m.reportedPos;
      change = MouseChange::Auto;
      m.rateTimer = 0;
    }
    return;
  }

  isDouble = false;
  if (m.doubleFlag) {
    m.doubleFlag = false;
    // The double click stands for the second press, which would otherwise go out again as a single
    // one.
    m.pendingChanges &= uint8_t(~MousePressed);
    m.reportedButtons = m.buttons;
    where = m.pressPos;
    buttons = m.reportedButtons;
    isDouble = true;
    change = MouseChange::Press;
  } else if (m.pendingChanges & MouseReleased) {
    m.pendingChanges &= uint8_t(~MouseReleased);
    where = m.releasePos;
    // A release reports the buttons let go, not those held: with 3 reported and 1 still down,
    // buttons is 2 and reportedButtons becomes 1.
    buttons = uint8_t(m.reportedButtons & ~m.buttons);
    m.reportedButtons &= m.buttons;
    change = MouseChange::Release;
  } else if (m.pendingChanges & MousePressed) {
    m.pendingChanges &= uint8_t(~MousePressed);
    m.reportedButtons |= m.buttons;
    where = m.pressPos;
    buttons = m.reportedButtons;
    change = MouseChange::Press;
  } else if (m.buttons != m.reportedButtons) {
    m.reportedButtons = m.buttons;
    where = m.currentPos;
    buttons = m.reportedButtons;
    change = MouseChange::Press;
  } else if (m.pendingChanges & MouseMoved) {
    // Moves come last, so only their bit is left to clear; moves still waiting merge into one at
    // the latest cell.
    m.pendingChanges = 0;
    where = m.reportedPos;
    change = MouseChange::Move;
  }
  // While changes wait, this takes the next poll past its early return even if the reading finds
  // nothing new.
  m.pending = m.pendingChanges != 0;
}

void GetMouseEvent(Event& event) {
  event.what = EvNothing;
  if (!MousePresent) return;
  Point where;
  bool isDouble = false;
  MouseChange change;
  // PollMouse sets this only for presses and releases; a move or auto event carries the 0.
  uint8_t buttons = 0;
  PollMouse(where, isDouble, change, buttons);
  switch (change) {
    case MouseChange::None: return;
    case MouseChange::Press: event.what = EvMouseDown; break;
    case MouseChange::Release: event.what = EvMouseUp; break;
    case MouseChange::Auto: event.what = EvMouseAuto; break;
    case MouseChange::Move: event.what = EvMouseMove; break;
  }
  event.where = where;
  event.isDouble = isDouble;
  event.buttons = buttons;
}
