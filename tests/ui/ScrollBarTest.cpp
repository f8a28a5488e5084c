// Scroll bar geometry, drawing, notices from clicks, auto-repeat and thumb
// drags, value clamping and keys; the splitter's drag.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/ListsRig.h"
#include "ui/Commands.h"
#include "ui/ScrollBar.h"
#include "ui/ScrollView.h"
#include "ui/Splitter.h"

namespace lists {
namespace {

// Records the notices its bars send.
class Owner : public View {
 public:
  // Notices arrive as commands, so EvCommand is the only kind the view asks for.
  explicit Owner(const Rect& bounds) : View(bounds) { EventMask = EvCommand; }
  void HandleOwnEvent(Event& event) override {
    if (event.command != CmdVScrollChanged && event.command != CmdHScrollChanged) return;
    // The info field carries the address of a ScrollNotice only for the two scroll commands, so
    // the filter above has to come before this cast. The values are copied here, and the tests do
    // not rely on how long the sender keeps its notice.
    const auto* n = reinterpret_cast<const ScrollNotice*>(event.info);
    notices.push_back({event.command, n->part, n->value, n->bar});
    ClearEvent(event);
  }
  // Filled by position in HandleOwnEvent, so the order of the fields matters.
  struct Notice {
    uint16_t command;
    ScrollPart part;
    int32_t value;
    ScrollBar* bar;
  };
  std::vector<Notice> notices;
};

// Lengths are in cells along the bar. The rectangles are the expected parts in the bar's own
// coordinates, and an empty one means that the bar has no such part.
struct GeometryCase {
  uint16_t flags;
  int length, max, pageSize, value;
  Rect back, fwd, before, thumb, after, track;
};

// The end is exclusive: V(1, 4) covers rows 1, 2 and 3 of a bar one column wide. An empty or
// reversed range gives the default rectangle, the same as a missing part.
Rect V(int from, int to) { return to > from ? Rect(0, from, 1, to) : Rect(); }
Rect H(int from, int to) { return to > from ? Rect(from, 0, to, 1) : Rect(); }

TEST(ScrollBarGeometry, PartsForLengthMaxAndValue) {
  // Vertical example: length 10 leaves 8 track cells and 7 steps for a one-cell thumb, so value 50
  // of 100 is 3 steps down, at row 4. Horizontal example: length 20, Max 9 and page 10 give 18 x
  // 10 div 20 = 9 thumb cells. The 0x7FFFFFFF rows need a product too large for 32 bits.
  const GeometryCase cases[] = {
      // Vertical bars: a one-cell thumb.
      {0, 10, 0, 1, 0, V(0, 1), V(9, 10), {}, {}, {}, V(1, 9)},  // nothing to scroll
      {0, 10, 100, 1, 0, V(0, 1), V(9, 10), {}, V(1, 2), V(2, 9), {}},
      {0, 10, 100, 1, 50, V(0, 1), V(9, 10), V(1, 4), V(4, 5), V(5, 9), {}},
      {0, 10, 100, 1, 100, V(0, 1), V(9, 10), V(1, 8), V(8, 9), {}, {}},
      {0, 10, 100, 1, 500, V(0, 1), V(9, 10), V(1, 8), V(8, 9), {}, {}},  // clamped
      {0, 10, 0x7FFFFFFF, 1, 0x7FFFFFFF, V(0, 1), V(9, 10), V(1, 8), V(8, 9), {}, {}},
      {0, 10, 0x7FFFFFFF, 1, 0x40000000, V(0, 1), V(9, 10), V(1, 4), V(4, 5), V(5, 9), {}},
      {0, 3, 100, 1, 50, V(0, 1), V(2, 3), {}, {}, {}, V(1, 2)},  // a track of one cell
      {0, 2, 100, 1, 50, V(0, 1), V(1, 2), {}, {}, {}, {}},       // no track: halves
      {0, 1, 100, 1, 50, {}, V(0, 1), {}, {}, {}, {}},
      // Horizontal bars: a thumb in proportion to the page.
      {SbHorizontal, 20, 9, 10, 0, H(0, 1), H(19, 20), {}, H(1, 10), H(10, 19), {}},
      {SbHorizontal, 20, 9, 10, 9, H(0, 1), H(19, 20), H(1, 10), H(10, 19), {}, {}},
      {SbHorizontal, 20, 1000, 1, 500, H(0, 1), H(19, 20), H(1, 9), H(9, 10), H(10, 19), {}},
      {SbHorizontal, 20, 1, 1000, 0, H(0, 1), H(19, 20), {}, H(1, 18), H(18, 19), {}},
      // The corner takes the last column.
      {SbHorizontal | SbCorner, 21, 9, 10, 9, H(0, 1), H(19, 20), H(1, 10), H(10, 19), {}, {}},
  };
  for (const GeometryCase& c : cases) {
    const bool horizontal = c.flags & SbHorizontal;
    ScrollBar bar(horizontal ? Rect(0, 0, c.length, 1) : Rect(0, 0, 1, c.length), c.flags);
    // The fields are set directly, without SetValue. The position under test is the argument given
    // to GetPartRect, so an oversized value such as 500 has to be limited there.
    bar.Max = c.max;
    bar.PageSize = c.pageSize;
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " length " << c.length << " max "
                                    << c.max << " value " << c.value);
    // The same variable serves all seven calls. GetPartRect must therefore overwrite it with an
    // empty rectangle for a missing part, or the previous part would show through.
    Rect r;
    bar.GetPartRect(c.value, BpBackArrow, r);
    EXPECT_EQ(r, c.back);
    bar.GetPartRect(c.value, BpFwdArrow, r);
    EXPECT_EQ(r, c.fwd);
    bar.GetPartRect(c.value, BpTrackBefore, r);
    EXPECT_EQ(r, c.before);
    bar.GetPartRect(c.value, BpThumb, r);
    EXPECT_EQ(r, c.thumb);
    bar.GetPartRect(c.value, BpTrackAfter, r);
    EXPECT_EQ(r, c.after);
    bar.GetPartRect(c.value, BpTrack, r);
    EXPECT_EQ(r, c.track);
    bar.GetPartRect(c.value, BpCorner, r);
    // The fixed column 20 holds because the one case with a corner has length 21.
    EXPECT_EQ(r, (c.flags & SbCorner) ? H(20, 21) : Rect());
  }
}

TEST(ScrollBarGeometry, HitTestFollowsThePartOrder) {
  ScrollBar bar(Rect(0, 0, 1, 10), 0);
  bar.Max = 100;
  // Points are in the bar's own coordinates. At value 50 the thumb is at row 4, so rows 1 to 3 lie
  // before it and rows 5 to 8 after it; column 1 is already outside the bar.
  EXPECT_EQ(bar.HitTest(50, {0, 0}), BpBackArrow);
  EXPECT_EQ(bar.HitTest(50, {0, 9}), BpFwdArrow);
  EXPECT_EQ(bar.HitTest(50, {0, 1}), BpTrackBefore);
  EXPECT_EQ(bar.HitTest(50, {0, 4}), BpThumb);
  EXPECT_EQ(bar.HitTest(50, {0, 8}), BpTrackAfter);
  EXPECT_EQ(bar.HitTest(50, {1, 4}), BpNone);
  bar.Max = 0;
  // Without a range there is no thumb, and the cell that was the thumb a moment ago is plain
  // track.
  EXPECT_EQ(bar.HitTest(0, {0, 4}), BpTrack);
}

TEST(ScrollBarValues, SetParamsClamps) {
  ScrollBar bar(Rect(0, 0, 1, 10), 0);
  bar.SetParams(5, 10, 1);
  EXPECT_EQ(bar.Value, 5);
  bar.SetValue(50);
  EXPECT_EQ(bar.Value, 10);
  // Lowering the maximum pulls the value down with it, here from 10 to 3. A negative maximum, as
  // in the last call, becomes 0 and forces the value to 0 too.
  bar.SetMax(3);
  EXPECT_EQ(bar.Value, 3);
  bar.SetValue(-4);
  EXPECT_EQ(bar.Value, 0);
  bar.SetParams(7, -1, 1);
  EXPECT_EQ(bar.Max, 0);
  EXPECT_EQ(bar.Value, 0);
}

class ScrollBarTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    owner = new Owner(Rect(10, 5, 30, 15));
    Root().Insert(owner);
    bar = owner->AddScrollBar(0);  // column 29, rows 5 to 14 on the screen
    // A fatal failure here leaves SetUp before the null pointer is used, and the test body is then
    // skipped.
    ASSERT_NE(bar, nullptr);
    bar->SetParams(0, 100, 1);
  }
  void TearDown() override {
    // The view tree is taken down while the session is still up, so this comes before the base
    // class.
    DestroyView(owner);
    ScreenTest::TearDown();
  }
  // Sends only the press. The bar follows the mouse inside this call until the button is released,
  // so a test has to supply the moves and the release beforehand.
  void Click(int x, int y) {
    Event e = MouseEvent(EvMouseDown, x, y);
    Root().HandleEvent(e);
  }
  std::vector<ScrollPart> Parts() const {
    std::vector<ScrollPart> parts;
    for (const auto& n : owner->notices) parts.push_back(n.part);
    return parts;
  }
  Owner* owner = nullptr;
  ScrollBar* bar = nullptr;
};

