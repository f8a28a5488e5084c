// The emulated timer, mouse driver and BIOS keyboard service.
#include <gtest/gtest.h>

#include "host/Clock.h"
#include "host/Idle.h"
#include "host/Keyboard.h"
#include "host/Machine.h"
#include "host/Mouse.h"

namespace {

// CountTick leaves its results in these two variables for the test to read, so tickCalls must be
// zeroed before the clock is advanced.
int tickCalls = 0;
uint32_t countSeen = 0;
// Reads the tick count from inside the handler, which proves the order: the count has to be raised
// before the vector is called for countSeen to end at 103.
void CountTick() {
  ++tickCalls;
  countSeen = host::BdaDword(host::bda::TickCount);
}

TEST(Clock, EachTickCountsThenCallsVector1C) {
  host::InstallClock();
  host::UseVirtualClock(true);
  host::SetBdaDword(host::bda::TickCount, 100);
  host::SetVector(0x1C, CountTick);
  tickCalls = 0;
  host::AdvanceVirtualClock(3);
  EXPECT_EQ(host::BdaDword(host::bda::TickCount), 100u);  // only in a service window
  host::ServiceWindow();
  EXPECT_EQ(tickCalls, 3);
  EXPECT_EQ(countSeen, 103u);
  EXPECT_EQ(host::MillisecondsToNextTick(), -1);
  // A long stop is not replayed tick by tick.
  host::AdvanceVirtualClock(5000);
  // 5000 ticks are due, but one window delivers at most MaxTickBurst of them, and the BIOS count
  // rises by no more than the handler calls do.
  host::ServiceWindow();
  EXPECT_EQ(tickCalls, 3 + int(host::MaxTickBurst));
  EXPECT_EQ(host::BdaDword(host::bda::TickCount), 103u + host::MaxTickBurst);
  // The vector outlives this test, so it is cleared to keep later ticks from calling CountTick.
  host::SetVector(0x1C, nullptr);
}

TEST(Clock, RealClockRunsAtTheBiosRate) {
  host::InstallClock();
  host::UseVirtualClock(false);
  int left = host::MillisecondsToNextTick();
  EXPECT_GE(left, 0);
  // A BIOS tick lasts about 54.9 ms, so 56 leaves room for rounding up.
  EXPECT_LE(left, 56);
  host::UseVirtualClock(true);
}

// An idle wait blocks until the tick it may last to, never beyond the
// clock's burst limit; with the virtual clock it takes the given time.
TEST(Clock, AnIdleWaitBlocksUntilItsTick) {
  host::InstallClock();
  host::UseVirtualClock(false);
  host::DeliverTicks();
  // Static, so that the lambdas can write them without a capture.
  static int oneTick, noDeadline, virtualMs;
  host::SetIdleWait([] {
    // The hook runs inside IdleWait; a tick count of 1 tells the first call from the one without a
    // deadline.
    int ms = host::IdleWaitMilliseconds(55);
    (host::IdleWaitTicks() == 1 ? oneTick : noDeadline) = ms;
  });
  host::IdleWait(1);
  host::IdleWait(host::NoTickDeadline);
  EXPECT_LE(oneTick, 56);
  // The current tick may be partly over, so the longest wait can fall up to one tick short of
  // MaxIdleTicks; the bound below adds 1 ms for rounding.
  EXPECT_GT(noDeadline, int((host::MaxIdleTicks - 1) * 1000 / host::TicksPerSecond));
  EXPECT_LE(noDeadline, int(host::MaxIdleTicks * 1000 / host::TicksPerSecond) + 1);
  // Ticks that fall due during the longest wait must fit in one burst, or idling would lose time.
  EXPECT_LT(host::MaxIdleTicks, host::MaxTickBurst);
  host::UseVirtualClock(true);
  host::SetIdleWait([] { virtualMs = host::IdleWaitMilliseconds(55); });
  host::IdleWait(host::NoTickDeadline);
  EXPECT_EQ(virtualMs, 55);
  host::SetIdleWait(nullptr);
}

// Calls the mouse interrupt with the function number in AX: 0 resets, 1 shows, 2 hides, 3 reads
// position and buttons, 4 moves.
host::Regs Mouse(uint16_t fn, uint16_t cx = 0, uint16_t dx = 0) {
  host::Regs r;
  r.ax = fn;
  r.cx = cx;
  r.dx = dx;
  host::Int33(r);
  return r;
}

TEST(MouseDriver, ResetShowHideStateAndPosition) {
  host::ResetMouseDriver();
  host::SetMousePresent(false);
  EXPECT_EQ(Mouse(0).ax, 0);
  host::SetMousePresent(true);
  host::Regs r = Mouse(0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  EXPECT_FALSE(host::MousePointerVisible());  // the counter starts at -1
  Mouse(1);
  EXPECT_TRUE(host::MousePointerVisible());
  Mouse(1);  // never above 0
  // One hide is enough only because the second show left the counter at 0; at 1 the pointer would
  // still be visible.
  Mouse(2);
  EXPECT_FALSE(host::MousePointerVisible());
  Mouse(1);
  // The clamp takes the screen size from the BIOS data area: 80 columns of 8 pixels put the last
  // column at 632.
  host::SetBdaWord(host::bda::Columns, 80);
  host::BdaByte(host::bda::RowsMinusOne) = 24;
  Mouse(4, 9999, 16);  // clamped to the screen
  r = Mouse(3);
  EXPECT_EQ(r.cx, 79 * 8);
  EXPECT_EQ(r.dx, 16);
  // Reports carry text cells, so column 3, row 4 reads back as 24, 32. Each read takes one report,
  // which keeps a quick press and release from merging; with the queue empty the last state stays.
  host::QueueMouseReport(3, 4, 1);
  host::QueueMouseReport(3, 4, 0);
  r = Mouse(3);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 24);
  EXPECT_EQ(r.dx, 32);
  EXPECT_EQ(Mouse(3).bx, 0);
  EXPECT_EQ(Mouse(3).bx, 0);
}

TEST(BiosKeyboard, CheckThenRead) {
  host::ResetKeyboard();
  host::Regs r;
  r.ax = 0x0100;
  host::Int16(r);
  EXPECT_TRUE(r.zero);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(host::PushBiosKey(uint16_t(0x1E61 + i)));
  EXPECT_FALSE(host::PushBiosKey(0x3000));  // the buffer holds 16
  r = host::Regs{};
  // AH=1 only looks at the next key, so the read with AH=0 below gets 0x1E61 again and the one
  // after it 0x1E62.
  r.ax = 0x0100;
  host::Int16(r);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x1E61);
  r = host::Regs{};
  host::Int16(r);
  EXPECT_EQ(r.ax, 0x1E61);
  r = host::Regs{};
  host::Int16(r);
  EXPECT_EQ(r.ax, 0x1E62);
  host::ResetKeyboard();
}

}  // namespace
