// The event record and the queues every view takes its input from: keys
// queued by the keyboard interrupt, mouse changes derived from the driver,
// commands and broadcasts posted by the program, and one timer event.
#pragma once

#include <cstdint>

#include "core/Rect.h"

class View;

// Bits of Event::what.
using EventKind = uint16_t;
constexpr EventKind EvNothing = 0x0000;
constexpr EventKind EvMouseDown = 0x0001;
constexpr EventKind EvMouseUp = 0x0002;
constexpr EventKind EvMouseMove = 0x0004;
constexpr EventKind EvMouseAuto = 0x0008;
constexpr EventKind EvMouse = 0x000F;  // the positional kinds
constexpr EventKind EvKeyDown = 0x0010;
constexpr EventKind EvKeyUp = 0x0020;
constexpr EventKind EvKeyboard = 0x0030;
constexpr EventKind EvHotKey = 0x0040;  // made only by the event routing
constexpr EventKind EvCommand = 0x1000;
constexpr EventKind EvBroadcast = 0x2000;
constexpr EventKind EvEndModal = 0x4000;
constexpr EventKind EvAll = 0xFFFF;

// KeyCode: set-1 make code (E0 prefix and break bit removed) << 8 | the low
// four bits of ShiftState when the byte arrived, both Shift bits set when
// either is.
using KeyCode = uint16_t;
constexpr KeyCode KbShiftBits = 0x0003;
constexpr KeyCode KbCtrlBit = 0x0004;
constexpr KeyCode KbAltBit = 0x0008;

constexpr KeyCode KbEsc = 0x0100;
constexpr KeyCode KbBack = 0x0E00;
constexpr KeyCode KbTab = 0x0F00;
constexpr KeyCode KbShiftTab = 0x0F03;
constexpr KeyCode KbEnter = 0x1C00;
constexpr KeyCode KbCtrlEnter = 0x1C04;
constexpr KeyCode KbSpace = 0x3900;
constexpr KeyCode KbF1 = 0x3B00;
constexpr KeyCode KbF2 = 0x3C00;
constexpr KeyCode KbF3 = 0x3D00;
constexpr KeyCode KbF4 = 0x3E00;
constexpr KeyCode KbF5 = 0x3F00;
constexpr KeyCode KbF6 = 0x4000;
constexpr KeyCode KbF7 = 0x4100;
constexpr KeyCode KbF8 = 0x4200;
constexpr KeyCode KbF9 = 0x4300;
constexpr KeyCode KbF10 = 0x4400;
constexpr KeyCode KbF11 = 0x5700;
constexpr KeyCode KbF12 = 0x5800;
constexpr KeyCode KbHome = 0x4700;
constexpr KeyCode KbUp = 0x4800;
constexpr KeyCode KbPgUp = 0x4900;
constexpr KeyCode KbLeft = 0x4B00;
constexpr KeyCode KbRight = 0x4D00;
constexpr KeyCode KbEnd = 0x4F00;
constexpr KeyCode KbDown = 0x5000;
constexpr KeyCode KbPgDn = 0x5100;
constexpr KeyCode KbIns = 0x5200;
constexpr KeyCode KbDel = 0x5300;
constexpr KeyCode KbCtrlLeft = 0x4B04;
constexpr KeyCode KbCtrlRight = 0x4D04;
constexpr KeyCode KbCtrlPgUp = 0x4904;
constexpr KeyCode KbCtrlPgDn = 0x5104;
constexpr KeyCode KbCtrlHome = 0x4704;
constexpr KeyCode KbCtrlEnd = 0x4F04;
constexpr KeyCode KbAltF4 = 0x3E08;
constexpr KeyCode KbAltX = 0x2D08;

