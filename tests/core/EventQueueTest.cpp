// The put queue, the timer event, the masks of PollEvent and WaitEvent, and
// the start and end of the input layer.
#include "host/Idle.h"
#include "host/TerminalInput.h"
#include "tests/core/EventRig.h"

namespace {

class EventQueueTest : public EventRig {};

std::string Commands(uint16_t mask = EvCommand) {
  std::string out;
  Event e;
  while (PollEvent(e, mask)) out += std::to_string(e.command) + " ";
  return out;
}

TEST_F(EventQueueTest, FullPutQueueDropsTheOldest) {
  for (uint16_t c = 1; c <= 11; ++c) PostCommand(uint32_t(EvCommand) << 16 | c, c * 100);
  EXPECT_EQ(Commands(), "2 3 4 5 6 7 8 9 10 11 ");
  Event none;
  EXPECT_FALSE(QueueEvent(none));
}

TEST_F(EventQueueTest, PostedEventsKeepTheirFields) {
  int payload = 0;
  PostCommand(uint32_t(EvBroadcast) << 16 | 77, reinterpret_cast<intptr_t>(&payload));
  Event e;
  ASSERT_TRUE(PollEvent(e, EvAll));
  EXPECT_EQ(e.what, EvBroadcast);
  EXPECT_EQ(e.command, 77);
  EXPECT_EQ(reinterpret_cast<int*>(e.info), &payload);
  EXPECT_EQ(e.view, nullptr);
}

TEST_F(EventQueueTest, CommandMaskReadsNoDevice) {
  Stop();
  Start(true);
  host::QueueMouseReport(5, 5, 1);
  host::SendBytes(std::vector<uint8_t>{0x1E, 0x9E});
  PostCommand(uint32_t(EvCommand) << 16 | 9, 0);
  EXPECT_EQ(Commands(), "9 ");
  EXPECT_EQ(host::PendingMouseReports(), 1u);
  EXPECT_EQ(KeyQueue.count, 2);
  // A key mask takes a key-up as well.
  Event e;
  ASSERT_TRUE(PollEvent(e, EvKeyDown));
  ASSERT_TRUE(PollEvent(e, EvKeyDown));
  EXPECT_EQ(e.what, EvKeyUp);
}

TEST_F(EventQueueTest, WaitingDiscardsEventsOutsideTheMaskAndRunsIdle) {
  static int idleCalls;
  idleCalls = 0;
  IdleProc = [] {
    if (++idleCalls == 3) PostCommand(uint32_t(EvCommand) << 16 | 42, 0);
  };
  host::SendBytes(std::vector<uint8_t>{0x1E, 0x9E});
  Event e;
  ASSERT_TRUE(WaitEvent(e, EvKeyDown | EvCommand, true));
  EXPECT_EQ(e.what, EvKeyDown);
  ASSERT_TRUE(WaitEvent(e, EvKeyDown | EvCommand, true));
  EXPECT_EQ(e.command, 42);
  EXPECT_EQ(idleCalls, 3);
  EXPECT_EQ(KeyQueue.count, 0);  // the key-up was discarded

  // Idle work runs after each discarded event, not only once they are gone.
  idleCalls = 0;
  IdleProc = [] {
    if (++idleCalls == 1) PostCommand(uint32_t(EvCommand) << 16 | 43, 0);
  };
  host::SendBytes(std::vector<uint8_t>{0x1E, 0x9E, 0x30, 0xB0});
  ASSERT_TRUE(WaitEvent(e, EvKeyUp | EvCommand, true));  // the key-down is discarded
  EXPECT_EQ(e.command, 43);
  EXPECT_EQ(KeyQueue.count, 3);
}

TEST_F(EventQueueTest, WaitSleepsOnlyAfterATurnThatDidNothing) {
  // Five idle calls do work (a scan step reading the disk), then none does:
  // the machine may block only from then on.
  static int busyLeft, idleCalls, waits, waitsWhileBusy;
  busyLeft = 5, idleCalls = 0, waits = 0, waitsWhileBusy = 0;
  IdleProc = [] {
    ++idleCalls;
    if (busyLeft > 0) --busyLeft, host::NoteActivity();
  };
  host::SetIdleWait([] {
    if (busyLeft > 0) ++waitsWhileBusy;
    if (++waits == 3) PostCommand(uint32_t(EvCommand) << 16 | 7, 0);
  });
  Event e;
  ASSERT_TRUE(WaitEvent(e, EvAll, true));
  host::SetIdleWait(nullptr);
  EXPECT_EQ(e.command, 7);
  EXPECT_EQ(waitsWhileBusy, 0);
  EXPECT_EQ(idleCalls, 8);
}

// A turn that did nothing lets the machine sleep as long as nothing is due:
// until input alone, or the tick that an armed timer or a held button's
// auto-repeat needs. Idle work that did nothing is no reason to wake: the
// program's idle procedure is set for as long as a disk is open.
TEST_F(EventQueueTest, TheIdleWaitLastsUntilSomethingIsDue) {
  Stop();
  Start(true);
  static uint32_t seen;
  host::SetIdleWait([] {
    seen = host::IdleWaitTicks();
    PostCommand(uint32_t(EvCommand) << 16 | 1, 0);
  });
  auto wait = [] {
    seen = 0;
    Event e;
    while (WaitEvent(e, EvAll, true) && e.what != EvCommand) {
    }
    return seen;
  };
  EXPECT_EQ(wait(), host::MaxIdleTicks);
  Event timer;
  timer.what = EvCommand;
  timer.command = 2;
  SetTimerEvent(timer, 5);
  EXPECT_EQ(wait(), 5u);
  SetTimerEvent(Event{}, 0);
  host::QueueMouseReport(3, 3, 1);
  EXPECT_EQ(wait(), 1u);  // the held button repeats from its eighth tick on
  host::QueueMouseReport(3, 3, 0);
  EXPECT_EQ(wait(), host::MaxIdleTicks);
  IdleProc = [] {};
  EXPECT_EQ(wait(), host::MaxIdleTicks);
  IdleProc = nullptr;
  host::SetIdleWait(nullptr);
}

TEST_F(EventQueueTest, TimerEventFiresWhateverTheMaskAndKeepsItsDeadline) {
  Event timer;
  timer.what = EvCommand;
  timer.command = 49;
  timer.info = 5;
  SetTimerEvent(timer, 8);
  host::AdvanceVirtualClock(5);
  Event e;
  EXPECT_FALSE(PollEvent(e, EvMouseDown));
  SetTimerEvent(timer, 8);  // same event: the deadline stays at 8
  host::AdvanceVirtualClock(2);
  EXPECT_FALSE(PollEvent(e, EvMouseDown));
  host::AdvanceVirtualClock(1);
  ASSERT_TRUE(PollEvent(e, EvMouseDown));
  EXPECT_EQ(e.command, 49);
  EXPECT_FALSE(PollEvent(e, EvAll));  // delivered once

  // Another event replaces the armed one with its own deadline.
  SetTimerEvent(timer, 8);
  Event other = timer;
  other.info = 6;
  host::AdvanceVirtualClock(4);
  SetTimerEvent(other, 8);
  host::AdvanceVirtualClock(4);
  EXPECT_FALSE(PollEvent(e, EvAll));
  host::AdvanceVirtualClock(4);
  ASSERT_TRUE(PollEvent(e, EvAll));
  EXPECT_EQ(e.info, 6);
}

TEST_F(EventQueueTest, TimerDeadlineAcrossTheCountersWrap) {
  Stop();
  Start();
  host::SetBdaDword(host::bda::TickCount, 0xFFFFFFFC);
  Event timer;
  timer.what = EvCommand;
  timer.command = 1;
  SetTimerEvent(timer, 8);
  host::AdvanceVirtualClock(7);
  Event e;
  EXPECT_FALSE(PollEvent(e, EvAll));
  host::AdvanceVirtualClock(1);
  EXPECT_TRUE(PollEvent(e, EvAll));
}

TEST_F(EventQueueTest, LockStatesSurviveStartAndEnd) {
  Stop();
  host::BdaByte(host::bda::KeyboardFlags) = SsCapsLock;
  ResetKeyboardDriver();
  InitEvents();
  host::SendBytes(std::vector<uint8_t>{0x1E, 0x9E, 0x45, 0xC5});
  EXPECT_EQ(Drain(), "D 1E00 41, U 1E00 41, D 4500 00, U 4500 00");
  DoneEvents();
  EXPECT_EQ(host::BdaByte(host::bda::KeyboardFlags), SsCapsLock | SsNumLock);
  EXPECT_EQ(host::GetVector(0x09), nullptr);
  EXPECT_EQ(host::GetVector(0x1C), nullptr);
  InitEvents();
}

TEST_F(EventQueueTest, ShutDownLeavesNoModifierOfTheLastKeyDown) {
  Stop();
  host::BdaByte(host::bda::KeyboardFlags) = SsNumLock;
  ResetKeyboardDriver();
  InitEvents();
  host::PressKey(0x2D, false, host::ModAlt);  // Alt+X, as the main loop ends on it
  host::PressKey(0x1E, false);
  Event e;
  ASSERT_TRUE(PollEvent(e, EvKeyboard));
  ASSERT_TRUE(PollEvent(e, EvKeyboard));
  ASSERT_EQ(e.keyCode, KbAltX);
  DoneEvents();
  EXPECT_EQ(host::BdaByte(host::bda::KeyboardFlags), SsNumLock);
  // The next key was never begun: it waits for whoever takes keys next.
  EXPECT_EQ(host::PendingKeyInput(), 1u);
  host::ResetKeyboard();
  InitEvents();
}

TEST(EventExit, CtrlAltDelEndsWithStatus200ThroughTheExitChain) {
  // At the next event poll, or in a loop that watches only Ctrl+Break; from
  // raw bytes (the keys stay down) or from the terminal's Ctrl+Alt+Delete
  // (a whole key: its breaks come before the flags are left to the BIOS).
  struct Case {
    bool pollBreakOnly;
    bool fromTerminal;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const Case& c : cases) {
    static uint8_t flagsLeft;
    flagsLeft = c.fromTerminal ? 0 : (SsCtrl | SsAlt);
    bool pollBreakOnly = c.pollBreakOnly, fromTerminal = c.fromTerminal;
    auto run = [pollBreakOnly, fromTerminal] {
      host::InstallClock();
      host::UseVirtualClock(true);
      host::InstallKeyboard();
      host::ResetKeyboard();
      host::SetKeyboardAcks(false);
      host::SetMousePresent(false);
      host::BdaByte(host::bda::KeyboardFlags) = 0;
      host::SetVector(0x09, nullptr);
      ResetKeyboardDriver();
      // Runs after DoneEvents: the chain runs last-added first.
      host::AddExitProc([] {
        if (host::GetVector(0x09) == nullptr && host::BdaByte(host::bda::KeyboardFlags) == flagsLeft)
          std::fputs("vectors restored\n", stderr);
      });
      InitEvents();
      if (fromTerminal) {
        std::vector<host::InputAction> actions;
        host::TerminalDecoder decoder;
        decoder.Feed("\x1b[3;7~", actions);
        host::ApplyInput(actions);
      } else {
        host::SendBytes(std::vector<uint8_t>{0x1D, 0x38, 0xE0, 0x53});
      }
      Event e;
      for (int i = 0; i < 10; ++i) pollBreakOnly ? void(BreakPressed()) : void(PollEvent(e, EvAll));
      std::fputs("still running\n", stderr);
      std::exit(1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(200), "vectors restored") << pollBreakOnly << fromTerminal;
  }
}

}  // namespace
