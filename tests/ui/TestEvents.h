// Events as the toolkit tests queue them: a key, a mouse event at a cell,
// a command or broadcast with its info; and the commands and broadcasts
// the program posted, taken from the queue.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Events.h"

namespace test_events {

inline Event KeyEvent(KeyCode code, uint8_t ch = 0) {
  Event e;
  e.what = EvKeyDown;
  e.keyCode = code;
  e.charCode = ch;
  return e;
}
inline Event MouseEvent(EventKind what, int x, int y, uint8_t buttons = 1, bool isDouble = false) {
  Event e;
  e.what = what;
  e.where = Point{int16_t(x), int16_t(y)};
  e.buttons = buttons;
  e.isDouble = isDouble;
  return e;
}
inline Event CommandEvent(EventKind what, uint16_t command, intptr_t info = 0) {
  Event e;
  e.what = what;
  e.command = command;
  e.info = info;
  return e;
}

// Takes the posted commands and broadcasts from the queue, in order,
// without delivering them.
inline std::vector<Event> TakePosted() {
  std::vector<Event> seen;
  Event e;
  while (PollEvent(e, EvCommand | EvBroadcast)) seen.push_back(e);
  return seen;
}

}  // namespace test_events
