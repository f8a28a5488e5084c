/*
 * Runs the screen, cursor and message-line functions on fixed inputs and reads the outcome back
 * from the host's video memory and cursor state. StartScreen must come first in a test that looks
 * at the screen, because InitVideo takes its size from the mode set just before and the readers At
 * and RowText use ScreenWidth as their row stride. The message line's state is global and outlives
 * a test, so tests set the fields they depend on. Expected cells hold the attribute in the high
 * byte and the character in the low one.
 */
#include "core/Screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/MessageLine.h"
#include "host/Video.h"

namespace {

void StartScreen(int columns, int rows) {
  host::SetVideoMode(columns, rows);
  InitVideo();
}

Cell At(int x, int y) { return host::VideoMemory(0xB800)[size_t(y) * ScreenWidth + size_t(x)]; }

// A negative end means the right edge. Attributes are dropped, so colours need a separate check
// through At.
std::string RowText(int y, int from = 0, int to = -1) {
  if (to < 0) to = ScreenWidth;
  std::string s;
  for (int x = from; x < to; ++x) s += char(At(x, y) & 0xFF);
  return s;
}

TEST(InitVideo, TakesTheModeFromTheAdapter) {
  struct Case {
    int columns, rows;
  } cases[] = {{80, 25}, {132, 50}, {40, 25}, {200, 60}};
  for (const Case& c : cases) {
    StartScreen(c.columns, c.rows);
    // The width is capped at 132 columns, so the 200x60 mode gives 132, while the height is taken
    // as it is.
    EXPECT_EQ(ScreenWidth, std::min(c.columns, 132)) << c.columns;
    EXPECT_EQ(ScreenHeight, c.rows);
    EXPECT_EQ(ScreenSegment, 0xB800);
    EXPECT_FALSE(host::BlinkEnabled());
    EXPECT_EQ(SavedCursorShape, 0x0607);
    EXPECT_EQ(CursorShape, 0x0607);
    EXPECT_EQ(CursorPos, 0);
    EXPECT_FALSE(CursorShown);
  }
}

TEST(Cursor, ShowHideMoveDriveTheBiosCursor) {
  StartScreen(80, 25);
  MoveCursor(5, 3);
  // The row is in the high byte and the column in the low one: column 5, row 3 gives 0x0305.
  EXPECT_EQ(CursorPos, 0x0305);
  EXPECT_EQ(host::VideoCursorPos(), 0);  // not shown: the BIOS cursor stays
  ShowCursor();
  EXPECT_EQ(host::VideoCursorPos(), 0x0305);
  EXPECT_TRUE(host::VideoCursorVisible());
  MoveCursor(7, 4);
  EXPECT_EQ(host::VideoCursorPos(), 0x0407);
  HideCursor();
  EXPECT_EQ(host::VideoCursorPos(), 25 << 8);  // below the last row
  EXPECT_FALSE(host::VideoCursorVisible());
  // Hiding moves only the BIOS cursor; the program's own position survives for the next show.
  EXPECT_EQ(CursorPos, 0x0407);
  // Changes the shape behind the program's back, so the restore has to bring back the 0x0607 saved
  // at start.
  SetBiosCursorShape(0x0007);
  RestoreCursorShape();
  EXPECT_EQ(host::VideoCursorShape(), 0x0607);
}

// The result is the index where the line ends, and width receives its columns. "Open file"
// overflows 6 columns and falls back to the blank at index 4; "Openfile" has no blank and is cut
// at 6. Hot markers count in the index but not in the width: "&Cancel" gives 7 and 6. The text
// that starts with byte 3 reports the full maximum, 40.
TEST(MeasureLine, BreaksAtBlanksReturnsAndTheWidth) {
  struct Case {
    const char* text;
    bool hot;
    uint16_t maxWidth, index, width;
  } cases[] = {
      {"Open file", false, 6, 4, 4},
      {"Openfile", false, 6, 6, 6},
      {"Op\ren file", false, 10, 2, 2},
      {"&Cancel", true, 40, 7, 6},
      {"\3Error", false, 40, 6, 40},
      {"", false, 10, 0, 0},
      {"abcdef", false, 6, 6, 6},      // exactly the width: not broken
      {"abcdef\rx", false, 6, 6, 6},   // exactly the width before a return
      {" abcdefgh", false, 4, 4, 4},   // a blank at index 0 does not count
      {"ab cd", false, 2, 2, 2},       // the overflowing blank itself ends the line
      {"A&&B", true, 3, 4, 3},
      {"A&&B", true, 1, 1, 1},
      {"A&&B", false, 10, 4, 4},
  };
  for (const Case& c : cases) {
    // 99 matches no expected width, so a call that leaves width unset fails.
    uint16_t width = 99;
    EXPECT_EQ(MeasureLine(c.text, 0, c.hot, c.maxWidth, width), c.index) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
  }
  uint16_t width = 0;
  // The second argument is a length limit, not a start: 4 measures just "Open". The 0 used above
  // measures up to the terminator.
  EXPECT_EQ(MeasureLine("Open file", 4, false, 40, width), 4);
  EXPECT_EQ(width, 4);
}

TEST(ScreenWriteHotText, HotLetterAndDoubleAmpersand) {
  StartScreen(80, 25);
  Rect screen(0, 0, 80, 25);
  ScreenWriteHotText(2, 1, screen, "&Yes", 0, 0x004E0017);
  EXPECT_EQ(At(2, 1), 0x4E00 | 'Y');
  EXPECT_EQ(At(3, 1), 0x1700 | 'e');
  EXPECT_EQ(At(4, 1), 0x1700 | 's');
  // "&Yes" fills three columns, so the fourth still holds the start-up blank.
  EXPECT_EQ(At(5, 1), 0x0720);
  ScreenWriteHotText(0, 2, screen, "a&&b&", 0, 0x004E0017);
  EXPECT_EQ(RowText(2, 0, 4), "a&b ");
  EXPECT_EQ(At(1, 2), 0x1700 | '&');
}

TEST(MessageLine, CutsToTheScreenAndKeepsTheIndicatorColumns) {
  StartScreen(80, 25);
  Rect bottom(0, 24, 80, 25);
  ScreenClearRect(bottom, 0x3F);
  // Stands in for the memory indicator in the last ten columns, which the message must leave
  // alone.
  ScreenWriteText(70, 24, bottom, "1234567890", 0, 0x3F);
  std::string longText(200, 'x');
  // Cycling letters make a text shifted by a column visible, which a run of equal characters would
  // hide.
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = char('A' + i % 26);
  MessageShown = false;
  ShowMessageLine(longText.c_str());
  EXPECT_TRUE(MessageShown);
  EXPECT_EQ(RowText(24, 0, 70), longText.substr(0, 70));
  EXPECT_EQ(RowText(24, 70), "1234567890");
  EXPECT_EQ(At(0, 24), 0x3000 | 'A');  // background kept, black foreground
  EXPECT_EQ(At(75, 24), 0x3F00 | '6');
  // The stored text is cut as well: 80 columns less the ten of the indicator leave 70.
  EXPECT_EQ(std::strlen(MessageLine.text), 70u);

  // Null counts as an empty message: it blanks the 70 columns and clears the stored text.
  ShowMessageLine(nullptr);
  EXPECT_EQ(RowText(24, 0, 70), std::string(70, ' '));
  EXPECT_EQ(At(69, 24), 0x3020);
  EXPECT_EQ(RowText(24, 70), "1234567890");
  EXPECT_STREQ(MessageLine.text, "");
}

TEST(MessageLine, ShortTextIsPaddedAndStoredUnpadded) {
  StartScreen(132, 50);
  ShowMessageLine("Not found");
  // 132 - 10 = 122 columns: 9 of text and 113 blanks.
  EXPECT_EQ(RowText(49, 0, 122), "Not found" + std::string(113, ' '));
  EXPECT_STREQ(MessageLine.text, "Not found");
  // Source and destination are the same buffer here, so storing the text must not clear it before
  // reading it.
  ShowMessageLine(MessageLine.text);  // its own stored text
  EXPECT_STREQ(MessageLine.text, "Not found");
}

TEST(MessageLine, FormattedTextIsCutTo131Characters) {
  StartScreen(132, 50);
  // Arguments are pushed in the order of the format. %11ld pads 1234 on the left to eleven
  // columns.
  ShowMessageLineF(" Object sector: %11ld %ld%%", FormatArgs().Push32(1234).Push32(56));
  EXPECT_STREQ(MessageLine.text, " Object sector:        1234 56%");
  std::string wide(200, 'w');
  ShowMessageLineF("%S", FormatArgs().PushText(wide.c_str()));
  EXPECT_EQ(std::strlen(MessageLine.text), 122u);  // 131 formatted, then cut to the screen
  EXPECT_EQ(RowText(49, 0, 122), std::string(122, 'w'));
}

}  // namespace

namespace {

// The column advances for every character, written or not: nothing wraps
// into the next row and later characters stay off the screen.
TEST(MessageLine, WriteMessageCharsStopsAtTheRightEdge) {
  StartScreen(80, 25);
  ScreenClearRect(Rect(0, 0, 80, 25), 0x1E);
  // Columns 77 to 79 take "abc"; the other three characters only advance the column, to 77 + 6 =
  // 83.
  MessageLine.row = 3;
  MessageLine.column = 77;
  WriteMessageChars("abcdef");
  EXPECT_EQ(RowText(3, 76), " abc");
  EXPECT_EQ(At(77, 3), 0x1000 | 'a');
  EXPECT_EQ(RowText(4, 0, 3), "   ");
  EXPECT_EQ(MessageLine.column, 83);
  // Starts past the edge at 83, so nothing is written and the column still moves on to 85.
  WriteMessageChars("gh");
  EXPECT_EQ(MessageLine.column, 85);
  EXPECT_EQ(RowText(3, 76), " abc");
}

}  // namespace
