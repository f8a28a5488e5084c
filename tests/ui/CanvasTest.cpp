// Visible regions of the canvas against a cell bitmap, and the drawing
// primitives against hand-drawn rows.
#include <random>

#include "UiRig.h"
#include "ui/MenuItem.h"
#include "ui/ScreenWriteCount.h"

namespace {

// A canvas over the whole screen with nothing in front (local = screen).
class Draw : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    canvas = CanvasRef(AcquireCanvas());
    canvas->Clip = Rect(0, 0, ScreenWidth, ScreenHeight);
    canvas->ComputeVisible();
    PoisonScreen();
  }
  void TearDown() override {
    canvas.Release();
    ToolkitTest::TearDown();
  }
  // Characters of row y from x0 to x1 - 1; '~' marks a cell never written.
  static std::string Row(int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x < x1; ++x) {
      const Cell c = VideoCell(x, y);
      s += c == Poison ? '~' : char(c & 0xFF);
    }
    return s;
  }
  static uint8_t AttrAt(int x, int y) { return uint8_t(VideoCell(x, y) >> 8); }
  CanvasRef canvas;
};

TEST(CanvasRegions, VisibleRectanglesPartitionTheClipMinusTheHoles) {
  std::mt19937 rng(99);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 400; ++round) {
    Canvas c;
    c.Init();
    c.Clip = Rect(pick(0, 20), pick(0, 10), pick(30, 132), pick(15, 60));
    const Rect clip = c.Clip;
    for (int n = pick(0, 40); n > 0; --n) {
      const int x = pick(-5, 130), y = pick(-5, 60);
      c.AddHole(Rect(x, y, x + pick(1, 40), y + pick(1, 20)), 0);
    }
    const std::vector<Rect> holes = c.Covered;
    c.ComputeVisible();
    ASSERT_EQ(c.Covered.size(), holes.size()) << "temporary holes are taken back";
    std::vector<int> count(size_t(132 * 60), 0);
    for (const Rect& v : c.Visible) {
      ASSERT_FALSE(v.Empty());
      for (int y = v.a.y; y < v.b.y; ++y)
        for (int x = v.a.x; x < v.b.x; ++x) ++count[size_t(y * 132 + x)];
    }
    Rect box;
    bool any = false;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 132; ++x) {
        const Point p{int16_t(x), int16_t(y)};
        bool free = clip.Contains(p);
        for (const Rect& h : holes) free = free && !h.Contains(p);
        ASSERT_EQ(count[size_t(y * 132 + x)], free ? 1 : 0) << "round " << round << " cell " << x << "," << y;
        if (free) {
          if (!any) box = Rect(x, y, x + 1, y + 1);
          box.Union(Rect(x, y, x + 1, y + 1));
          any = true;
        }
      }
    EXPECT_EQ(c.Clip, any ? box : Rect());
  }
}

TEST(CanvasRegions, HandMadeShapes) {
  Canvas c;
  c.Init();
  c.Clip = Rect(0, 0, 10, 10);
  c.AddHole(Rect(3, 3, 6, 6), 0);
  c.ComputeVisible();
  const std::vector<Rect> ring = {Rect(0, 0, 10, 3), Rect(0, 3, 3, 6), Rect(6, 3, 10, 6), Rect(0, 6, 10, 10)};
  EXPECT_EQ(c.Visible, ring);

  // A hole over everything leaves nothing and an empty clip.
  c.Clip = Rect(0, 0, 10, 10);
  c.AddHole(Rect(-1, -1, 20, 20), 0);
  EXPECT_EQ(c.Covered.size(), 1u);  // the bigger hole replaced the smaller
  c.ComputeVisible();
  EXPECT_TRUE(c.Visible.empty());
  EXPECT_EQ(c.Clip, Rect());

  // A hole inside an existing one adds nothing; one outside the clip neither.
  c.Init();
  c.Clip = Rect(0, 0, 10, 10);
  c.AddHole(Rect(0, 0, 5, 5), 0);
  c.AddHole(Rect(1, 1, 2, 2), 0);
  c.AddHole(Rect(20, 20, 30, 30), 0);
  EXPECT_EQ(c.Covered.size(), 1u);
}

