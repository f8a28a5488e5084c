/*
 * Drives the emulated PC video through BIOS calls, ports and video memory and checks that these
 * views agree, then covers the text dump, the write generation and the headless activity count.
 * The functions under test work on one shared video state, so each test first sets a mode or
 * starts the headless screen to begin from a known size.
 */
#include "host/Video.h"

#include <gtest/gtest.h>

#include "host/Machine.h"
#include "host/ScreenDump.h"
#include "host/Terminal.h"

namespace {

host::Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  host::Regs r;
  r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
  host::Int10(r);
  return r;
}

TEST(Video, ModeBiosDataAreaAndGraphicsController) {
  // The width is capped in the third case: 200 columns come back as 132, while the 60 rows are
  // kept, so the memory holds 132 x 60 cells.
  struct Case {
    int columns, rows, expectColumns;
  } cases[] = {{80, 25, 80}, {132, 50, 132}, {200, 60, 132}, {40, 25, 40}};
  for (const Case& c : cases) {
    host::SetVideoMode(c.columns, c.rows);
    host::Regs r = Call(0x0F00);
    EXPECT_EQ(r.al(), 0x03);
    EXPECT_EQ(r.ah(), c.expectColumns);
    EXPECT_EQ(r.bh(), 0);
    EXPECT_EQ(host::BdaWord(host::bda::Columns), c.expectColumns);
    EXPECT_EQ(host::BdaByte(host::bda::RowsMinusOne), c.rows - 1);
    EXPECT_EQ(host::VideoMemory(0xB800).size(), size_t(c.expectColumns * c.rows));
    EXPECT_TRUE(host::VideoMemory(0xB000).empty());
    EXPECT_TRUE(host::VideoMemory(0xA000).empty());
    // Port 3CEh selects the register that 3CFh then reads or writes, so the index has to go out
    // first.
    host::OutPort(0x3CE, 6);
    EXPECT_EQ(host::InPort(0x3CF), 0x0E);
    host::OutPort(0x3CF, 0x02);  // the memory map stays at B800h
    EXPECT_EQ(host::InPort(0x3CF), 0x0E);
  }
}

TEST(Video, BlinkAndCursorCalls) {
  host::SetVideoMode(80, 25);
  EXPECT_TRUE(host::BlinkEnabled());
  Call(0x1003, 0);
  EXPECT_FALSE(host::BlinkEnabled());

  host::Regs r = Call(0x0300);
  EXPECT_EQ(r.cx, 0x0607);
  EXPECT_EQ(r.dx, 0);
  EXPECT_TRUE(host::VideoCursorVisible());

  Call(0x0100, 0, 0x0007);
  // DX holds the row in its high byte and the column in its low byte: here row 10, column 5.
  Call(0x0200, 0, 0, 0x0A05);
  r = Call(0x0300);
  EXPECT_EQ(r.cx, 0x0007);
  EXPECT_EQ(r.dx, 0x0A05);
  EXPECT_EQ(host::BdaWord(host::bda::CursorShape), 0x0007);
  EXPECT_EQ(host::BdaWord(host::bda::CursorPos), 0x0A05);
  EXPECT_TRUE(host::VideoCursorVisible());

  struct Case {
    uint16_t pos, shape;
    bool visible;
  } cases[] = {
      {0x1800, 0x0607, true},   // last row
      {0x1900, 0x0607, false},  // below the screen
      {0x0050, 0x0607, false},  // right of the screen
      {0x0000, 0x2607, false},  // the BIOS "no cursor" shape
  };
  for (const Case& c : cases) {
    // Both shape and position are set for each case, so that none inherits a hidden cursor from
    // the one before. Row 19h is 25 and column 50h is 80, each one past the edge of the 80 x 25
    // screen.
    Call(0x0100, 0, c.shape);
    Call(0x0200, 0, 0, c.pos);
    EXPECT_EQ(host::VideoCursorVisible(), c.visible) << std::hex << c.pos << " " << c.shape;
  }
}

TEST(ScreenDump, RowsAsUtf8WithAttributeRuns) {
  host::SetVideoMode(80, 25);
  auto cells = host::VideoMemory(0xB800);
  const uint8_t text[] = {'A', 0x00, 0x01, 0x7F, 0x80, 0xC9, 0xCD, 0xBB, 0xFF, ' '};
  for (size_t i = 0; i < sizeof text; ++i) cells[i] = uint16_t((i < 3 ? 0x1F00 : 0x4E00) | text[i]);
  EXPECT_EQ(host::DumpRow(0), "A ☺⌂А╔═╗\u00A0");
  // The trimmed row has 9 characters, as the final space and the 70 untouched cells are dropped;
  // the full row adds those 71 blanks at one byte each.
  EXPECT_EQ(host::DumpRow(0, true).size(), host::DumpRow(0).size() + 71);
  EXPECT_EQ(host::DumpRowAttributes(0), "1F*3 4E*7 07*70");
  EXPECT_EQ(host::DumpRow(25), "");
  EXPECT_EQ(host::ScreenCell(0, 0), 0x1F41);
  EXPECT_EQ(host::ScreenCell(80, 0), 0);

  std::string dump = host::DumpScreen(host::DumpAttributes);
  EXPECT_EQ(dump.substr(0, dump.find('\n', dump.find('\n') + 1) + 1),
            "A ☺⌂А╔═╗\u00A0\n@ 1F*3 4E*7 07*70\n");
  // 25 rows, each with a text line and an attribute line.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 50);
  EXPECT_EQ(host::DumpScreen().substr(host::DumpScreen().find('\n')), std::string(25, '\n'));
}

// The write generation moves when the cells are handed out for writing or
// the mode is set, not when they are read.
TEST(Video, WriteGeneration) {
  host::SetVideoMode(80, 25);
  uint64_t g = host::VideoGeneration();
  EXPECT_EQ(host::VideoCells().size(), 80u * 25u);
  EXPECT_EQ(host::VideoGeneration(), g);
  host::VideoMemory(0xB800)[0] = 0x0741;
  EXPECT_NE(host::VideoGeneration(), g);
  g = host::VideoGeneration();
  // A segment without memory hands out no cells to write, so the generation stays.
  EXPECT_TRUE(host::VideoMemory(0xB000).empty());
  EXPECT_EQ(host::VideoGeneration(), g);
  host::SetVideoMode(80, 25);
  EXPECT_NE(host::VideoGeneration(), g);
}

TEST(HeadlessScreen, VideoWritesCountAsActivityOncePerChange) {
  host::StartHeadless(132, 50);
  EXPECT_EQ(host::VideoColumns(), 132);
  EXPECT_EQ(host::VideoRows(), 50);
  EXPECT_EQ(host::TerminalInputFd(), -1);
  // Takes up any change left by the start, so that the count read next is a steady baseline.
  host::ServiceWindow();
  uint64_t before = host::ActivityCount();
  host::ServiceWindow();
  EXPECT_EQ(host::ActivityCount(), before);
  host::VideoMemory(0xB800)[100] = 0x1F41;
  host::ServiceWindow();
  EXPECT_EQ(host::ActivityCount(), before + 1);
  host::ServiceWindow();
  EXPECT_EQ(host::ActivityCount(), before + 1);
  host::FlushScreen(true);  // headless: nothing to do, nothing breaks
}

}  // namespace