TEST_F(ScrollBarTest, DrawsArrowsTrackAndThumbInWhiteOnDarkGrey) {
  EXPECT_EQ(bar->Bounds(), Rect(19, 0, 20, 10));
  EXPECT_EQ(owner->Decor & DcVScrollBar, DcVScrollBar);
  bar->SetValue(50);
  std::string column;
  for (int y = 5; y < 15; ++y) {
    // A screen cell holds the character in its low byte and the attribute in its high byte. The
    // bar occupies the owner's column 19, which is column 29 on the screen.
    column += char(uint8_t(VideoCell(29, y)));
    EXPECT_EQ(VideoCell(29, y) >> 8, 0x8F);
  }
  // Value 50 puts the thumb three cells into the track: an arrow on row 5, track on rows 6 to 8,
  // the thumb on row 9.
  EXPECT_EQ(column, "\x18\xB1\xB1\xB1\xFE\xB1\xB1\xB1\xB1\x19");
  bar->SetMax(0);
  column.clear();
  for (int y = 5; y < 15; ++y) column += char(uint8_t(VideoCell(29, y)));
  EXPECT_EQ(column, "\x18\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\x19");
}

TEST_F(ScrollBarTest, ClicksOnArrowsAndTrackSendLinesAndPages) {
  bar->SetValue(50);  // thumb on row 9
  // In order: both arrows, the track before the thumb, the track after it, and the thumb. The
  // owner only records notices and the value stays 50, so the thumb is still on row 9 for the last
  // press.
  for (int y : {5, 14, 6, 13, 9}) {
    Send(MouseEvent(EvMouseUp, 29, y));
    Click(29, y);
  }
  // A press on the thumb without a move sets it where it was.
  EXPECT_EQ(Parts(), (std::vector<ScrollPart>{SpLineBack, SpLineFwd, SpPageBack, SpPageFwd,
                                              SpThumbSet}));
  for (const auto& n : owner->notices) {
    EXPECT_EQ(n.command, CmdVScrollChanged);
    // Only thumb notices carry a position. Lines and pages send 0, and the owner works out the new
    // value from the part.
    EXPECT_EQ(n.value, n.part == SpThumbSet ? 50 : 0);
    EXPECT_EQ(n.bar, bar);
  }
  EXPECT_EQ(bar->Tracked, 0);
}

