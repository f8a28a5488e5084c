// Every writer against a plain reference model: a 2-D array of cells that
// each operation updates in the simplest way (scrolls through a copy).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/MessageLine.h"
#include "core/Mouse.h"
#include "core/Screen.h"
#include "host/Video.h"

namespace {

// Holds the screen as a plain row-major array. Members are initialised in declaration order, so w
// and h must stay above cells, whose size uses them. The 0x0720 fill (blank, attribute 07) has to
// equal what SetVideoMode and InitVideo leave behind, because the first comparison already covers
// the whole screen.
struct Model {
  int w, h;
  std::vector<Cell> cells;
  Model(int width, int height) : w(width), h(height), cells(size_t(w * h), 0x0720) {}
  // Has no bounds check: Write clips before calling it, and the rectangle operations rely on
  // rectangles that lie inside the screen.
  Cell& at(int x, int y) { return cells[size_t(y * w + x)]; }

  // The clip rectangle is half-open: column clip.b.x and row clip.b.y are already outside. The
  // test comes before at(), since x can be negative or past the right edge.
  void Write(int x, int y, const Rect& clip, uint8_t ch, uint16_t attr) {
    if (x < clip.a.x || x >= clip.b.x || y < clip.a.y || y >= clip.b.y) return;
    Cell& c = at(x, y);
    // Bit 8 of attr means "keep the background": only the low four bits replace the foreground.
    // Writing 'A' with 0x100 over 0x3F20 gives 0x3041; with 0x01F it gives 0x1F41.
    c = (attr & 0x100) ? Cell((c & 0xF000) | ((attr & 0x0F) << 8) | ch) : Cell((attr & 0xFF) << 8 | ch);
  }
  // Bit 8 of attr is dropped here and in Color, so both replace the whole attribute byte,
  // background included.
  void Clear(const Rect& r, uint16_t attr) {
    for (int y = r.a.y; y < r.b.y; ++y)
      for (int x = r.a.x; x < r.b.x; ++x) at(x, y) = Cell((attr & 0xFF) << 8 | ' ');
  }
  void Color(const Rect& r, uint16_t attr) {
    for (int y = r.a.y; y < r.b.y; ++y)
      for (int x = r.a.x; x < r.b.x; ++x) at(x, y) = Cell((at(x, y) & 0xFF) | (attr & 0xFF) << 8);
  }
  // rowWidth is the stride of src and may exceed the rectangle's width. With a width of 3 and a
  // stride of 5, the second row starts at src[5] and src[3] and src[4] are skipped.
  void Put(const Rect& r, int rowWidth, const std::vector<Cell>& src) {
    for (int y = r.a.y; y < r.b.y; ++y)
      for (int x = r.a.x; x < r.b.x; ++x) at(x, y) = src[size_t((y - r.a.y) * rowWidth + (x - r.a.x))];
  }
  void Scroll(const Rect& r, int nx, int ny) {
    // Reading from a copy makes the result independent of copy order when source and target
    // overlap.
    std::vector<Cell> copy = cells;
    for (int y = r.a.y; y < r.b.y; ++y)
      for (int x = r.a.x; x < r.b.x; ++x) at(nx + x - r.a.x, ny + y - r.a.y) = copy[size_t(y * w + x)];
  }
  // The column follows the index even for clipped characters, so a text starting at x = -3 shows
  // its fourth character in column 0.
  void Text(int x, int y, const Rect& clip, const std::string& t, uint16_t attr) {
    for (size_t i = 0; i < t.size(); ++i) Write(x + int(i), y, clip, uint8_t(t[i]), attr);
  }
  void HotText(int x, int y, const Rect& clip, const std::string& t, uint32_t attrs) {
    // Low word is the normal attribute, bits 16-23 the hot one. The hot letter inherits the
    // keep-background bit: 0x004E0117 gives normal 0x117 and hot 0x14E.
    uint16_t normal = uint16_t(attrs), hot = uint16_t((attrs >> 16 & 0xFF) | (normal & 0x100));
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] != '&') {
        Write(x++, y, clip, uint8_t(t[i]), normal);
      } else if (i + 1 < t.size()) {
        // The marker itself takes no column, so x advances only for written characters. "&&"
        // writes one '&' in the normal attribute, and a lone '&' at the end writes nothing.
        ++i;
        Write(x++, y, clip, uint8_t(t[i]), t[i] == '&' ? normal : hot);
      }
    }
  }
};

