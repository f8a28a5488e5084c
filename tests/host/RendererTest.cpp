#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TerminalModel.h"
#include "host/CodePage866.h"
#include "host/Renderer.h"

namespace {

// What a terminal shows for a cell: its picture character and colours.
void ExpectShows(const testterm::Terminal& t, const host::Frame& f, const char* what) {
  for (int y = 0; y < f.rows; ++y)
    for (int x = 0; x < f.columns; ++x) {
      uint16_t cell = f.cells[y * f.columns + x];
      if (f.pointerShown && x == f.pointerX && y == f.pointerY) cell ^= 0x7700;
      testterm::Cell want{host::Cp866ToUnicode(uint8_t(cell)), (cell >> 8) & 15, cell >> 12};
      ASSERT_EQ(t.At(x, y), want) << what << " at " << x << "," << y;
    }
  ASSERT_EQ(t.cursorVisible, f.cursorVisible) << what;
  if (f.cursorVisible) {
    ASSERT_EQ(t.X(), f.cursorX) << what;
    ASSERT_EQ(t.Y(), f.cursorY) << what;
  }
  ASSERT_EQ(t.controls, 0) << what;
}

// Random frames, each a small change of the one before (runs, single
// cells, whole rows, the corners), rendered by one renderer into one model
// terminal: after every frame the terminal shows exactly the cell buffer.
TEST(Renderer, DiffsKeepTheTerminalEqualToTheCellBuffer) {
  struct Case {
    int columns, rows;
    bool trueColor;
  } cases[] = {{80, 25, false}, {132, 50, false}, {80, 25, true}};
  for (auto [columns, rows, trueColor] : cases) {
    std::mt19937 rng(uint32_t(columns * rows));
    std::vector<uint16_t> cells(size_t(columns * rows), 0x0720);
    host::Renderer renderer(trueColor);
    testterm::Terminal term(columns, rows);
    host::Frame f{columns, rows, cells.data()};
    for (int frame = 0; frame < 200; ++frame) {
      int changes = int(rng() % 6);
      for (int k = 0; k < changes; ++k) {
        size_t at = rng() % cells.size();
        size_t len = std::min<size_t>(cells.size() - at, rng() % 3 == 0 ? size_t(columns) : rng() % 8);
        if (rng() % 10 == 0) at = cells.size() - 1, len = 1;
        // Random cells, a run of blanks of one colour (to a row's end or
        // not, so erased or written), or every other cell (gaps between).
        const int kind = int(rng() % 4);
        const uint16_t blank = uint16_t((rng() & 0xFF00) | (rng() % 2 ? ' ' : 0));
        if (kind == 1) len = std::min<size_t>(cells.size() - at, rng() % 2 ? size_t(columns) : 20);
        for (size_t i = at; i < at + len; ++i) {
          if (kind == 1)
            cells[i] = blank;
          else if (kind != 2 || (i - at) % 2 == 0)
            cells[i] = kind == 3 ? uint16_t((cells[i] & 0xFF00) | ('a' + rng() % 26)) : uint16_t(rng());
        }
      }
      f.cursorVisible = rng() % 2;
      f.cursorX = int(rng() % uint32_t(columns));
      f.cursorY = int(rng() % uint32_t(rows));
      f.cursorShape = rng() % 2 ? 0x0607 : 0x0007;
      f.pointerShown = rng() % 3 == 0;
      f.pointerX = int(rng() % uint32_t(columns));
      f.pointerY = int(rng() % uint32_t(rows));
      std::string out;
      renderer.Render(f, out);
      term.Feed(out);
      ExpectShows(term, f, "frame");
      std::string again;
      renderer.Render(f, again);
      ASSERT_EQ(again, "") << "an unchanged frame writes nothing";
    }
    renderer.Invalidate();
    testterm::Terminal fresh(columns, rows);
    std::string out;
    renderer.Render(f, out);
    fresh.Feed(out);
    ExpectShows(fresh, f, "repaint");
  }
}

TEST(Renderer, ColoursCursorShapesAndPictures) {
  std::vector<uint16_t> cells(80 * 25, 0x0720);
  cells[0] = 0x1E41;  // yellow on blue
  cells[1] = 0xF001;  // black on white (bright background), the smiley
  cells[2] = 0x4C00;  // NUL shows as a blank
  host::Frame f{80, 25, cells.data()};
  f.cursorVisible = true;
  f.cursorShape = 0x0607;
  host::Renderer renderer;
  std::string out;
  renderer.Render(f, out);
  // The first colour in full, after it only what changes.
  EXPECT_NE(out.find("\x1b[0;93;44mA"), std::string::npos);
  EXPECT_NE(out.find("\x1b[30;107m☺"), std::string::npos);
  EXPECT_NE(out.find("\x1b[91;41m "), std::string::npos);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);  // underline
  f.cursorShape = 0x0007;
  out.clear();
  renderer.Render(f, out);
  EXPECT_EQ(out, "\x1b[1 q");  // block; nothing else changed

