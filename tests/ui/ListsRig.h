// A headless screen for the toolkit tests, which the viewer tests build on
// too: the emulated adapter and the root view, events, and a script of steps
// (events to queue, or checks to run) that is taken one step at a time
// whenever the program waits for input. A loop that waits after the script
// has run out fails the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "core/Events.h"
#include "core/Keyboard.h"
#include "core/MemBlock.h"
#include "core/Screen.h"
#include "host/ScreenDump.h"
#include "host/Video.h"
#include "tests/ui/TestEvents.h"
#include "tests/ui/VideoCells.h"
#include "ui/ScreenView.h"
#include "ui/View.h"

namespace lists {

struct ScriptRanOut {};

inline std::deque<std::function<void()>>& Steps() {
  static std::deque<std::function<void()>> steps;
  return steps;
}

inline void Idle() {
  if (Steps().empty()) {
    ADD_FAILURE() << "the program waits for input after the script ran out";
    throw ScriptRanOut{};
  }
  auto step = std::move(Steps().front());
  Steps().pop_front();
  step();
}

using test_events::CommandEvent;
using test_events::KeyEvent;
using test_events::MouseEvent;
inline Event Char(uint8_t ch) { return KeyEvent(KeyCode(CharToScanCode(ch) << 8), ch); }

// Script steps.
inline void Then(std::function<void()> step) { Steps().push_back(std::move(step)); }
inline void Send(const Event& e) {
  Then([e] { QueueEvent(e); });
}
inline void Type(const std::string& text) {
  for (unsigned char ch : text) Send(Char(ch));
}

// Screen rows top to bottom within [y0, y1), trailing blanks dropped.
inline std::string ScreenRows(int y0, int y1) {
  std::string out;
  for (int y = y0; y < y1; ++y) out += host::DumpRow(y) + "\n";
  return out;
}

// The same with each row's attribute runs on a line "@ 70*55 ..." after it.
inline std::string RowsWithAttributes(int y0, int y1) {
  std::string out;
  for (int y = y0; y < y1; ++y) out += host::DumpRow(y) + "\n@ " + host::DumpRowAttributes(y) + "\n";
  return out;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHeapErrorHandler();
    host::SetVideoMode(80, 25);
    InitVideo();
    ResetEventQueues();
    ShiftState = 0;
    Steps().clear();
    IdleProc = Idle;
    InitToolkit();
  }
  void TearDown() override {
    EXPECT_TRUE(Steps().empty()) << "steps left in the script";
    IdleProc = nullptr;
    Steps().clear();
    ResetEventQueues();
  }
  ScreenView& Root() { return *TheScreenView; }
};

}  // namespace lists
