// The mouse state machine on a virtual clock: driver reports in, mouse
// events out.
#include "tests/core/EventRig.h"

namespace {

// Every test starts with the pointer resting at 10,5, no button down and no mouse event left over,
// so the expected texts hold only what the test itself causes.
class MouseTest : public EventRig {
 protected:
  void SetUp() override {
    Start(true);
    Report(10, 5, 0);
    EXPECT_EQ(Drain(EvMouse), "move 10,5 b0");
  }
  static void Report(int x, int y, uint8_t buttons) { host::QueueMouseReport(int16_t(x), int16_t(y), buttons); }
  // Moving the clock alone isn't enough: the window is serviced after it.
  static void Ticks(uint32_t n) {
    host::AdvanceVirtualClock(n);
    host::ServiceWindow();
  }
};

TEST_F(MouseTest, ClickAndDoubleClick) {
  Report(10, 5, 1);
  Report(10, 5, 0);
  EXPECT_EQ(Drain(EvMouse), "down 10,5 b1, up 10,5 b1");
  // Seven ticks is the longest pause that still pairs two presses; the test for eight is below.
  Ticks(7);
  Report(10, 5, 1);
  Report(10, 5, 0);
  EXPECT_EQ(Drain(EvMouse), "down 10,5 b1 double, up 10,5 b1");
  // A third press does not pair with the second.
  Report(10, 5, 1);
  Report(10, 5, 0);
  EXPECT_EQ(Drain(EvMouse), "down 10,5 b1, up 10,5 b1");
}

// With no earlier press to pair with, a press right after the start must not count as the second
// of a double click.
TEST_F(MouseTest, FirstPressAfterStartIsASingleClick) {
  Stop();
  Start(true);
  Report(0, 0, 1);
  Report(0, 0, 0);
  EXPECT_EQ(Drain(EvMouse), "down 0,0 b1, up 0,0 b1");
}

TEST_F(MouseTest, NoDoubleClickAfterEightTicksOrAMove) {
  Report(10, 5, 1);
  Report(10, 5, 0);
  Drain(EvMouse);
  Ticks(8);
  Report(10, 5, 1);
  Report(10, 5, 0);
  EXPECT_EQ(Drain(EvMouse), "down 10,5 b1, up 10,5 b1");
  Ticks(8);
  Report(10, 5, 1);
  Report(10, 5, 0);
  // Leaving the cell and coming back breaks the pair, although no tick passes and the second press
  // is in the same cell.
  Report(11, 5, 0);
  Report(10, 5, 0);
  Report(10, 5, 1);
  EXPECT_EQ(Drain(EvMouse), "down 10,5 b1, up 10,5 b1, move 11,5 b0, move 10,5 b0, down 10,5 b1");
}

TEST_F(MouseTest, AutoRepeatFromTheEighthTickThenEveryTick) {
  Report(10, 5, 1);
  EXPECT_EQ(Drain(EvMouse), "down 10,5 b1");
  std::string autos;
  for (int tick = 1; tick <= 10; ++tick) {
    // One tick for each poll, so the text shows at which tick each auto event came.
    Ticks(1);
    Event e;
    if (PollEvent(e, EvMouse)) autos += std::to_string(tick) + ":" + Describe(e) + " ";
  }
  EXPECT_EQ(autos, "8:auto 10,5 b0 9:auto 10,5 b0 10:auto 10,5 b0 ");
  // Moving with the button held gives moves; autos resume when it rests.
  Report(12, 5, 1);
  EXPECT_EQ(Drain(EvMouse), "move 12,5 b0");
  Ticks(1);
  EXPECT_EQ(Drain(EvMouse), "auto 12,5 b0");
}

TEST_F(MouseTest, PressAndMoveInOneReadingPressAtTheOldCell) {
  Report(3, 4, 2);
  EXPECT_EQ(Drain(EvMouse), "down 10,5 b2, move 3,4 b0");
}

TEST_F(MouseTest, TickCountersDoNotWrapIntoADoubleClick) {
  Report(10, 5, 1);
  Report(10, 5, 0);
  Drain(EvMouse);
  Ticks(65536 - 3);  // burst-capped, but several bursts of counting
  // The clock moves 135533 ticks in all, more than twice 65536, so a 16-bit count that wrapped
  // could fall under the double-click limit again.
  for (int i = 0; i < 70; ++i) Ticks(1000);
  Report(10, 5, 1);
  EXPECT_EQ(Drain(EvMouse), "down 10,5 b1");
}

TEST_F(MouseTest, CountedHidesNest) {
  EXPECT_TRUE(host::MousePointerVisible());
  HideMouseCounted();
  HideMouseCounted();
  EXPECT_FALSE(host::MousePointerVisible());
  ShowMouseCounted();
  EXPECT_FALSE(host::MousePointerVisible());
  ShowMouseCounted();
  EXPECT_TRUE(host::MousePointerVisible());
  // If this extra call took the count to -1, the one hide after it would leave the pointer
  // visible.
  ShowMouseCounted();  // never below zero
  HideMouseCounted();
  EXPECT_FALSE(host::MousePointerVisible());
  ShowMouseCounted();
  // Ending events hides the pointer too; they are started again before the fixture's teardown.
  DoneEvents();
  EXPECT_FALSE(host::MousePointerVisible());
  InitEvents();
}

TEST_F(MouseTest, DriverTakesOneReportPerReading) {
  Report(10, 5, 1);
  Report(10, 5, 0);
  // The first report is read and the release stays queued. The driver gives pixels, 8 to a cell,
  // so cell 10,5 reads as 80,40.
  int16_t x, y;
  uint8_t b;
  MouseDriverGetState(x, y, b);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(host::PendingMouseReports(), 1u);
}

}  // namespace
