// A headless toolkit session for tests: an 80 x 25 text screen, the virtual
// clock, the emulated keyboard and mouse, and a script of input steps that
// the program takes one at a time whenever it waits for an event. A modal
// loop that still waits when the script has run out fails the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/Events.h"
#include "core/Keyboard.h"
#include "core/MemBlock.h"
#include "core/Screen.h"
#include "host/Clock.h"
#include "host/Heap.h"
#include "host/Keyboard.h"
#include "host/Machine.h"
#include "host/Mouse.h"
#include "host/Video.h"
#include "ui/CommandSet.h"
#include "ui/ScreenView.h"

namespace scripted {

struct ScriptRanOut : std::runtime_error {
  ScriptRanOut() : std::runtime_error("the script ran out while the program waits") {}
};

inline std::deque<std::function<void()>>& Steps() {
  static std::deque<std::function<void()>> steps;
  return steps;
}

inline bool HostInputPending() {
  return host::PendingKeyInput() > 0 || host::PendingMouseReports() > 0;
}

// The next step, once the host has delivered what the last one gave it.
inline void Idle() {
  if (HostInputPending()) return;
  if (Steps().empty()) throw ScriptRanOut();
  auto step = std::move(Steps().front());
  Steps().pop_front();
  step();
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHeapErrorHandler();
    host::SetHeapSize(host::DefaultHeapSize);
    host::SetVideoMode(80, 25);
    InitVideo();
    host::InstallClock();
    host::UseVirtualClock(true);
    host::InstallKeyboard();
    host::ResetKeyboard();
    host::SetKeyboardAcks(false);
    host::SetMousePresent(true);
    host::ResetMouseDriver();
    host::BdaByte(host::bda::KeyboardFlags) = 0;
    ResetKeyboardDriver();
    ResetEventQueues();
    Steps().clear();
    InitToolkit();
    InitEvents();
    IdleProc = &Idle;
  }
  void TearDown() override {
    IdleProc = nullptr;
    DoneEvents();
    Steps().clear();
  }

  // Script steps.
  static void Then(std::function<void()> step) { Steps().push_back(std::move(step)); }
  static void Key(uint8_t scan, uint8_t mods = 0, bool extended = false) {
    Then([=] { host::PressKey(scan, extended, mods); });
  }
  static void Char(uint8_t ch, uint8_t mods = 0) { Then([=] { host::TypeChar(ch, mods); }); }
  static void Mouse(int x, int y, uint8_t buttons) {
    Then([=] { host::QueueMouseReport(int16_t(x), int16_t(y), buttons); });
  }
  // Moves there, presses and releases the left button.
  static void Click(int x, int y) {
    Mouse(x, y, 0);
    Mouse(x, y, 1);
    Mouse(x, y, 0);
  }
  static void Ticks(uint32_t n) { Then([=] { host::AdvanceVirtualClock(n); }); }

  // The main loop of the program: events to the root view until the script
  // and the queues are empty.
  static void Run() {
    for (;;) {
      Event e;
      if (PollEvent(e, EvAll)) {
        TheScreenView->HandleEvent(e);
        continue;
      }
      if (Steps().empty() && !HostInputPending()) return;
      Idle();
    }
  }

  // The screen as code page 866 bytes, and attributes.
  static std::string Row(int y) {
    auto cells = host::VideoMemory(host::TextSegment);
    std::string s;
    for (int x = 0; x < host::VideoColumns(); ++x)
      s += char(cells[std::size_t(y * host::VideoColumns() + x)] & 0xFF);
    return s;
  }
  static std::string Text(int x, int y, int length) { return Row(y).substr(std::size_t(x), std::size_t(length)); }
  static uint8_t Attr(int x, int y) {
    auto cells = host::VideoMemory(host::TextSegment);
    return uint8_t(cells[std::size_t(y * host::VideoColumns() + x)] >> 8);
  }
  static uint8_t Ch(int x, int y) { return uint8_t(Row(y)[std::size_t(x)]); }
};

}  // namespace scripted
