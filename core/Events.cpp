#include "core/Events.h"

#include "core/Keyboard.h"
#include "core/Mouse.h"
#include "core/Screen.h"
#include "host/Idle.h"
#include "host/Keyboard.h"
#include "host/Machine.h"

IdleProcedure IdleProc = nullptr;
bool EventsInstalled = false;

namespace {

constexpr int PutQueueSize = 10;
struct PutQueueState {
  Event events[PutQueueSize];
  int count = 0;
} PutQueue;

struct PendingTimer {
  Event event;  // what 0: none armed
  uint32_t deadline = 0;
} PendingTimerEvent;

host::Vector savedKeyboardVector = nullptr;

uint32_t releasesTaken = 0;

uint32_t TickCount() { return host::BdaDword(host::bda::TickCount); }

host::KeyboardProbeState Probe() {
  host::KeyboardProbeState state;
  state.queued = KeyQueue.count;
  state.shiftState = ShiftState;
  state.keyFlags = KeyFlags;
  state.layouts = &KeyLayoutTable[0][0];
  return state;
}

void TakeQueuedEvent(Event& event, uint16_t mask) {
  for (int i = 0; i < PutQueue.count; ++i) {
    if (!(PutQueue.events[i].what & mask)) continue;
    event = PutQueue.events[i];
    for (int j = i + 1; j < PutQueue.count; ++j) PutQueue.events[j - 1] = PutQueue.events[j];
    --PutQueue.count;
    return;
  }
  // Elapsed ticks are compared, so a deadline across a wrap of the count
  // still comes due.
  if (PendingTimerEvent.event.what && int32_t(TickCount() - PendingTimerEvent.deadline) >= 0) {
    event = PendingTimerEvent.event;
    PendingTimerEvent.event = Event{};
    return;
  }
  event = Event{};
}

// How many ticks the machine may sleep when a turn did nothing: a held mouse
// button (auto-repeat) wants every tick, an armed timer its deadline;
// otherwise only input can change anything. Idle work is no reason to wake:
// a step that did something (read the disk, drew, posted an event) counts as
// activity and the loop turns again at once, and idle work that did nothing
// waits for input like the rest. Ticks missed while the machine sleeps are
// delivered in a burst when it wakes, before any input.
uint32_t IdleTicks() {
  if (MousePresent && Mouse.buttons) return 1;
  if (!PendingTimerEvent.event.what) return host::NoTickDeadline;
  int32_t left = int32_t(PendingTimerEvent.deadline - TickCount());
  return left > 0 ? uint32_t(left) : 1;
}

}  // namespace

void InitEvents() {
  // A second call would save our own handlers as the previous ones.
  if (EventsInstalled) return;
  InitMouse();
  // Lock states that were on before the program started stay on.
  ShiftState = uint8_t(ShiftState | (BiosShiftState() & (SsScrollLock | SsNumLock | SsCapsLock)));
  savedKeyboardVector = host::GetVector(0x09);
  host::SetVector(0x09, KeyboardHandler);
  host::AddExitProc(DoneEvents);
  host::SetKeyboardProbe(Probe);
  EventsInstalled = true;
}

void DoneEvents() {
  if (ScreenHeight > 0) {
    SetBiosCursorShape(SavedCursorShape);
    SetBiosCursorPos(uint16_t((ScreenHeight - 1) << 8));
  }
  if (!EventsInstalled) return;
  // The breaks of a key the program took last (Alt of Alt+X) still come to
  // our handler, so the flags left to the BIOS hold no modifier as down.
  host::ReleaseKeysInHand();
  host::RemoveExitProc(DoneEvents);
  host::SetKeyboardProbe(nullptr);
  host::SetVector(0x09, savedKeyboardVector);
  savedKeyboardVector = nullptr;
  host::BdaByte(host::bda::KeyboardFlags) = ShiftState;
  DoneMouse();
  EventsInstalled = false;
}

void ResetEventQueues() {
  PutQueue = PutQueueState{};
  PendingTimerEvent = PendingTimer{};
}

uint32_t MouseReleasesTaken() { return releasesTaken; }

bool PollEvent(Event& event, uint16_t mask) {
  host::ServiceWindow();
  if (EmergencyExitPending()) host::Exit(200);
  event = Event{};
  TakeQueuedEvent(event, mask);
  if (event.what) {
    if (event.what == EvMouseUp) ++releasesTaken;
    return true;
  }
  mask &= 0x0FFF;
  if (!mask) return false;
  if (mask & EvMouse) {
    GetMouseEvent(event);
    if (event.what) {
      if (event.what == EvMouseUp) ++releasesTaken;
      return true;
    }
    mask &= uint16_t(~EvMouse);
    if (!mask) return false;
  }
  if (mask & EvKeyboard) {
    GetKeyEvent(event);
    if (event.what) return true;
  }
  return false;
}

bool WaitEvent(Event& event, uint16_t mask, bool wait) {
  if (!wait) return PollEvent(event, mask);
  for (;;) {
    uint64_t before = host::ActivityCount();
    // An event outside the mask is discarded; idle work goes on between
    // discarded events as it does when nothing comes.
    if (PollEvent(event, mask) && (event.what & mask)) return true;
    if (IdleProc) IdleProc();
    // A turn that did nothing at all lets the machine sleep until input or
    // the next tick.
    if (host::ActivityCount() == before) host::IdleWait(IdleTicks());
  }
}

bool QueueEvent(const Event& event) {
  if (!event.what) return false;
  if (PutQueue.count == PutQueueSize) {
    for (int i = 1; i < PutQueueSize; ++i) PutQueue.events[i - 1] = PutQueue.events[i];
    --PutQueue.count;
  }
  PutQueue.events[PutQueue.count++] = event;
  host::NoteActivity();
  return true;
}

void PostCommand(uint32_t kindAndCommand, intptr_t info) {
  Event event;
  event.what = EventKind(kindAndCommand >> 16);
  event.command = uint16_t(kindAndCommand);
  event.info = info;
  QueueEvent(event);
}

void SetTimerEvent(const Event& event, uint32_t ticks) {
  const Event& armed = PendingTimerEvent.event;
  if (armed.what == event.what && armed.command == event.command && armed.info == event.info) return;
  PendingTimerEvent.deadline = BiosTicks() + ticks;
  PendingTimerEvent.event = event;
}

uint8_t CharToScanCode(uint8_t ch) {
  if (!ch) return 0;
  for (const auto& table : KeyLayoutTable)
    for (int scan = 1; scan <= LayoutKeys; ++scan)
      if (table[scan - 1] == ch) return uint8_t(scan);
  return 0;
}

uint32_t BiosTicks() {
  host::ServiceWindow();
  return TickCount();
}

uint8_t BiosShiftState() { return host::BdaByte(host::bda::KeyboardFlags); }

bool BiosReadKey(uint16_t& key) {
  host::Regs regs;
  regs.ax = 0x0100;
  host::Int16(regs);
  if (regs.zero) return false;
  regs = host::Regs{};
  host::Int16(regs);
  key = regs.ax;
  return true;
}

uint8_t PortIn(uint16_t port) { return host::InPort(port); }
void PortOut(uint16_t port, uint8_t value) { host::OutPort(port, value); }