TEST_F(ScrollBarTest, BarWithNothingToScrollSendsNothing) {
  bar->SetMax(0);
  // Both arrows and the middle of the track are tried, since the arrows are still drawn when Max
  // is 0.
  for (int y : {5, 9, 14}) {
    Send(MouseEvent(EvMouseUp, 29, y));
    Click(29, y);
  }
  EXPECT_TRUE(owner->notices.empty());
}

TEST_F(ScrollBarTest, AutoRepeatPausesOffThePartAndResumesOnIt) {
  Send(MouseEvent(EvMouseAuto, 29, 14));
  Send(MouseEvent(EvMouseMove, 29, 12));
  Send(MouseEvent(EvMouseAuto, 29, 12));  // off the arrow: nothing
  Send(MouseEvent(EvMouseAuto, 29, 12));
  Send(MouseEvent(EvMouseMove, 29, 14));  // moves alone send nothing
  Send(MouseEvent(EvMouseAuto, 29, 14));
  Send(MouseEvent(EvMouseAuto, 29, 14));
  Send(MouseEvent(EvMouseUp, 29, 14));
  Click(29, 14);
  // One notice comes from the press and one from the first repeat. The two repeats on row 12 are
  // off the arrow and give none, and the two after the return bring the total to four.
  EXPECT_EQ(Parts(), std::vector<ScrollPart>(4, SpLineFwd));
}