  host::Renderer trueColor(true);
  out.clear();
  trueColor.Render(f, out);
  EXPECT_NE(out.find("\x1b[0;38;2;255;255;85;48;2;0;0;170mA"), std::string::npos);
}

// What a change costs: no colour or cursor move the terminal is already
// in, unchanged cells between sent again when that is shorter than a move,
// the next row reached by CR LF, runs of blanks erased (to the row's end
// only where the terminal ends there too). Each case: the cells that
// change after a first frame of blanks in white on blue with "abcdefghij"
// at the start of row 1, and what the renderer sends for them.
TEST(Renderer, SendsNoMoreThanTheChangeNeeds) {
  struct Change {
    int x, y;
    std::string text;
    uint16_t attr;
  };
  struct Case {
    const char* what;
    std::vector<Change> changes;
    int viewColumns;  // the terminal's width (0: the frame's)
    std::string sent;
  } cases[] = {
      {"one cell, the colour it has", {{1, 1, "X", 0x1F}}, 0, "\x1b[2;2HX"},
      {"the foreground only", {{1, 1, "X", 0x1E}}, 0, "\x1b[2;2H\x1b[93mX"},
      {"the background only", {{1, 1, "X", 0x2F}}, 0, "\x1b[2;2H\x1b[42mX"},
      {"a gap of one cell", {{1, 1, "X", 0x1F}, {3, 1, "Y", 0x1F}}, 0, "\x1b[2;2HXcY"},
      {"a gap of three cells", {{1, 1, "X", 0x1F}, {5, 1, "Y", 0x1F}}, 0, "\x1b[2;2HXcdeY"},
      {"a gap of another colour", {{0, 1, "X", 0x1F}, {1, 1, "y", 0x2F}, {3, 1, "Z", 0x2F}}, 0,
       "\x1b[2HX\x1b[42my\x1b[CZ"},
      {"a long gap", {{1, 1, "X", 0x1F}, {9, 1, "Y", 0x1F}}, 0, "\x1b[2;2HX\x1b[7CY"},
      {"the next row", {{1, 1, "X", 0x1F}, {0, 2, "Y", 0x1F}}, 0, "\x1b[2;2HX\r\nY"},
      {"the next row, one in", {{1, 1, "X", 0x1F}, {1, 2, "Y", 0x1F}}, 0, "\x1b[2;2HX\r\n\x1b[CY"},
      {"the next row, further in", {{1, 1, "X", 0x1F}, {4, 2, "Y", 0x1F}}, 0, "\x1b[2;2HX\x1b[3;5HY"},
      {"blanks to the row's end", {{3, 1, std::string(77, ' '), 0x4F}}, 0, "\x1b[2;4H\x1b[41m\x1b[K"},
      {"blanks to the end of a wider terminal", {{3, 1, std::string(77, ' '), 0x4F}}, 100,
       "\x1b[2;4H\x1b[41m\x1b[77X"},
      {"a few blanks to the end of a wider terminal", {{77, 1, std::string(3, ' '), 0x4F}}, 100,
       "\x1b[2;78H\x1b[41m   "},
      {"blanks within the row", {{3, 1, std::string(20, ' '), 0x4F}}, 0, "\x1b[2;4H\x1b[41m\x1b[20X"},
      {"a few blanks", {{3, 1, std::string(3, ' '), 0x1F}}, 0, "\x1b[2;4H   "},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> cells(80 * 25, 0x1F20);
    for (int i = 0; i < 10; ++i) cells[size_t(80 + i)] = uint16_t(0x1F00 | ('a' + i));
    host::Frame f{80, 25, cells.data()};
    f.viewColumns = c.viewColumns;
    host::Renderer renderer;
    std::string out;
    renderer.Render(f, out);
    testterm::Terminal term(c.viewColumns ? c.viewColumns : 80, 25);
    term.Feed(out);
    for (const Change& change : c.changes)
      for (size_t k = 0; k < change.text.size(); ++k)
        cells[size_t(change.y * 80 + change.x) + k] = uint16_t(change.attr << 8 | uint8_t(change.text[k]));
    out.clear();
    renderer.Render(f, out);
    EXPECT_EQ(out, c.sent) << c.what;
    term.Feed(out);
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) {
        const uint16_t cell = cells[size_t(y * 80 + x)];
        ASSERT_EQ(term.At(x, y), (testterm::Cell{host::Cp866ToUnicode(uint8_t(cell)), (cell >> 8) & 15, cell >> 12}))
            << c.what << " at " << x << "," << y;
      }
    if (c.viewColumns > 80) {
      EXPECT_EQ(term.At(85, 1), testterm::Cell{}) << c.what << ": nothing beyond the frame";
    }
  }
}