// ShiftState: the BIOS keyboard-flags layout.
constexpr uint8_t SsRightShift = 0x01;
constexpr uint8_t SsLeftShift = 0x02;
constexpr uint8_t SsCtrl = 0x04;
constexpr uint8_t SsAlt = 0x08;
constexpr uint8_t SsScrollLock = 0x10;
constexpr uint8_t SsNumLock = 0x20;
constexpr uint8_t SsCapsLock = 0x40;
extern uint8_t ShiftState;

// KeyFlags: the driver's own key-down and layout bits.
constexpr uint16_t KfLeftCtrl = 0x001;
constexpr uint16_t KfLeftAlt = 0x002;
constexpr uint16_t KfScrollDown = 0x010;
constexpr uint16_t KfNumDown = 0x020;
constexpr uint16_t KfCapsDown = 0x040;
constexpr uint16_t KfRightCtrl = 0x100;
constexpr uint16_t KfRightAlt = 0x200;
constexpr uint16_t KfRussian = 0x400;
extern uint16_t KeyFlags;

// One record for input and messages, copied by value. Which fields mean
// something depends on `what`:
//  - commands (EvCommand, EvBroadcast, EvEndModal): command, info;
//  - keys (EvKeyDown, EvKeyUp, EvHotKey): keyCode, charCode (code page 866,
//    0 when the key has none);
//  - mouse: where (cell), and for EvMouseDown/EvMouseUp buttons (bit 0 left,
//    bit 1 right) and isDouble.
// `info` is pointer-sized: it carries references as well as numbers.
struct Event {
  EventKind what = EvNothing;
  View* view = nullptr;
  uint16_t command = 0;
  intptr_t info = 0;
  KeyCode keyCode = 0;
  uint8_t charCode = 0;
  uint8_t buttons = 0;
  bool isDouble = false;
  Point where;
};

// Called while WaitEvent waits and nothing is pending; nullptr when none.
// After a turn in which nothing was seen to happen (no event, disk call,
// screen write or queued event) the machine sleeps until input or the next
// timer; an idle step that advanced without any of these calls
// host::NoteActivity, so that the next step follows at once.
using IdleProcedure = void (*)();
extern IdleProcedure IdleProc;

extern bool EventsInstalled;

// Hooks the keyboard and timer-tick interrupts and the mouse; puts
// DoneEvents into the exit chain.
void InitEvents();
// Restores cursor, vectors, the BIOS shift flags and the mouse.
void DoneEvents();

// Never waits; true when an event was returned.
bool PollEvent(Event& event, uint16_t mask);
// With `wait` false the same as PollEvent; otherwise returns only an event
// whose kind is in `mask`, calling IdleProc while none is pending.
bool WaitEvent(Event& event, uint16_t mask, bool wait);

// How many mouse releases PollEvent and WaitEvent have handed out. A loop
// that tracks a held button compares it around work that may run a modal
// dialog: the dialog may have taken the release the loop waits for.
uint32_t MouseReleasesTaken();

// Appends a copy to the put queue (the oldest is dropped when it is full);
// false when event.what is 0.
bool QueueEvent(const Event& event);
// Queues What = high word, Command = low word, Info = info, View = nil.
void PostCommand(uint32_t kindAndCommand, intptr_t info);
// Arms the one timer event, `ticks` BIOS ticks from now; re-arming with the
// same what, command and info keeps the first deadline.
void SetTimerEvent(const Event& event, uint32_t ticks);

// Set by the keyboard interrupt on Ctrl+Break; whoever polls it clears it.
// BreakPressed() is a service window: a loop that watches only this flag
// still receives keys.
bool BreakPressed();
void ClearBreakPressed();

// The scan code of the key that yields `ch` in any layout table, or 0.
uint8_t CharToScanCode(uint8_t ch);

// Empties the put queue and disarms the timer event (for tests).
void ResetEventQueues();

// BIOS services and ports.
uint32_t BiosTicks();       // tick counter at 0040:006C (a service window)
uint8_t BiosShiftState();   // keyboard flags at 0040:0017
bool BiosReadKey(uint16_t& key);  // int 16h 01h, then 00h: scan << 8 | ASCII
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