TEST_F(ScrollBarTest, DraggingTheThumbReachesBothEndsExactly) {
  // Track rows 6 to 13; the thumb of value 0 is on row 6.
  Send(MouseEvent(EvMouseMove, 29, 9));
  Send(MouseEvent(EvMouseMove, 29, 13));  // the track's last cell
  // The pointer leaves the bar but the value is already 100, so this move adds no notice: two
  // tracking notices and the final one make three.
  Send(MouseEvent(EvMouseMove, 29, 20));  // beyond the bar
  Send(MouseEvent(EvMouseUp, 29, 20));
  Click(29, 6);
  ASSERT_EQ(owner->notices.size(), 3u);
  EXPECT_EQ(owner->notices[0].part, SpThumbTrack);
  // Row 9 is 3 of the 7 steps from row 6, and 101 possible values are spread over them: 303 div 7
  // = 43. The last cell would give 101 and is held to 100.
  EXPECT_EQ(owner->notices[0].value, 101 * 3 / 7);
  EXPECT_EQ(owner->notices[1].part, SpThumbTrack);
  EXPECT_EQ(owner->notices[1].value, 100);
  EXPECT_EQ(owner->notices[2].part, SpThumbSet);
  EXPECT_EQ(owner->notices[2].value, 100);
  EXPECT_EQ(bar->Value, 0) << "the owner sets the value";

  owner->notices.clear();
  // The bar did not move itself after the first drag, so the test sets the value to start the
  // second one from the bottom.
  bar->SetValue(100);  // thumb on row 13
  Send(MouseEvent(EvMouseMove, 29, 6));  // the track's first cell
  Send(MouseEvent(EvMouseUp, 29, 6));
  Click(29, 13);
  ASSERT_EQ(owner->notices.size(), 2u);
  EXPECT_EQ(owner->notices[0].value, 0);
  EXPECT_EQ(owner->notices[1].part, SpThumbSet);
  EXPECT_EQ(owner->notices[1].value, 0);
}

TEST_F(ScrollBarTest, TheThumbFollowsThePointerDuringADrag) {
  // Each step runs only when the drag waits for more input. The second step therefore sees the
  // screen after the move to row 10 has been handled and before the release is queued.
  Then([] { QueueEvent(MouseEvent(EvMouseMove, 29, 10)); });
  Then([] {
    EXPECT_EQ(uint8_t(VideoCell(29, 10)), 0xFE);
    EXPECT_EQ(uint8_t(VideoCell(29, 6)), 0xB1);
    QueueEvent(MouseEvent(EvMouseUp, 29, 10));
  });
  Click(29, 6);
  // Released: the bar shows its own value again.
  EXPECT_EQ(uint8_t(VideoCell(29, 6)), 0xFE);
  EXPECT_EQ(uint8_t(VideoCell(29, 10)), 0xB1);
}

TEST_F(ScrollBarTest, KeysOnlyWithTheKeyFlag) {
  owner->Options |= OfSelectable;
  // Keys follow the focus, so the owner must be selected for them to reach its bars. The first bar
  // lacks SbKeys and stays silent.
  owner->Select();
  Event e = KeyEvent(KbDown);
  Root().HandleEvent(e);
  EXPECT_TRUE(owner->notices.empty());
  ScrollBar* keyed = owner->AddScrollBar(SbKeys);
  keyed->SetParams(0, 10, 1);
  // Eight keys give six notices: a vertical bar goes to its ends with Ctrl+Home and Ctrl+End, and
  // leaves plain Home and Left alone.
  const KeyCode keys[] = {KbDown, KbUp, KbPgDn, KbPgUp, KbCtrlHome, KbCtrlEnd, KbHome, KbLeft};
  for (KeyCode k : keys) {
    Event key = KeyEvent(k);
    Root().HandleEvent(key);
  }
  EXPECT_EQ(Parts(), (std::vector<ScrollPart>{SpLineFwd, SpLineBack, SpPageFwd, SpPageBack, SpHome,
                                              SpEnd}));
}