TEST(CanvasLife, StaticCanvasFirstHeapCanvasWhenNested) {
  InitCanvases();
  Canvas* outer = AcquireCanvas();
  ASSERT_TRUE(outer);
  EXPECT_TRUE(outer->IsStatic);
  Canvas* inner = AcquireCanvas();
  ASSERT_TRUE(inner);
  EXPECT_FALSE(inner->IsStatic);
  EXPECT_EQ(CanvasNesting(), 2);
  {
    CanvasRef guard(inner);  // released on leaving the scope
  }
  EXPECT_EQ(CanvasNesting(), 1);
  ReleaseCanvas(outer);
  EXPECT_EQ(CanvasNesting(), 0);
}

TEST_F(Draw, WriteTextCentresOrBlanksTheRest) {
  canvas->Attr = 0x1E;
  canvas->WriteText(Rect(0, 0, 10, 1), "\3abcd", 0);
  EXPECT_EQ(Row(0, 0, 11), "~~~abcd~~~~");  // centred; nothing filled
  canvas->WriteText(Rect(0, 1, 10, 2), "abcd", 0);
  EXPECT_EQ(Row(1, 0, 11), "abcd      ~");
  EXPECT_EQ(AttrAt(9, 1), 0x1E);  // blanked in the background of Attr
  // Keep-background: only characters and foregrounds of two cells change.
  VideoCell(0, 2) = 0x4020;
  VideoCell(1, 2) = 0x5020;
  canvas->Attr = AttrKeepBackground | 0x0F;
  canvas->WriteText(Rect(0, 2, 10, 3), "xy", 0);
  EXPECT_EQ(VideoCell(0, 2), Cell(0x4F00 | 'x'));
  EXPECT_EQ(VideoCell(1, 2), Cell(0x5F00 | 'y'));
  EXPECT_EQ(VideoCell(2, 2), Poison);
  // Text longer than the row is cut at its right edge.
  canvas->Attr = 0x07;
  canvas->WriteText(Rect(0, 3, 3, 4), "abcdef", 0);
  EXPECT_EQ(Row(3, 0, 5), "abc~~");
}

// The blanks behind a text cover only the columns right of it: a text row
// writes each of its cells once.
TEST_F(Draw, TextRowsWriteEachCellOnce) {
  canvas->Attr = 0x1E;
  canvas->HotAttr = 0x14;
  StartCountingScreenWrites();
  canvas->WriteText(Rect(0, 0, 10, 1), "abcd", 0);
  canvas->WriteHotText(Rect(0, 1, 10, 2), "&Yes && no", 0);
  canvas->WriteWrapped(Rect(0, 2, 8, 5), "abcd ef ghij\rklmnop");
  StopCountingScreenWrites();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(ScreenWritesAt(x, y), x < (y < 2 ? 10 : 8) ? 1 : 0) << "cell " << x << "," << y;
  EXPECT_EQ(Row(1, 0, 10), "Yes & no  ");
}

TEST_F(Draw, CentredLineWithNothingAfterTheMarkerWritesNothing) {
  canvas->Attr = 0x07;
  canvas->WriteText(Rect(0, 0, 20, 1), "\3\rmore text", 1);
  canvas->WriteText(Rect(0, 1, 20, 2), "\3", 0);
  EXPECT_EQ(Row(0, 0, 20), std::string(20, '~'));
  EXPECT_EQ(Row(1, 0, 20), std::string(20, '~'));
  // An empty centred line in wrapped text: the next line is not dragged up.
  canvas->WriteWrapped(Rect(0, 2, 20, 4), "\3\rnext");
  EXPECT_EQ(Row(2, 0, 20), std::string(20, '~'));
  EXPECT_EQ(Row(3, 0, 6), "next  ");
}

TEST_F(Draw, TextStartingLeftOfTheClipIsSkippedNotShifted) {
  canvas->Clip = Rect(3, 0, 80, 25);
  canvas->ComputeVisible();
  canvas->Attr = 0x07;
  canvas->WriteText(Rect(0, 0, 10, 1), "abcdefgh", 0);
  EXPECT_EQ(Row(0, 0, 11), "~~~defgh  ~");
}

TEST_F(Draw, WriteStrAndFills) {
  canvas->Attr = 0x3A;
  canvas->WriteStr(Rect(1, 1, 4, 3), "");
  EXPECT_EQ(Row(1, 0, 5), "~   ~");
  EXPECT_EQ(Row(2, 0, 5), "~   ~");
  EXPECT_EQ(AttrAt(2, 2), 0x3A);
  canvas->WriteStr(Rect(1, 4, 6, 5), "ab");
  EXPECT_EQ(Row(4, 0, 7), "~ab   ~");
  canvas->FillRect(Rect(0, 6, 2, 7), 12);
  EXPECT_EQ(AttrAt(0, 6), 0xCA);  // background 12, foreground from Attr
}

