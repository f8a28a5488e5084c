// The mouse: the driver calls, the pointer's counted hides, and the state
// machine that turns driver readings into press, release, move and
// auto-repeat events in screen cells, timed by the BIOS tick.
#pragma once

#include <cstdint>

#include "core/Events.h"

constexpr uint16_t DoubleClickTicks = 8;
constexpr uint16_t RepeatDelayTicks = 8;
constexpr uint16_t RepeatRateTicks = 1;

// Changes seen in one reading (a set) and the one change a poll reports.
constexpr uint8_t MouseMoved = 0x01;
constexpr uint8_t MousePressed = 0x02;
constexpr uint8_t MouseReleased = 0x04;
enum class MouseChange : uint8_t { None, Press, Release, Move, Auto };

// The driver reports through `MousePresent`; everything else is one record.
extern bool MousePresent;

struct MouseState {
  bool tickHooked = false;
  bool pointerEnabled = false;  // the program wants the pointer visible
  bool pointerShown = false;    // the driver was last told to show it
  int32_t hideCount = 0;        // nested hides, never below 0
  Point newPos, currentPos, pressPos, releasePos, reportedPos;
  uint8_t buttons = 0, prevButtons = 0, reportedButtons = 0;
  uint8_t changes = 0, pendingChanges = 0;
  bool pending = false;
  bool doubleFlag = false;
  bool reading = false;
  // Ticks since the last single press, since the last press, and since the
  // last button change or auto event.
  uint16_t clickTimer = 0, delayTimer = 0, rateTimer = 0;
  uint32_t lastTick = 0;  // used only while the tick is not hooked
};
extern MouseState Mouse;

void InitMouse();
void DoneMouse();

// Driver functions 0, 1, 2, 4 and 3; show and hide also set pointerShown.
// Reset returns the driver's AX (0: no mouse).
uint16_t MouseDriverReset();
void MouseDriverShow();
void MouseDriverHide();
void MouseDriverSetPos(int16_t x, int16_t y);
void MouseDriverGetState(int16_t& x, int16_t& y, uint8_t& buttons);

void EnableMousePointer();
void DisableMousePointer();
// Screen writers bracket their writes with these; hides nest.
void HideMouseCounted();
void ShowMouseCounted();
// Moves the pointer to cell (x, y) and takes that as the known position.
void SetMousePos(int16_t x, int16_t y);

void PollMouse(Point& where, bool& isDouble, MouseChange& change, uint8_t& buttons);
void MouseStateUpdate();
void GetMouseEvent(Event& event);

// Interrupt 1Ch: the mouse's tick counters.
void TimerTickHandler();
