// The emulated PC that a benchmarked search reports to and polls: an
// 80 x 25 screen for the message line, the clock and the keyboard.
#pragma once

#include "core/Events.h"
#include "core/Keyboard.h"
#include "core/Screen.h"
#include "host/Clock.h"
#include "host/Keyboard.h"
#include "host/Video.h"

namespace bench_support {

// Starts it on the first call; later calls find it running.
inline void StartPollingMachine() {
  static bool started = false;
  if (started) return;
  started = true;
  host::SetVideoMode(80, 25);
  InitVideo();
  host::InstallClock();
  host::InstallKeyboard();
  ResetKeyboardDriver();
  ResetEventQueues();
  InitEvents();
}

}  // namespace bench_support