TEST_F(Draw, HotTextMarksOneLetterAndMeasuresOneLine) {
  canvas->Attr = 0x70;
  canvas->HotAttr = 0x74;
  canvas->WriteHotText(Rect(0, 0, 8, 1), "&Yes\rno", 0);
  EXPECT_EQ(Row(0, 0, 9), "Yes     ~");
  EXPECT_EQ(AttrAt(0, 0), 0x74);
  EXPECT_EQ(AttrAt(1, 0), 0x70);
  // A line end first: only the fill, nothing of the text.
  canvas->WriteHotText(Rect(0, 1, 5, 2), "\rabc", 0);
  EXPECT_EQ(Row(1, 0, 6), "     ~");
  // A centred hot text is written from the left edge, not centred.
  canvas->WriteHotText(Rect(0, 2, 10, 3), "\3&Go", 0);
  EXPECT_EQ(Row(2, 0, 4), "Go~~");
}

TEST_F(Draw, WriteWrappedBreaksAtBlanksAndLineEnds) {
  canvas->Attr = 0x07;
  const char* text = "abcd ef ghij\rklmnop";
  canvas->WriteWrapped(Rect(0, 0, 8, 4), text);
  EXPECT_EQ(Row(0, 0, 9), "abcd ef ~");
  EXPECT_EQ(Row(1, 0, 9), "ghij    ~");
  EXPECT_EQ(Row(2, 0, 9), "klmnop  ~");
  EXPECT_EQ(Row(3, 0, 9), "~~~~~~~~~");
  canvas->WriteWrapped(Rect(10, 0, 18, 2), text);
  EXPECT_EQ(Row(1, 10, 18), "ghij    ");
  EXPECT_EQ(Row(2, 10, 18), "~~~~~~~~");
  // No columns, or no rows: nothing at all.
  canvas->WriteWrapped(Rect(20, 0, 20, 3), "abc");
  canvas->WriteWrapped(Rect(20, 5, 30, 5), "abc");
  EXPECT_EQ(Row(0, 19, 31), "~~~~~~~~~~~~");
  EXPECT_EQ(Row(5, 19, 31), "~~~~~~~~~~~~");
  // A paragraph after a line end is centred by its marker.
  canvas->WriteWrapped(Rect(40, 0, 50, 2), "left\r\3mid");
  EXPECT_EQ(Row(1, 40, 50), "~~~mid~~~~");
}

TEST_F(Draw, BoxFrameAndSeparators) {
  canvas->Attr = 0x70;
  canvas->DrawBox(Rect(0, 0, 6, 3));
  EXPECT_EQ(Row(0, 0, 6), " \xC9\xCD\xCD\xBB ");
  EXPECT_EQ(Row(1, 0, 6), " \xBA~~\xBA ");
  EXPECT_EQ(Row(2, 0, 6), " \xC8\xCD\xCD\xBC ");
  canvas->DrawMenuFrame(Rect(10, 0, 14, 2));
  EXPECT_EQ(AttrAt(11, 0), 0x78);
  EXPECT_EQ(canvas->Attr, 0x70);  // the caller's pair again

  canvas->DrawSeparator(Rect(20, 0, 21, 5));
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Row(y, 20, 21), "\xB3");
  canvas->DrawSeparator(Rect(30, 0, 35, 1));
  EXPECT_EQ(Row(0, 30, 36), "\xC4\xC4\xC4\xC4\xC4~");
  canvas->DrawSeparator(Rect(40, 0, 43, 3));
  EXPECT_EQ(Row(0, 40, 43), "\xC4\xC4\xC4");
  EXPECT_EQ(Row(1, 40, 43), "~~~");
}