// Each step applies one random operation to both sides and then compares every cell, so a stray
// write outside the rectangle fails too. The seed depends only on the mode (80x25 gives 80025),
// which makes a failing step repeatable.
TEST(ScreenWriters, MatchTheReferenceModelOnRandomWork) {
  for (auto [w, h] : {std::pair{40, 25}, std::pair{80, 25}, std::pair{132, 50}}) {
    host::SetVideoMode(w, h);
    InitVideo();
    std::mt19937 rng(uint32_t(w * 1000 + h));
    Model model(w, h);
    auto screen = host::VideoMemory(ScreenSegment);
    auto randomRect = [&] {
      int ax = int(rng() % uint32_t(w)), ay = int(rng() % uint32_t(h));
      // The far corner may equal the near one, so empty rectangles occur, and it may reach w or h
      // but not pass them. With w = 40 and ax = 39, bx is 39 or 40.
      int bx = ax + int(rng() % uint32_t(w - ax + 1)), by = ay + int(rng() % uint32_t(h - ay + 1));
      return Rect(ax, ay, bx, by);
    };
    auto randomText = [&](bool hot) {
      std::string t(rng() % 40, ' ');
      // Values run from 1 to 255: a zero would end c_str() early while the model still wrote the
      // whole string.
      for (char& c : t) c = char(hot && rng() % 4 == 0 ? '&' : 1 + rng() % 255);
      return t;
    };
    // An outer hide is in force: a writer that shows the pointer without
    // hiding it first, or hides it for good, leaves another count.
    MousePresent = true;
    Mouse = MouseState{};
    Mouse.hideCount = 1;
    for (int step = 0; step < 2000; ++step) {
      uint16_t attr = uint16_t(rng() & 0x1FF);
      Rect r = randomRect();
      std::string what;
      switch (rng() % 7) {
        case 0:
          what = "clear";
          ScreenClearRect(r, attr), model.Clear(r, attr);
          break;
        case 1:
          what = "color";
          ScreenColorRect(r, attr), model.Color(r, attr);
          break;
        case 2: {
          what = "put";
          // Up to four spare cells per row catch a writer that steps through the source by the
          // rectangle's width.
          int rowWidth = (r.b.x - r.a.x) + int(rng() % 5);
          std::vector<Cell> src(size_t(rowWidth * std::max(1, r.b.y - r.a.y)));
          for (Cell& c : src) c = Cell(rng());
          ScreenPutCells(r, int16_t(rowWidth), src.data()), model.Put(r, rowWidth, src);
          break;
        }
        case 3: {
          what = "scroll";
          // The target corner is limited so that the moved rectangle still fits on the screen, as
          // neither side clips a scroll.
          int nx = int(rng() % uint32_t(w - (r.b.x - r.a.x) + 1));
          int ny = int(rng() % uint32_t(h - (r.b.y - r.a.y) + 1));
          // Half the steps force the overlapping case. For a rectangle on rows 20-24 of 25,
          // min(20, 21) leaves it in place instead of pushing it off the bottom.
          if (rng() % 2) nx = r.a.x, ny = std::min(h - (r.b.y - r.a.y), r.a.y + 1);  // one row down
          ScreenScrollRect(r, int16_t(nx), int16_t(ny)), model.Scroll(r, nx, ny);
          break;
        }
        case 4: {
          what = "text";
          std::string t = randomText(false);
          // Starts range from -10 to w + 9, so texts cross or miss both side edges.
          int x = int(rng() % uint32_t(w + 20)) - 10, y = int(rng() % uint32_t(h));
          // Length 0 asks the writer to go up to the terminator; both forms must give the same
          // cells.
          int length = rng() % 2 ? 0 : int(t.size());
          if (t.empty() && length == 0) break;
          ScreenWriteText(int16_t(x), int16_t(y), r, t.c_str(), uint16_t(length), attr);
          model.Text(x, y, r, t, attr);
          break;
        }
        case 5: {
          what = "message";
          std::string t = randomText(false);
          ShowMessageLine(t.c_str());
          // Blanks up to the memory indicator; its ten columns stay.
          t.resize(size_t(w - 10), ' ');
          // Attribute 0x100 is a black foreground over whatever background each cell has.
          model.Text(0, h - 1, Rect(0, 0, w - 10, h), t, 0x100);
          break;
        }
        default: {
          what = "hot text";
          std::string t = randomText(true);
          // An empty text would pass length 0, which is not a plain count, so the step leaves both
          // sides unchanged.
          if (t.empty()) break;
          int x = int(rng() % uint32_t(w + 20)) - 10, y = int(rng() % uint32_t(h));
          uint32_t attrs = uint32_t(rng() & 0xFF) << 16 | attr;
          ScreenWriteHotText(int16_t(x), int16_t(y), r, t.c_str(), uint16_t(t.size()), attrs);
          model.HotText(x, y, r, t, attrs);
          break;
        }
      }
      ASSERT_EQ(Mouse.hideCount, 1) << what << " step " << step;
      for (size_t i = 0; i < model.cells.size(); ++i)
        ASSERT_EQ(screen[i], model.cells[i]) << what << " step " << step << " at " << i % size_t(w)
                                             << "," << i / size_t(w) << " on " << w << "x" << h;
    }
    // These are globals, so they are put back for the tests that run afterwards.
    MousePresent = false;
    Mouse = MouseState{};
  }
}

