// The list view over a model of numbered items: invariants under random key
// runs, what one scroll step writes, layout after resizes, sideways
// scrolling, the thumb, and the edge cases of focus and range.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/ui/ListsRig.h"
#include "ui/Commands.h"
#include "ui/ListView.h"

namespace lists {
namespace {

class ModelList : public ListView {
 public:
  using ListView::ListView;
  void GetText(int32_t index, char* text, int16_t, ListColours&) override {
    ++texts;
    std::snprintf(text, MaxItemText + 1, "Item %d", index);
  }
  int texts = 0;
};

// The characters of cells [x0, x1) of row y.
std::string CellText(int x0, int x1, int y) {
  std::string s;
  for (int x = x0; x < x1; ++x) s += char(uint8_t(VideoCell(x, y)));
  return s;
}
uint8_t AttrAt(int x, int y) { return uint8_t(VideoCell(x, y) >> 8); }

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

class ListViewTest : public ScreenTest {
 protected:
  // A list at (10, 2) of 30 x 20 cells with a vertical bar: 29 text columns.
  ModelList* MakeList(int32_t range, int16_t colWidth = 0, Rect bounds = Rect(10, 2, 40, 22)) {
    auto* list = new ModelList(bounds, colWidth, SvVBar);
    Root().Insert(list);
    list->SetRange(range);
    list->DrawView();
    return list;
  }
  void Press(KeyCode key) {
    Event e = KeyEvent(key);
    Root().HandleEvent(e);
    ResetEventQueues();  // focus notices are not looked at here
  }
  // Every row shows the model's item at its position, the focused one in
  // the focus colours, and the bar and the cursor agree with the position.
  void ExpectShowsModel(ModelList* list) {
    const Rect b = list->Bounds();
    const int h = b.b.y - b.a.y, w = b.b.x - b.a.x - 1;
    ASSERT_GE(list->Focused, 0);
    ASSERT_LT(list->Focused, list->Range);
    ASSERT_LE(list->Delta.y, list->Focused);
    ASSERT_LT(list->Focused, list->Delta.y + h);
    for (int r = 0; r < h; ++r) {
      const int index = list->Delta.y + r;
      const std::string want =
          index < list->Range ? Padded(" Item " + std::to_string(index), size_t(w)) : Padded("", size_t(w));
      ASSERT_EQ(CellText(b.a.x, b.a.x + w, b.a.y + r), want) << "row " << r;
      ASSERT_EQ(AttrAt(b.a.x, b.a.y + r), index == list->Focused ? 0x0F : 0x8F) << "row " << r;
    }
    ASSERT_EQ(list->VBar->Value, list->Delta.y);
    ASSERT_EQ(CursorPos, uint16_t((b.a.y + list->Focused - list->Delta.y) << 8 | (b.a.x + 1)));
  }
};

TEST_F(ListViewTest, TenThousandItemsKeepTheirInvariantsUnderRandomKeys) {
  ModelList* list = MakeList(10000);
  Press(KbDown);  // focus the first item
  ExpectShowsModel(list);
  std::mt19937 random(8);
  const KeyCode keys[] = {KbDown, KbDown, KbDown, KbUp, KbUp, KbPgDn, KbPgUp, KbHome, KbEnd};
  for (int step = 0; step < 3000; ++step) {
    Press(keys[random() % std::size(keys)]);
    ASSERT_NO_FATAL_FAILURE(ExpectShowsModel(list)) << "step " << step;
  }
  // Long runs in one direction cross the whole list.
  for (int i = 0; i < 600; ++i) Press(KbPgDn);
  EXPECT_EQ(list->Focused, 9999);
  ExpectShowsModel(list);
  for (int i = 0; i < 600; ++i) Press(KbPgUp);
  EXPECT_EQ(list->Focused, 0);
  ExpectShowsModel(list);
  DestroyView(list);
}

// Past 32,767 items (a folder of 100,000 files): the end, one more item,
// and the way back.
TEST_F(ListViewTest, AHundredThousandItemsReachTheirEnd) {
  ModelList* list = MakeList(100000);
  Press(KbEnd);
  EXPECT_EQ(list->Focused, 99999);
  ExpectShowsModel(list);
  Press(KbUp);
  EXPECT_EQ(list->Focused, 99998);
  ExpectShowsModel(list);
  list->SetRange(100001);
  list->SetFocused(100000, true);
  ExpectShowsModel(list);
  Press(KbHome);
  EXPECT_EQ(list->Focused, 0);
  ExpectShowsModel(list);
  DestroyView(list);
}

TEST_F(ListViewTest, KeysAtTheEndsAndPageSteps) {
  ModelList* list = MakeList(50);
  struct Case {
    KeyCode key;
    int16_t from, to;
  } cases[] = {
      {KbUp, 0, 0},      {KbDown, 49, 49}, {KbDown, 10, 11}, {KbUp, 10, 9},
      {KbPgDn, 40, 49},  {KbPgDn, 0, 19},  {KbPgUp, 19, 0},  {KbPgUp, 30, 11},
      {KbPgUp, 5, 0},    {KbHome, 30, 0},  {KbEnd, 3, 49},
  };
  for (const Case& c : cases) {
    list->SetFocused(c.from, true);
    Press(c.key);
    EXPECT_EQ(list->Focused, c.to) << "key " << std::hex << c.key << std::dec << " from " << c.from;
    ExpectShowsModel(list);
  }
  DestroyView(list);
}

TEST_F(ListViewTest, OneRowListStillPages) {
  ModelList* list = MakeList(10, 0, Rect(10, 2, 40, 3));
  EXPECT_EQ(list->VPage, 1);
  list->SetFocused(4, true);
  Press(KbPgDn);
  EXPECT_EQ(list->Focused, 5);
  Press(KbPgUp);
  Press(KbPgUp);
  EXPECT_EQ(list->Focused, 3);
  EXPECT_EQ(list->Delta.y, 3);
  DestroyView(list);
}

// With a vertical bar the items stay in one column even where two would fit,
// so the rows drawn, the clicks and the scrolling all count the same way.
TEST_F(ListViewTest, AVerticalBarKeepsOneColumn) {
  ModelList* list = MakeList(100, 10);
  EXPECT_EQ(list->Columns, 1);
  EXPECT_EQ(list->Rows, 100);
  EXPECT_EQ(CellText(10, 39, 3), Padded(" Item 1", 29));
  Event click = MouseEvent(EvMouseDown, 25, 3);  // right of the item column: no item
  Root().HandleEvent(click);
  EXPECT_EQ(list->Focused, -1);
  click = MouseEvent(EvMouseDown, 15, 3);
  Root().HandleEvent(click);
  EXPECT_EQ(list->Focused, 1);
  DestroyView(list);
}

TEST_F(ListViewTest, EmptyListIgnoresKeysAndClicks) {
  ModelList* list = MakeList(0);
  for (KeyCode k : {KbDown, KbUp, KbEnd, KbHome, KbPgDn, KbPgUp}) Press(k);
  Event click = MouseEvent(EvMouseDown, 12, 3);
  Root().HandleEvent(click);
  EXPECT_EQ(list->Focused, -1);
  EXPECT_EQ(CellText(10, 39, 2), Padded("", 29));
  DestroyView(list);
}

TEST_F(ListViewTest, RangeChangesDropOrKeepTheFocus) {
  ModelList* list = MakeList(100);
  list->SetFocused(60, true);
  list->SetRange(80);
  EXPECT_EQ(list->Focused, 60);
  list->SetRange(60);
  EXPECT_EQ(list->Focused, -1);
  EXPECT_EQ(list->Cursor, (Point{1, 0}));
  DestroyView(list);
}

TEST_F(ListViewTest, ShrinkingWhileAtTheEndScrollsBackToTheNewEnd) {
  ModelList* list = MakeList(100);
  list->SetFocused(99, true);
  EXPECT_EQ(list->Delta.y, 80);
  list->SetRange(50);
  EXPECT_EQ(list->Delta.y, 30);
  EXPECT_EQ(list->VBar->Max, 30);
  EXPECT_EQ(list->VBar->Value, 30);
  list->SetFocused(49, true);
  ExpectShowsModel(list);
  DestroyView(list);
}

TEST_F(ListViewTest, OneRowScrollWritesOneRowAndTheBar) {
  ModelList* list = MakeList(100);
  list->SetFocused(0, true);
  PoisonScreen();
  list->texts = 0;
  // A click on the bar's down arrow, released at once.
  Send(MouseEvent(EvMouseUp, 39, 21));
  Event click = MouseEvent(EvMouseDown, 39, 21);
  Root().HandleEvent(click);
  EXPECT_EQ(list->Delta.y, 1);
  EXPECT_EQ(list->texts, 1);
  EXPECT_EQ(WrittenCells(), 29 + 20);  // the new bottom row and the bar
  EXPECT_EQ(CellText(10, 39, 21), Padded(" Item 20", 29));
  for (int y = 2; y < 22; ++y) EXPECT_NE(VideoCell(39, y), Poison);
  DestroyView(list);
}

TEST_F(ListViewTest, ACoveredListIsRedrawnInFull) {
  ModelList* list = MakeList(100);
  list->SetFocused(0, true);
  auto* cover = new View(Rect(30, 10, 60, 15));  // over part of the list
  Root().Insert(cover);
  PoisonScreen();
  list->ScrollBy(0, 1);
  // Every visible cell of the client area, none under the cover.
  EXPECT_EQ(WrittenCells(), 29 * 20 - 9 * 5);
  EXPECT_EQ(VideoCell(35, 12), Poison);
  EXPECT_EQ(CellText(10, 30, 12), Padded(" Item 11", 20));
  DestroyView(cover);
  DestroyView(list);
}

TEST_F(ListViewTest, WideItemsScrollSidewaysOneCellAtATime) {
  // The file panel's case: items wider than the list.
  ModelList* list = MakeList(10, 40);
  list->SetFocused(0, true);
  int steps = 0;
  for (; steps < 50; ++steps) {
    const int32_t before = list->Delta.x;
    Press(KbRight);
    if (list->Delta.x == before) break;
    EXPECT_EQ(list->Delta.x, before + 1);
  }
  EXPECT_EQ(steps, 40 - 29);  // until the item's right edge shows beside the bar
  EXPECT_EQ(list->Delta.x, 11);
  EXPECT_EQ(CellText(10, 39, 2), Padded("", 29));  // " Item 0" is left of the view now
  for (int i = 0; i < 20; ++i) Press(KbLeft);
  EXPECT_EQ(list->Delta.x, 0);
  EXPECT_EQ(CellText(10, 39, 2), Padded(" Item 0", 29));
  DestroyView(list);
}

TEST_F(ListViewTest, ResizeMeasuresTheClientAgainstTheBarsNewPlace) {
  ModelList* list = MakeList(10, 60);
  list->SetFocused(0, true);
  for (int i = 0; i < 40; ++i) Press(KbRight);
  EXPECT_EQ(list->Delta.x, 60 - 29);
  list->Locate(Rect(10, 2, 60, 22));  // 49 text columns now
  EXPECT_EQ(list->VBar->Bounds(), Rect(49, 0, 50, 20));
  EXPECT_EQ(list->Delta.x, 60 - 49);
  EXPECT_EQ(list->LargestPosition().x, 60 - 49);
  list->Locate(Rect(10, 2, 30, 22));  // 19 text columns
  EXPECT_EQ(list->Delta.x, 60 - 49);  // within the new largest position
  EXPECT_EQ(list->LargestPosition().x, 60 - 19);
  for (int i = 0; i < 40; ++i) Press(KbRight);
  EXPECT_EQ(list->Delta.x, 60 - 19);
  DestroyView(list);
}

TEST_F(ListViewTest, DraggingTheThumbScrollsAndReleasingSetsTheBar) {
  ModelList* list = MakeList(1000);
  list->SetFocused(0, true);
  // Thumb at the track's first cell (row 3); drag it to the middle, then to
  // the last track cell, and let go there.
  std::vector<int32_t> seen, bar;
  auto look = [&] {
    seen.push_back(list->Delta.y);
    bar.push_back(list->VBar->Value);
  };
  Send(MouseEvent(EvMouseMove, 39, 12));
  Then([&] { look(); QueueEvent(MouseEvent(EvMouseMove, 39, 20)); });
  Then([&] { look(); QueueEvent(MouseEvent(EvMouseUp, 39, 20)); });
  Event down = MouseEvent(EvMouseDown, 39, 3);
  Root().HandleEvent(down);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_GT(seen[0], 0);
  EXPECT_LT(seen[0], 980);
  EXPECT_EQ(bar[0], 0) << "the bar's value is left alone while it is dragged";
  EXPECT_EQ(bar[1], 0);
  EXPECT_EQ(seen[1], 980);
  EXPECT_EQ(list->Delta.y, 980);
  EXPECT_EQ(list->VBar->Value, 980);
  EXPECT_EQ(list->Cursor, (Point{1, 0})) << "the focused item is off the screen";
  DestroyView(list);
}

// The bar's notices on a list of 100 items in 20 rows: line 1, page 19,
// largest position 80; steps that would pass an end stop at it.
TEST_F(ListViewTest, BarNoticesStepAndClampThePosition) {
  ModelList* list = MakeList(100);
  list->SetFocused(35, false);
  const struct {
    int32_t from;
    ScrollPart part;
    int32_t value, to;
  } cases[] = {
      {10, SpLineBack, 0, 9},   {0, SpLineBack, 0, 0},    {10, SpLineFwd, 0, 11},
      {80, SpLineFwd, 0, 80},   {10, SpPageBack, 0, 0},   {30, SpPageBack, 0, 11},
      {30, SpPageFwd, 0, 49},   {70, SpPageFwd, 0, 80},   {30, SpHome, 0, 0},
      {30, SpEnd, 0, 80},       {30, SpThumbSet, 55, 55}, {30, SpThumbSet, 0, 0},
      {30, SpThumbTrack, 62, 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " part " << c.part);
    list->ScrollTo(0, c.from);
    list->SyncScrollBars();
    list->ScrollBarChanged(CmdVScrollChanged, c.part, c.value, list->VBar);
    EXPECT_EQ(list->Delta.y, c.to);
    EXPECT_EQ(CellText(10, 39, 2), Padded(" Item " + std::to_string(c.to), 29));
    // A drag leaves the bar to itself; every other notice sets it and the
    // cursor (on the focused item when it shows, else at (1, 0)).
    EXPECT_EQ(list->VBar->Value, c.part == SpThumbTrack ? c.from : c.to);
    if (c.part != SpThumbTrack) {
      const bool shown = c.to <= 35 && 35 < c.to + 20;
      EXPECT_EQ(list->Cursor, (Point{1, int16_t(shown ? 35 - c.to : 0)}));
    }
  }
  // A click on the track under the thumb pages forward.
  list->ScrollTo(0, 0);
  list->SyncScrollBars();
  Send(MouseEvent(EvMouseUp, 39, 15));
  Event click = MouseEvent(EvMouseDown, 39, 15);
  Root().HandleEvent(click);
  EXPECT_EQ(list->Delta.y, 19);
  EXPECT_EQ(list->VBar->Value, 19);
  DestroyView(list);
}

TEST_F(ListViewTest, ClicksFocusAndNotifyOnce) {
  ModelList* list = MakeList(100);
  Event click = MouseEvent(EvMouseDown, 15, 7);
  Root().HandleEvent(click);
  EXPECT_EQ(list->Focused, 5);
  Event e;
  ASSERT_TRUE(PollEvent(e, EvCommand));
  EXPECT_EQ(e.command, CmdListFocusChanged);
  EXPECT_EQ(e.info, reinterpret_cast<intptr_t>(list));
  click = MouseEvent(EvMouseDown, 15, 7);
  Root().HandleEvent(click);  // the same item again: no notice
  EXPECT_FALSE(PollEvent(e, EvCommand));
  DestroyView(list);
}

// Without a vertical bar the items stand in columns, column by column.
TEST_F(ListViewTest, ColumnsWithoutAVerticalBar) {
  auto* list = new ModelList(Rect(0, 0, 40, 4), 10, 0);
  Root().Insert(list);
  list->SetRange(30);
  list->DrawView();
  EXPECT_EQ(list->Rows, 4);
  EXPECT_EQ(list->Columns, 8);
  EXPECT_EQ(CellText(0, 40, 1), " Item 1    Item 5    Item 9    Item 13  ");
  list->SetFocused(1, true);
  Press(KbRight);
  EXPECT_EQ(list->Focused, 5);
  for (int i = 0; i < 5; ++i) Press(KbRight);
  EXPECT_EQ(list->Focused, 25);
  EXPECT_EQ(list->Delta.x, 30);  // the column of item 25 is the last one shown
  EXPECT_EQ(CellText(30, 40, 1), " Item 25  ");
  Press(KbRight);
  EXPECT_EQ(list->Focused, 29);
  Press(KbHome);
  EXPECT_EQ(list->Focused, 0);
  EXPECT_EQ(list->Delta.x, 0);
  DestroyView(list);
}

}  // namespace
}  // namespace lists