TEST_F(ScrollBarTest, HorizontalKeys) {
  owner->Options |= OfSelectable;
  owner->Select();
  ScrollBar* keyed = owner->AddScrollBar(SbHorizontal | SbKeys);
  keyed->SetParams(0, 10, 1);
  // Here plain Home and End go to the ends and Ctrl with an arrow moves a page. Ctrl+Home and Up
  // belong to the vertical bar and give nothing.
  const KeyCode keys[] = {KbHome, KbEnd, KbLeft, KbRight, KbCtrlLeft, KbCtrlRight, KbCtrlHome, KbUp};
  for (KeyCode k : keys) {
    Event key = KeyEvent(k);
    Root().HandleEvent(key);
  }
  EXPECT_EQ(Parts(), (std::vector<ScrollPart>{SpHome, SpEnd, SpLineBack, SpLineFwd, SpPageBack,
                                              SpPageFwd}));
  for (const auto& n : owner->notices) EXPECT_EQ(n.command, CmdHScrollChanged);
}

TEST_F(ScrollBarTest, AScrollViewWithBothBarsSharesTheCorner) {
  auto* view = new ScrollView(Rect(40, 5, 60, 12), SvHBar | SvVBar);
  Root().Insert(view);
  ASSERT_TRUE(view->HBar && view->VBar);
  // The horizontal bar keeps the full width, with the corner as its last cell, and the vertical
  // bar stops one row above it. That leaves a client area of 19 x 6 from a view of 20 x 7.
  EXPECT_EQ(view->HBar->Bounds(), Rect(0, 6, 20, 7));
  EXPECT_EQ(view->VBar->Bounds(), Rect(19, 0, 20, 6));
  EXPECT_EQ(view->HBar->Flags, SbHorizontal | SbCorner);
  EXPECT_EQ(view->VBar->Flags, 0);
  Rect client;
  view->GetClientRect(client);
  EXPECT_EQ(client, Rect(0, 0, 19, 6));
  view->HBar->SetParams(0, 10, 5);
  std::string row;
  for (int x = 40; x < 60; ++x) row += char(uint8_t(VideoCell(x, 11)));
  EXPECT_EQ(row, "\x11\xFE\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\x10 ")
      << "the thumb is drawn as one cell; the corner stays blank";
  Rect r;
  view->HBar->GetPartRect(0, BpThumb, r);
  // The width of 20 less two arrows and the corner leaves 17 track cells, and 16 is Max 10 + 1 +
  // page 5. The result is 5 cells, so the area that answers to the mouse is wider than the one
  // cell drawn.
  EXPECT_EQ(r, Rect(1, 0, 6, 1));  // 17 x 5 div 16 cells
  DestroyView(view);
}

// A window of two panes: a top pane with a splitter under it, and the rest.
class SplitterTest : public ScreenTest {};

class LimitedPane : public View {
 public:
  using View::View;
  // Allows 3 to 12 rows. The drag below goes past both ends, so the limits and not the pointer
  // decide its last two sizes.
  void SizeLimits(Point& min, Point& max) override {
    min = {1, 3};
    max = {132, 12};
  }
};

TEST_F(SplitterTest, DragMovesThePaneEdgeByTheDistanceFromTheStart) {
  auto* window = new View(Rect(0, 0, 40, 20));
  Root().Insert(window);
  // The order of insertion decides the layout: the pane takes the top six rows, the splitter docks
  // under it on row 6, and the client view fills the remainder.
  auto* pane = new LimitedPane(Rect(0, 0, 40, 6));
  pane->Align = AlTop;
  window->Insert(pane);
  auto* splitter = new Splitter(Rect(0, 0, 40, 1), AlTop);
  window->Insert(splitter);
  auto* rest = new View(Rect(0, 0, 40, 1));
  rest->Align = AlClient;
  window->Insert(rest);
  EXPECT_EQ(splitter->Bounds(), Rect(0, 6, 40, 7));

  std::vector<Rect> seen;
  // Called at the start of a step, when the previous move has been handled, so each entry is the
  // pane after one move.
  auto look = [&] { seen.push_back(pane->Bounds()); };
  Send(MouseEvent(EvMouseMove, 5, 8));
  Then([&] { look(); QueueEvent(MouseEvent(EvMouseMove, 5, 9)); });
  Then([&] { look(); QueueEvent(MouseEvent(EvMouseMove, 5, 30)); });  // past the pane's largest size
  Then([&] { look(); QueueEvent(MouseEvent(EvMouseMove, 5, 0)); });   // below its smallest
  Then([&] { look(); QueueEvent(MouseEvent(EvMouseUp, 5, 0)); });
  // The press on row 6 is the starting point. Row 8 is two further, so the pane grows from 6 to 8
  // rows; row 30 asks for 30 and gets 12, and row 0 asks for 0 and gets 3.
  Event down = MouseEvent(EvMouseDown, 5, 6);
  Root().HandleEvent(down);
  // Stops the test before the indexing below if a step did not run.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], Rect(0, 0, 40, 8));
  EXPECT_EQ(seen[1], Rect(0, 0, 40, 9));
  EXPECT_EQ(seen[2], Rect(0, 0, 40, 12));
  EXPECT_EQ(seen[3], Rect(0, 0, 40, 3));
  EXPECT_EQ(splitter->Bounds(), Rect(0, 3, 40, 4));
  EXPECT_EQ(rest->Bounds(), Rect(0, 4, 40, 20));
  // Drawn black on cyan.
  EXPECT_EQ(VideoCell(10, 3), Cell(0x3000 | ' '));
  DestroyView(window);
}