TEST(ScreenScrollRect, OneRowDownCopiesEveryRowBeforeItIsOverwritten) {
  host::SetVideoMode(80, 25);
  InitVideo();
  auto screen = host::VideoMemory(ScreenSegment);
  // "abcde" + y moves the pointer, and length 1 writes a single letter, so column 0 reads a, b, c,
  // d, e downwards.
  for (int y = 0; y < 5; ++y) ScreenWriteText(0, int16_t(y), Rect(0, 0, 80, 25), "abcde" + y, 1, 0x07);
  ScreenScrollRect(Rect(0, 0, 1, 4), 0, 1);  // rows 0-3 move to 1-4
  std::string column;
  for (int y = 0; y < 5; ++y) column += char(screen[size_t(y * 80)]);
  // Row 0 keeps its 'a'. Copying from the top down would spread it and give "aaaaa".
  EXPECT_EQ(column, "aabcd");
  ScreenScrollRect(Rect(1, 0, 10, 1), 0, 0);  // left within a row
  ScreenScrollRect(Rect(0, 2, 5, 3), 2, 2);   // right within a row
  // Row 2 starts with 'b' after the first scroll; moving it two columns right puts that letter in
  // column 2.
  EXPECT_EQ(char(screen[2 * 80 + 2]), 'b');
}

TEST(CellBuffers, FillsAndCopies) {
  Cell cells[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  FillCells(cells, 'x', 0x1F, 3);
  // A count of 0 must write nothing, so cells[3] keeps its 1.
  FillCells(cells + 3, 'y', 0x1F, 0);
  EXPECT_EQ(cells[2], 0x1F78);
  EXPECT_EQ(cells[3], 1);
  // The first byte is the length, 2, and is not written itself.
  PutStrCells(cells, "\2ab", 0x20);
  EXPECT_EQ(cells[0], 0x2061);
  EXPECT_EQ(cells[1], 0x2062);
  EXPECT_EQ(cells[2], 0x1F78);
  const char text[] = {'q', 0, 'r'};
  // The length alone ends this copy: the zero byte in the middle becomes the cell 0x3000.
  PutTextCells(cells + 4, text, 0x30, 3);
  EXPECT_EQ(cells[4], 0x3071);
  EXPECT_EQ(cells[5], 0x3000);
  EXPECT_EQ(cells[6], 0x3072);
  EXPECT_EQ(cells[7], 1);
}

}  // namespace