// A terminal smaller than the mode gets only what it can show, nothing
// that would pile up in its last column or row; the rest follows once it
// has room again.
TEST(Renderer, ClipsToASmallerTerminalAndCatchesUpLater) {
  std::vector<uint16_t> cells(80 * 25);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = uint16_t(0x1E00 | ('A' + i % 26));
  host::Frame f{80, 25, cells.data()};
  f.viewColumns = 60, f.viewRows = 20;
  f.cursorVisible = true, f.cursorX = 70, f.cursorY = 5;  // outside the view: hidden
  host::Renderer renderer;
  std::string out;
  renderer.Render(f, out);
  testterm::Terminal small(60, 20);
  small.Feed(out);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(small.At(x, y).ch, char32_t('A' + (y * 80 + x) % 26));
  EXPECT_FALSE(small.cursorVisible);
  testterm::Terminal wide(80, 25);
  wide.Feed(out);
  EXPECT_EQ(wide.At(60, 0).ch, U' ');
  EXPECT_EQ(wide.At(0, 20).ch, U' ');

  f.viewColumns = f.viewRows = 0;
  out.clear();
  renderer.Render(f, out);
  wide.Feed(out);
  ExpectShows(wide, f, "grown again");
}

}  // namespace

namespace {

// A frame whose cells carry the generation of the last one drawn, with
// nothing else changed, is not looked at: a change the writers did not
// count stays unseen, and one they counted is drawn. Any other field that
// changes (the cursor, the pointer) is drawn with the same generation.
TEST(Renderer, OnlyANewWriteGenerationOrCursorIsCompared) {
  std::vector<uint16_t> cells(80 * 25, 0x0720);
  host::Renderer renderer;
  host::Frame f{80, 25, cells.data()};
  f.generation = 7;
  std::string out;
  renderer.Render(f, out);
  ASSERT_FALSE(out.empty());
  cells[0] = 0x1F41;
  out.clear();
  renderer.Render(f, out);
  EXPECT_TRUE(out.empty()) << "the cells were compared although their generation stayed";
  f.generation = 8;
  renderer.Render(f, out);
  EXPECT_NE(out.find('A'), std::string::npos);
  out.clear();
  f.cursorVisible = true;
  f.cursorX = 5;
  renderer.Render(f, out);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  out.clear();
  f.pointerShown = true;
  renderer.Render(f, out);
  EXPECT_FALSE(out.empty());
  // Without a generation every frame is compared.
  out.clear();
  f.generation = 0;
  cells[1] = 0x1F42;
  renderer.Render(f, out);
  EXPECT_NE(out.find('B'), std::string::npos);
}

}  // namespace