// Each side: the pane's inner edge follows the pointer, the splitter docks
// beside it and the rest takes what is left.
TEST_F(SplitterTest, EveryAlignMovesTheInnerEdge) {
  // Bottom example: the pane starts on rows 14 to 19 with the splitter on row 13. Dragging from
  // row 13 to 11 adds two rows, so the pane becomes rows 12 to 19 and the splitter row 11. For the
  // bottom and right sides a move towards zero enlarges the pane.
  const struct {
    uint8_t align;
    Rect pane;  // the size that matters: rows for top and bottom, columns for the sides
    Point from, to;
    Rect wantPane, wantSplitter;
  } cases[] = {
      {AlTop, Rect(0, 0, 40, 6), {5, 6}, {5, 9}, Rect(0, 0, 40, 9), Rect(0, 9, 40, 10)},
      {AlBottom, Rect(0, 0, 40, 6), {5, 13}, {5, 11}, Rect(0, 12, 40, 20), Rect(0, 11, 40, 12)},
      {AlLeft, Rect(0, 0, 10, 20), {10, 5}, {14, 5}, Rect(0, 0, 14, 20), Rect(14, 0, 15, 20)},
      {AlRight, Rect(0, 0, 10, 20), {29, 5}, {25, 5}, Rect(26, 0, 40, 20), Rect(25, 0, 26, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << int(c.align));
    auto* window = new View(Rect(0, 0, 40, 20));
    Root().Insert(window);
    auto* pane = new View(c.pane);
    pane->Align = c.align;
    window->Insert(pane);
    const bool rows = c.align == AlTop || c.align == AlBottom;
    auto* splitter = new Splitter(rows ? Rect(0, 0, 40, 1) : Rect(0, 0, 1, 20), c.align);
    window->Insert(splitter);
    auto* rest = new View(Rect(0, 0, 1, 1));
    rest->Align = AlClient;
    window->Insert(rest);
    // The move and the release have to be waiting before the press, because the whole drag runs
    // inside HandleEvent.
    Send(MouseEvent(EvMouseMove, c.to.x, c.to.y));
    Send(MouseEvent(EvMouseUp, c.to.x, c.to.y));
    Event down = MouseEvent(EvMouseDown, c.from.x, c.from.y);
    Root().HandleEvent(down);
    EXPECT_EQ(pane->Bounds(), c.wantPane);
    EXPECT_EQ(splitter->Bounds(), c.wantSplitter);
    // Starts with the whole window and cuts it at the splitter's inner edge, which removes the
    // splitter and the pane behind it together. For the top case rows 10 to 19 remain.
    Rect free = window->Extent();
    switch (c.align) {
      case AlTop: free.a.y = c.wantSplitter.b.y; break;
      case AlBottom: free.b.y = c.wantSplitter.a.y; break;
      case AlLeft: free.a.x = c.wantSplitter.b.x; break;
      default: free.b.x = c.wantSplitter.a.x; break;
    }
    EXPECT_EQ(rest->Bounds(), free);
    // Each case builds its own window, so this one has to leave the root before the next is
    // inserted at the same place.
    DestroyView(window);
  }
}

}  // namespace
}  // namespace lists