TEST_F(Draw, ButtonsRaisedAndPressed) {
  canvas->Attr = 0x70;
  canvas->DrawButton(Rect(0, 0, 8, 2), 2, "Ok", BtRaised);
  EXPECT_EQ(Row(0, 0, 8), "  Ok   \xDC");
  EXPECT_EQ(Row(1, 0, 8), " \xDF\xDF\xDF\xDF\xDF\xDF\xDF");
  EXPECT_EQ(AttrAt(0, 0) >> 4, 2);  // the face
  EXPECT_EQ(AttrAt(6, 0) >> 4, 2);
  EXPECT_EQ(AttrAt(7, 0) >> 4, 7);  // the shadow keeps background 7
  EXPECT_EQ(AttrAt(0, 1) >> 4, 7);
  EXPECT_EQ(AttrAt(7, 0) & 0x0F, 0);  // in black

  canvas->DrawButton(Rect(0, 3, 8, 5), 2, "Ok", BtPressed);
  EXPECT_EQ(Row(3, 0, 8), "   Ok   ");
  EXPECT_EQ(AttrAt(0, 3) >> 4, 7);
  EXPECT_EQ(AttrAt(1, 3) >> 4, 2);
  EXPECT_EQ(AttrAt(7, 3) >> 4, 2);
  EXPECT_EQ(Row(4, 0, 8), "        ");
  EXPECT_EQ(AttrAt(3, 4) >> 4, 7);

  // Too small for a caption.
  canvas->DrawButton(Rect(20, 0, 21, 2), 2, "X", BtRaised);
  canvas->DrawButton(Rect(30, 0, 38, 1), 2, "X", BtPressed);
  EXPECT_EQ(Row(0, 30, 38).find('X'), std::string::npos);
  EXPECT_EQ(Row(0, 20, 21).find('X'), std::string::npos);

  // Focused: the cursor goes to the caption.
  canvas->DrawButton(Rect(40, 5, 48, 7), 2, "Ok", BtRaised | BtFocused);
  EXPECT_EQ(CursorPos, (5 << 8) | 42);
}

TEST_F(Draw, TitleBars) {
  canvas->DrawTitleBar(Rect(0, 0, 20, 1), "\3Disk", 0, false);
  EXPECT_EQ(Row(0, 0, 20), "        Disk        ");
  EXPECT_EQ(AttrAt(8, 0), 0x70);
  EXPECT_EQ(AttrAt(0, 0) >> 4, 7);
  EXPECT_EQ(canvas->Attr, 0);
  canvas->DrawTitleBar(Rect(0, 1, 20, 2), "\3Disk", 0, true);
  EXPECT_EQ(AttrAt(0, 1) >> 4, 15);
  canvas->DrawTitleBar(Rect(0, 2, 10, 3), "A rather long title", 0, true);
  EXPECT_EQ(Row(2, 0, 10), " A rather ");
  canvas->DrawTitleBar(Rect(0, 3, 10, 4), nullptr, 0, false);
  EXPECT_EQ(Row(3, 0, 10), "          ");
}

TEST_F(Draw, MenuBarRowMarksTheCurrentItem) {
  char first[] = " File ";
  char second[] = " Edit ";
  MenuItem b{nullptr, second, 2, 0, 0, 0, nullptr};
  MenuItem a{&b, first, 1, 0, 0, MiCurrent, nullptr};
  canvas->Attr = 0x70;
  canvas->HotAttr = 0x74;
  canvas->DrawMenuBarRow(Rect(0, 0, 20, 1), &a);
  EXPECT_EQ(Row(0, 0, 13), " File  Edit ~");
  EXPECT_EQ(AttrAt(0, 0), 0x0F);
  EXPECT_EQ(AttrAt(6, 0), 0x70);
  a.Flags = 0;
  b.Flags = MiCurrent;
  canvas->DrawMenuBarRow(Rect(0, 1, 20, 2), &a);
  EXPECT_EQ(AttrAt(6, 1), 0x0F);
  canvas->WriteText(Rect(12, 1, 14, 2), "zz", 2);
  EXPECT_EQ(AttrAt(12, 1), 0x70);  // the caller's pair again
}

TEST_F(Draw, PutCellsCopiesABlockClippedByTheVisiblePart) {
  const Cell cells[6] = {0x1041, 0x1042, 0x1043, 0x1044, 0x1045, 0x1046};
  canvas->Clip = Rect(1, 0, 80, 25);
  canvas->ComputeVisible();
  canvas->PutCells(0, 0, 3, 2, cells);
  EXPECT_EQ(Row(0, 0, 4), "~BC~");
  EXPECT_EQ(Row(1, 0, 4), "~EF~");
  canvas->PutCellRows(10, 0, 3, 2, cells);
  EXPECT_EQ(Row(1, 10, 13), "ABC");
  canvas->PutCellRows(20, 0, 3, 0, cells);
  EXPECT_EQ(Row(0, 20, 23), "~~~");
}

}  // namespace
