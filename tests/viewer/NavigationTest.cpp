// Navigation and scrolling over the record/row model: the key table over
// one- and many-item rows (first, last and only records, empty records,
// one-record mode, read-only structure views), the row arithmetic's
// invariants, tiny views, the scroll bar, the mouse, and a four-million
// record range whose key steps read a bounded number of records.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/viewer/ScriptedView.h"
#include "tests/viewer/ViewerRig.h"
#include "ui/Commands.h"
#include "viewer/ObjectViewTitle.h"

namespace viewer_rig {
namespace {

// Checks that keys, scroll bar and mouse move a view's cursor and top correctly, on a view whose
// item counts the tests set by hand. Make builds a view over a stamped disk and records it in
// views; a test then shapes its items, drives it and reads back the positions. A position is a
// record and a row, where row -1 is the line heading the record, so a record of n rows takes n + 1
// lines. Tests that send events through Root insert the view there first; others call it directly.
// Item counts must be set before a position that depends on them.
class NavigationTest : public ViewsTest<ScriptedView> {
 protected:
  // The disk has 2048 sectors, which limits how many records a view can really read. When the open
  // fails, the fatal assertion in SetUp keeps the test body from running.
  void SetUp() override {
    ViewsTest::SetUp();
    disk = OpenStamped(2048);
    ASSERT_NE(disk, nullptr);
  }
  // The count becomes the sector count of the range, so one record stands for one sector. The view
  // is added to views but not to Root, and tests that dispose of it themselves must also take it
  // off the list.
  ScriptedView* Make(int32_t count, int16_t perRow, Rect bounds = Rect(0, 0, 80, 25), PhysicalDisk* on = nullptr) {
    ObjectDescriptor slot;
    InitDescriptor(slot, nullptr, on ? on : disk, ObjectKind::SectorRange);
    slot.Range.SectorCount = count;
    slot.CursorItem = 0;
    slot.ViewKind = ViewKind::Hex;
    auto* v = new ScriptedView(bounds, slot, perRow);
    views.push_back(v);
    return v;
  }
  // The key goes straight to the view, past Root and the focus, so it also works for a view that
  // was not inserted.
  static void Press(ScriptedView* v, KeyCode key) {
    Event e = KeyEvent(key);
    v->HandleEvent(e);
  }
  PhysicalDisk* disk = nullptr;
};

// One row of the key table: how the view is set up, where the cursor starts, the key, and where
// the key should lead.
struct NavCase {
  const char* name;
  int16_t perRow;  // 16: hex-like, 512 items a record; 1: four items a record unless listed
  int32_t count;
  // Item counts that differ from the default, by record: {{4, 0}} empties record 4, and {{3, 40}}
  // leaves record 3 with two full rows and one of 8 items.
  std::map<int32_t, int32_t> items;
  bool oneRecord, edit;
  int32_t rec, item, col;
  KeyCode key;
  // False means NavigateKey must refuse the key; the wanted position is then not compared and its
  // zeros mean nothing.
  bool moves;
  int32_t wantRec, wantItem, wantCol;
};

// The targets of the page keys follow from a page of 22 lines in which record lines count too.
// From item 323, row 20 of record 0, eleven lines reach row 31, the twelfth is the line of record
// 1 and the twenty-second is its row 9: item 9 * 16 + 3 = 147. A page that ends on a record line
// is moved to a neighbouring row, as from row 10, where 22 lines down is the line of record 1 and
// the cursor stops on row 31, item 496.
TEST_F(NavigationTest, KeysLeadWhereTheTableSays) {
  const NavCase cases[] = {
      // Structure view, one item a row, read-only.
      {"up in a record", 1, 10, {}, false, false, 3, 2, 0, KbUp, true, 3, 1, 0},
      {"up to the previous record's last row", 1, 10, {}, false, false, 3, 0, 0, KbUp, true, 2, 3, 0},
      {"up on the first record", 1, 10, {}, false, false, 0, 0, 0, KbUp, true, 0, 0, 0},
      {"down to the next record", 1, 10, {}, false, false, 3, 3, 0, KbDown, true, 4, 0, 0},
      {"down on the last record", 1, 10, {}, false, false, 9, 3, 0, KbDown, true, 9, 3, 0},
      {"left does nothing read-only", 1, 10, {}, false, false, 3, 2, 0, KbLeft, false, 0, 0, 0},
      {"right does nothing read-only", 1, 10, {}, false, false, 3, 2, 0, KbRight, false, 0, 0, 0},
      {"home goes to the first record", 1, 10, {}, false, false, 5, 2, 0, KbHome, true, 0, 0, 0},
      {"end goes to the last record", 1, 10, {}, false, false, 5, 2, 0, KbEnd, true, 9, 3, 0},
      {"ctrl+home", 1, 10, {}, false, false, 5, 2, 0, KbCtrlHome, true, 0, 0, 0},
      {"ctrl+end", 1, 10, {}, false, false, 5, 2, 0, KbCtrlEnd, true, 9, 3, 0},
      {"ctrl+pgup keeps the item", 1, 10, {}, false, false, 5, 2, 0, KbCtrlPgUp, true, 0, 2, 0},
      {"ctrl+pgdn keeps the item", 1, 10, {}, false, false, 5, 2, 0, KbCtrlPgDn, true, 9, 2, 0},
      {"shift bits are dropped", 1, 10, {}, false, false, 3, 2, 0, KbUp | 0x03, true, 3, 1, 0},
      // Empty records: the cursor sits on item 0, never on -1.
      {"down into an empty record", 1, 10, {{4, 0}}, false, false, 3, 3, 0, KbDown, true, 4, 0, 0},
      {"down out of an empty record", 1, 10, {{4, 0}}, false, false, 4, 0, 0, KbDown, true, 5, 0, 0},
      {"up into an empty record", 1, 10, {{4, 0}}, false, false, 5, 0, 0, KbUp, true, 4, 0, 0},
      {"end of an empty last record", 1, 10, {{9, 0}}, false, false, 5, 2, 0, KbEnd, true, 9, 0, 0},
      {"ctrl+end onto an empty record", 1, 10, {{9, 0}}, false, false, 5, 2, 0, KbCtrlEnd, true, 9, 0, 0},
      // The only record.
      {"down in the only record", 1, 1, {}, false, false, 0, 3, 0, KbDown, true, 0, 3, 0},
      {"pgdn in the only record", 1, 1, {}, false, false, 0, 0, 0, KbPgDn, true, 0, 3, 0},
      {"pgup in the only record", 1, 1, {}, false, false, 0, 3, 0, KbPgUp, true, 0, 0, 0},
      {"no records at all", 1, 0, {}, false, false, 0, 0, 0, KbDown, true, 0, 0, 0},
      // One-record mode never crosses records but with the page keys.
      {"one-record up stays", 1, 10, {}, true, false, 3, 0, 0, KbUp, true, 3, 0, 0},
      {"one-record down stays", 1, 10, {}, true, false, 3, 3, 0, KbDown, true, 3, 3, 0},
      {"one-record pgdn", 1, 10, {}, true, false, 3, 1, 0, KbPgDn, true, 4, 1, 0},
      {"one-record pgdn on the last", 1, 10, {}, true, false, 9, 1, 0, KbPgDn, true, 9, 3, 0},
      {"one-record pgup on the first", 1, 10, {}, true, false, 0, 2, 0, KbPgUp, true, 0, 2, 0},
      {"one-record ctrl+end", 1, 10, {}, true, false, 3, 1, 0, KbCtrlEnd, true, 3, 3, 0},
      {"one-record left in edit mode", 1, 10, {}, true, true, 3, 0, 0, KbLeft, true, 3, 0, 0},
      // Structure view in edit mode: Left and Right cross rows and records.
      {"left to the previous record", 1, 10, {}, false, true, 3, 0, 0, KbLeft, true, 2, 3, 0},
      {"right to the next record", 1, 10, {}, false, true, 2, 3, 0, KbRight, true, 3, 0, 0},
      {"right to the next row", 1, 10, {}, false, true, 2, 1, 0, KbRight, true, 2, 2, 0},
      {"home in edit mode stays", 1, 10, {}, false, true, 5, 2, 0, KbHome, true, 5, 2, 0},
      // Hex-like view: 16 items a row, 32 rows a record.
      {"right off the last byte", 16, 10, {}, false, false, 2, 511, 15, KbRight, true, 3, 0, 0},
      {"left off the first byte", 16, 10, {}, false, false, 3, 0, 0, KbLeft, true, 2, 511, 15},
      {"left on the first byte of the object", 16, 10, {}, false, false, 0, 0, 0, KbLeft, true, 0, 0, 0},
      {"right on the last byte of the object", 16, 10, {}, false, false, 9, 511, 15, KbRight, true, 9, 511, 15},
      {"right to the next row", 16, 10, {}, false, false, 2, 15, 15, KbRight, true, 2, 16, 0},
      {"up keeps the column across records", 16, 10, {}, false, false, 3, 5, 5, KbUp, true, 2, 501, 5},
      {"down keeps the column across records", 16, 10, {}, false, false, 2, 501, 5, KbDown, true, 3, 5, 5},
      {"home", 16, 10, {}, false, false, 3, 37, 5, KbHome, true, 3, 32, 0},
      {"end", 16, 10, {}, false, false, 3, 37, 5, KbEnd, true, 3, 47, 15},
      {"end of a short last row", 16, 10, {{3, 40}}, false, false, 3, 33, 1, KbEnd, true, 3, 39, 7},
      {"pgdn within a record", 16, 10, {}, false, false, 0, 0, 0, KbPgDn, true, 0, 352, 0},
      {"pgdn into the next record", 16, 10, {}, false, false, 0, 323, 3, KbPgDn, true, 1, 147, 3},
      {"pgdn onto a record line", 16, 10, {}, false, false, 0, 160, 0, KbPgDn, true, 0, 496, 0},
      {"pgdn on the last screen", 16, 10, {}, false, false, 9, 500, 4, KbPgDn, true, 9, 500, 4},
      {"pgup into the previous record", 16, 10, {}, false, false, 1, 144, 0, KbPgUp, true, 0, 320, 0},
      {"pgup onto a record line", 16, 10, {}, false, false, 1, 336, 0, KbPgUp, true, 1, 0, 0},
      {"pgup on the first screen", 16, 10, {}, false, false, 0, 80, 0, KbPgUp, true, 0, 0, 0},
      {"ctrl+end", 16, 10, {}, false, false, 0, 3, 3, KbCtrlEnd, true, 9, 496, 0},
      {"hex down out of an empty record", 16, 10, {{4, 0}}, false, false, 4, 0, 0, KbDown, true, 5, 0, 0},
      {"hex left into an empty record", 16, 10, {{4, 0}}, false, false, 5, 0, 0, KbLeft, true, 4, 0, 0},
      {"hex ctrl+pgdn", 16, 10, {}, false, false, 2, 20, 4, KbCtrlPgDn, true, 9, 20, 4},
  };
  for (const NavCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedView* v = Make(c.count, c.perRow);
    // A case that lists its own item counts runs with hexLike off. The records it does not list
    // then get 512 items by default, so they still have 32 rows of 16.
    v->hexLike = c.perRow > 1 && c.items.empty();
    v->items = c.items;
    if (c.perRow > 1 && !c.items.empty()) v->defaultItems = 512;
    v->OneRecordMode = c.oneRecord;
    if (c.edit) v->State |= SfEditMode;
    v->SetPosition(c.rec, c.item, c.col, true);
    // Proves that the start is the one the table names. A start that was clamped to another place
    // would make the comparison below meaningless.
    ASSERT_EQ(v->Descriptor.CursorRecord, c.count > 0 ? c.rec : 0);
    ASSERT_EQ(v->Descriptor.CursorItem, c.item);
    // No case wants -9, so a key that is accepted but leaves an output unwritten fails the
    // comparison.
    int32_t rec = -9, item = -9, col = -9;
    EXPECT_EQ(v->NavigateKey(c.key, rec, item, col), c.moves);
    if (c.moves) {
      EXPECT_EQ(rec, c.wantRec);
      EXPECT_EQ(item, c.wantItem);
      EXPECT_EQ(col, c.wantCol);
    }
    // Make put this view last in views. It has to leave the list once disposed of, or the list
    // would keep a pointer to a dead view.
    DisposeView(v);
    views.pop_back();
  }
}

// A hundred records of 0, 1, 5 and 40 items, 16 to a row.
class RowModel : public NavigationTest {
 protected:
  // Item counts repeat every four records and give 0, 1, 1 and 3 rows. With the record lines, four
  // records take 1 + 2 + 2 + 4 = 9 lines, and the whole object takes 225. An empty record has its
  // line and no row at all.
  ScriptedView* MakeModel(Rect bounds = Rect(0, 0, 80, 25)) {
    ScriptedView* v = Make(100, 16, bounds);
    for (int r = 0; r < 100; ++r) v->items[r] = std::array<int, 4>{0, 1, 5, 40}[size_t(r % 4)];
    return v;
  }
};

// AdvanceRows turns a distance from the top into a position; ScreenRowOf and RowDistance turn a
// position back into a screen row or a distance. Each walk is therefore checked by converting its
// result back.
TEST_F(RowModel, AdvanceRowsAndTheScreenRowsAgree) {
  ScriptedView* v = MakeModel();
  const int32_t r = v->DataRowCount();
  // The page is two lines shorter than the part of the screen that shows data: 24 lines below the
  // title, of which 22 count.
  ASSERT_EQ(r, 22);
  // The fixed seed gives the same tops on every run, so a failing round can be repeated.
  std::mt19937 random(15);
  for (int round = 0; round < 20; ++round) {
    v->TopRecord = int32_t(random() % 25);
    // Picks from -1, the record line, up to the last row: record 3 with its 3 rows gives -1 to 2,
    // and an empty record can give nothing but -1.
    v->TopRow = int32_t(random() % uint32_t(v->RowCountOf(v->TopRecord) + 1)) - 1;
    SCOPED_TRACE(testing::Message() << "top " << v->TopRecord << "," << v->TopRow);
    for (int32_t n = 0; n < 25 - v->FirstDataRow(); ++n) {
      int32_t rec = 0, row = 0;
      v->AdvanceRows(n, rec, row);
      ASSERT_EQ(v->ScreenRowOf(rec, row), n + v->FirstDataRow()) << "n " << n;
    }
    // Runs from -65 to 65 lines, well beyond the screen on both sides, where ScreenRowOf has no
    // row to give but RowDistance must still be exact.
    for (int32_t n = -3 * r + 1; n < 3 * r; ++n) {
      int32_t rec = 0, row = 0;
      v->AdvanceRows(n, rec, row);
      if (rec == 0 && row == -1) continue;  // clamped at the object's start
      ASSERT_EQ(v->RowDistance(rec, row), n) << "n " << n;
    }
    int32_t rec = 0, row = 0;
    v->AdvanceRows(3 * r + 5, rec, row);
    // RowDistance stops counting at some distance instead of walking the whole object: 65 lines
    // below the top still had its number, 71 lines gets FarBelow.
    EXPECT_EQ(v->RowDistance(rec, row), FarBelow);
    EXPECT_EQ(v->ScreenRowOf(rec, row), -1);
  }
}

// The two ends differ. A walk past the start stops on the line of record 0, since that is the
// first line of the object, while a walk past the end stops on the last row of record 99, which
// has 40 items in 3 rows.
TEST_F(RowModel, TheEndsOfTheObjectClampTheWalk) {
  ScriptedView* v = MakeModel();
  int32_t rec = 0, row = 0;
  v->TopRecord = 98;
  v->TopRow = -1;
  v->AdvanceRows(500, rec, row);
  EXPECT_EQ(rec, 99);
  EXPECT_EQ(row, 2) << "the last row of the last record, not a record line";
  v->TopRecord = 2;
  v->TopRow = 0;
  v->AdvanceRows(-500, rec, row);
  EXPECT_EQ(rec, 0);
  EXPECT_EQ(row, -1);
}

// Views of one to three rows: R is -1, 0 or 1 and the cursor stays on the
// screen whatever the key.
TEST_F(RowModel, TinyViewsStillFollowTheCursor) {
  for (int height = 1; height <= 3; ++height) {
    for (bool titled : {false, true}) {
      // With a title, a view of height 1 would have no line left for data.
      if (titled && height == 1) continue;
      SCOPED_TRACE(testing::Message() << "height " << height << (titled ? " with title" : ""));
      ScriptedView* v = MakeModel(Rect(0, 0, 80, int16_t(height)));
      if (!titled) {
        // The pointer is cleared before the relayout, so that the layout sees a view without a
        // title and gives its line to the data, although the bounds stay the same.
        DestroyView(v->Title);
        v->Title = nullptr;
        v->SetBoundsAndRelayout(v->Bounds());
      }
      v->SetPosition(0, 0, 0, true);
      std::mt19937 random{uint32_t(height)};
      const KeyCode keys[] = {KbDown, KbDown, KbUp, KbPgDn, KbPgUp, KbRight, KbLeft, KbCtrlEnd, KbCtrlHome};
      for (int i = 0; i < 200; ++i) {
        const KeyCode key = keys[random() % std::size(keys)];
        Press(v, key);
        // Checked after each key and not just at the end, since a later key could bring a lost
        // cursor back onto the screen.
        ASSERT_NE(v->ScreenRowOf(v->Descriptor.CursorRecord, v->CursorRow), -1)
            << "after key " << std::hex << key << " at step " << std::dec << i;
      }
      Press(v, KbCtrlHome);
      Press(v, KbPgDn);
      // The record weighs 1000, so a cursor in a later record gives a positive sum. Record 0 is
      // empty, which means PgDn has to leave it, although a page of R lines would be no step
      // forward when R is -1 or 0.
      EXPECT_GT(v->Descriptor.CursorRecord * 1000 + v->CursorRow, 0) << "PgDn moves forward even here";
      DisposeView(v);
      views.pop_back();
    }
  }
}

// A thumb value runs from 0 to 1000 and selects record (count - 1) * value / 1000, rounded down.
// Count 7 and value 450 give 2700 / 1000, record 2.
TEST_F(RowModel, TheThumbMapsToWholeRecordsBothWays) {
  for (int32_t count : {2, 7, 1001, 1002, 1500, 2000, 2001, 1000000}) {
    SCOPED_TRACE(count);
    ScriptedView* v = Make(std::min(count, 2048), 16);
    v->hexLike = true;
    // More records than the disk has: the count is all the bar looks at.
    v->Descriptor.Range.SectorCount = count;
    int32_t last = -1;
    for (int32_t value = 0; value <= 1000; value += 50) {
      v->ScrollBarChanged(CmdVScrollChanged, SpThumbSet, value, v->VBar);
      EXPECT_EQ(v->TopRow, -1);
      // The product is taken in 64 bits: for a range of four million records, 3999999 * 1000 no
      // longer fits in 32.
      EXPECT_EQ(v->TopRecord, int32_t(int64_t(count - 1) * value / 1000));
      EXPECT_GE(v->TopRecord, last);
      last = v->TopRecord;
      if (count - 1 >= 1000) {
        EXPECT_NEAR(v->VBar->Value, value, 1) << "the thumb stays where it was put";
      } else {
        // Fewer records than thumb places: the thumb shown leads back to
        // the same record.
        const int32_t top = v->TopRecord;
        // Feeds the bar's own value back in. With 7 records, record 2 must not be shown at 333,
        // because 6 * 333 / 1000 gives record 1; 334 leads back to record 2.
        v->ScrollBarChanged(CmdVScrollChanged, SpThumbSet, v->VBar->Value, v->VBar);
        EXPECT_EQ(v->TopRecord, top);
      }
    }
    // The loop ended with the value 1000, so the last record must be reachable and the thumb must
    // sit at the very end.
    EXPECT_EQ(v->TopRecord, count - 1);
    EXPECT_EQ(v->VBar->Value, 1000);
    DisposeView(v);
    views.pop_back();
  }
}

// With one record the thumb has no other record to choose, so its range is spread over the rows: 0
// is the record line and 1000 is row 30 of rows 0 to 31.
TEST_F(RowModel, TheThumbOfASingleRecordMovesByRows) {
  ScriptedView* v = Make(1, 16);
  v->hexLike = true;  // 32 rows
  v->ScrollBarChanged(CmdVScrollChanged, SpThumbSet, 1000, v->VBar);
  EXPECT_EQ(v->TopRecord, 0);
  EXPECT_EQ(v->TopRow, 30) << "the second-to-last row at the top";
  v->ScrollBarChanged(CmdVScrollChanged, SpThumbSet, 0, v->VBar);
  EXPECT_EQ(v->TopRow, -1);
  EXPECT_EQ(v->VBar->Value, 0);
  // A single record without rows: no division by its row count.
  v->hexLike = false;
  // With hexLike off and no default items the record has no rows, and both directions, top to
  // thumb and thumb to top, have to cope with that.
  v->defaultItems = 0;
  v->SyncScrollBars();
  EXPECT_EQ(v->VBar->Value, 0);
  v->ScrollBarChanged(CmdVScrollChanged, SpThumbSet, 500, v->VBar);
  EXPECT_EQ(v->TopRecord, 0);
}

// A press and release on the thumb, through the bar as the mouse reaches
// it, leaves the top where it was; with more records than thumb places one
// place spans several records.
TEST_F(RowModel, APlainClickOnTheThumbKeepsTheTop) {
  // The tops are mostly ones that a thumb value cannot express. Among 2000 records, value 1 gives
  // record 1 and value 2 gives record 3, so record 2 would be lost if a click without movement
  // applied the thumb's value again.
  struct Case {
    int32_t count, top, topRow;
  } cases[] = {
      {1, 0, 7}, {7, 3, -1}, {1002, 1000, -1}, {2000, 2, -1}, {2000, 1999, -1}, {1000000, 12345, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " records, top " << c.top);
    ScriptedView* v = Make(std::min(c.count, 2048), 16);
    v->hexLike = true;
    v->Descriptor.Range.SectorCount = c.count;
    Root().Insert(v);
    v->TopRecord = c.top;
    v->TopRow = c.topRow;
    // The top was assigned directly, so the bar has to be brought up to date before its value is
    // used to find the thumb.
    v->SyncScrollBars();
    Rect thumb;
    v->VBar->GetPartRect(v->VBar->Value, BpThumb, thumb);
    ASSERT_FALSE(thumb.Empty());
    // The corner of the thumb is in the bar's own coordinates, and an event sent through Root
    // needs screen coordinates.
    Point at = thumb.a;
    v->VBar->MakeGlobal(at, at);
    // The release is queued before the press is handed over, so that a handler tracking the mouse
    // inside HandleEvent finds it waiting.
    Send(MouseEvent(EvMouseUp, at.x, at.y, 0));
    Event e = MouseEvent(EvMouseDown, at.x, at.y);
    Root().HandleEvent(e);
    EXPECT_EQ(v->TopRecord, c.top);
    EXPECT_EQ(v->TopRow, c.topRow);
    DisposeView(v);
    views.pop_back();
  }
}

TEST_F(RowModel, BarLinesAndPagesMoveTheTopNotTheCursor) {
  ScriptedView* v = MakeModel();
  v->SetPosition(3, 0, 0, true);
  const int32_t cursor = v->Descriptor.CursorRecord;
  // Set after SetPosition, which may scroll, so that the steps below start from a known line.
  v->TopRecord = 3;
  v->TopRow = -1;
  v->ScrollBarChanged(CmdVScrollChanged, SpLineFwd, 0, v->VBar);
  EXPECT_EQ(v->TopRecord, 3);
  EXPECT_EQ(v->TopRow, 0);
  v->ScrollBarChanged(CmdVScrollChanged, SpLineBack, 0, v->VBar);
  v->ScrollBarChanged(CmdVScrollChanged, SpLineBack, 0, v->VBar);
  // Two lines back from row 0 of record 3: the first reaches its record line, the second the last
  // row of record 2.
  EXPECT_EQ(v->TopRecord, 2);
  EXPECT_EQ(v->TopRow, 0) << "record 2 has one row";
  v->ScrollBarChanged(CmdVScrollChanged, SpPageFwd, 0, v->VBar);
  // Record 2, row 0 was the top, so after one page forward it lies exactly 22 lines above the new
  // top.
  EXPECT_EQ(v->RowDistance(2, 0), -22);
  v->ScrollBarChanged(CmdVScrollChanged, SpPageBack, 0, v->VBar);
  EXPECT_EQ(v->TopRecord, 2);
  EXPECT_EQ(v->TopRow, 0);
  v->ScrollBarChanged(CmdVScrollChanged, SpHome, 0, v->VBar);
  EXPECT_EQ(v->TopRow, 0) << "home and end are not handled";
  EXPECT_EQ(v->Descriptor.CursorRecord, cursor);
}

TEST_F(RowModel, OneRecordModeScrollsWithinTheTopRecordAndPagesOneRecordAtATime) {
  ScriptedView* v = Make(10, 1);
  v->OneRecordMode = 1;
  v->defaultItems = 30;  // more rows than the 22 of a page
  v->SetPosition(4, 0, 0, true);
  EXPECT_EQ(v->TopRecord, 4);
  v->ScrollBarChanged(CmdVScrollChanged, SpLineBack, 0, v->VBar);
  EXPECT_EQ(v->TopRecord, 4) << "a line up from the record line would leave the record";
  EXPECT_EQ(v->TopRow, -1);
  for (int i = 0; i < 20; ++i) v->ScrollBarChanged(CmdVScrollChanged, SpLineFwd, 0, v->VBar);
  EXPECT_EQ(v->TopRecord, 4);
  // Row 29 is the last of 30, and 7 + 22 = 29: the lines stop there although twenty steps from row
  // -1 would have reached row 19.
  EXPECT_EQ(v->TopRow, 7) << "stops once the last row is on the screen";
  v->ScrollBarChanged(CmdVScrollChanged, SpPageFwd, 0, v->VBar);
  EXPECT_EQ(v->TopRecord, 5);
  // A page changes the record and keeps the row at the top, unlike a line step, which stays in the
  // record.
  EXPECT_EQ(v->TopRow, 7);
  v->TopRecord = 9;
  v->ScrollBarChanged(CmdVScrollChanged, SpPageFwd, 0, v->VBar);
  EXPECT_EQ(v->TopRecord, 10) << "one step past the last: the end marker";
  v->ScrollBarChanged(CmdVScrollChanged, SpPageFwd, 0, v->VBar);
  EXPECT_EQ(v->TopRecord, 10);
}

// Items are 3 columns wide from x = 7, so x = 22 is column 5 and in row 2 gives item 2 * 16 + 5 =
// 37. On a short row the column is cut back: x = 30 is column 7, but record 2 has 5 items and the
// cursor goes to item 4.
TEST_F(RowModel, ClicksPlaceTheCursorAndADoubleClickOnItActivates) {
  ScriptedView* v = MakeModel();
  v->hexLike = false;
  Root().Insert(v);
  v->SetPosition(3, 0, 0, true);
  v->TopRecord = 3;
  v->TopRow = -1;
  // Rows from y = 1: record 3's line, its 40 items in 3 rows, record 4's line...
  struct Click {
    int x, y;
    int32_t rec, item;
  } clicks[] = {
      {7, 3, 3, 16},       // row 1 of record 3, column 0
      {7 + 3 * 5, 4, 3, 37},  // row 2, column 5
      {30, 1, 2, 4},       // the top record's line: the previous record's last row
      {10, 5, 4, 0},       // record 4's line: its row 0
      {7, 22, 11, 32},     // far down: record 11, row 2
  };
  for (const Click& c : clicks) {
    Send(MouseEvent(EvMouseUp, c.x, c.y, 0));
    Event e = MouseEvent(EvMouseDown, c.x, c.y);
    Root().HandleEvent(e);
    EXPECT_EQ(v->Descriptor.CursorRecord, c.rec) << c.x << "," << c.y;
    EXPECT_EQ(v->Descriptor.CursorItem, c.item) << c.x << "," << c.y;
    // Placing the cursor may scroll the view, and the y values in the table hold just for this
    // top.
    v->TopRecord = 3;
    v->TopRow = -1;
  }
  EXPECT_EQ(v->activations, 0);
  // Puts the cursor on item 16 beforehand, the item under x = 7, y = 3, because a double click
  // activates the item the cursor is already on.
  v->SetPosition(3, 16, 0, true);
  v->TopRecord = 3;
  v->TopRow = -1;
  Event e = MouseEvent(EvMouseDown, 7, 3, 1, true);
  Root().HandleEvent(e);
  EXPECT_EQ(v->activations, 1);
  // A double click on a record line is only a click.
  Send(MouseEvent(EvMouseUp, 10, 5, 0));
  // The event is built anew because HandleEvent may change the one it was given.
  e = MouseEvent(EvMouseDown, 10, 5, 1, true);
  Root().HandleEvent(e);
  EXPECT_EQ(v->activations, 1);
}

// From this top the object takes six lines, y = 1 to 6, so y = 20 is well past its end.
TEST_F(RowModel, AClickBelowTheEndLandsOnTheLastRowOfTheLastRecord) {
  ScriptedView* v = MakeModel();
  Root().Insert(v);
  v->TopRecord = 98;
  v->TopRow = -1;
  Send(MouseEvent(EvMouseUp, 10, 20, 0));
  Event e = MouseEvent(EvMouseDown, 10, 20);
  Root().HandleEvent(e);
  EXPECT_EQ(v->Descriptor.CursorRecord, 99);
  EXPECT_EQ(v->CursorRow, 2);
}

// One HandleEvent call carries out the whole drag, so the moves and the release are queued before
// the press. The press is on item 1, the moves go to item 20 and then to row 2, column 2, item 34.
// The block's end is exclusive, hence 35.
TEST_F(RowModel, DraggingExtendsTheSelection) {
  ScriptedView* v = MakeModel();
  Root().Insert(v);
  v->SetPosition(3, 0, 0, true);
  v->TopRecord = 3;
  v->TopRow = -1;
  Send(MouseEvent(EvMouseMove, 7 + 3 * 4, 3, 1));
  Send(MouseEvent(EvMouseMove, 7 + 3 * 2, 4, 1));
  Send(MouseEvent(EvMouseUp, 7 + 3 * 2, 4, 0));
  Event e = MouseEvent(EvMouseDown, 7 + 3 * 1, 2);
  Root().HandleEvent(e);
  const ObjectDescriptor& d = v->Descriptor;
  EXPECT_EQ(d.CursorItem, 34);
  EXPECT_EQ(d.BlockBeginRecord, 3);
  EXPECT_EQ(d.BlockBeginOffset, 1) << "from the pressed item";
  EXPECT_EQ(d.BlockEndOffset, 35) << "to past the released one";
  EXPECT_EQ(v->Extending, 0);
}

// Four million sectors: every key step reads a bounded number of records,
// however far the cursor goes, and PgDn after a far thumb move pages from
// the cursor's own row.
TEST_F(NavigationTest, KeyStepsOverFourMillionRecordsReadABoundedNumberOfRecords) {
  const img::Scoped image(img::Sparse(4000000));
  ASSERT_FALSE(image.path.empty());
  // The disk opened by SetUp is detached here, so each view below is given big explicitly; without
  // it Make would fall back on disk.
  host::DetachAllDisks();
  PhysicalDisk* big = OpenImage(image);
  ASSERT_NE(big, nullptr);
  ASSERT_GE(big->TotalSectors, 4000000);
  for (int16_t perRow : {16, 1}) {
    SCOPED_TRACE(perRow == 16 ? "hex-like" : "one row a record");
    ScriptedView* v = Make(4000000, perRow, Rect(0, 0, 80, 25), big);
    v->hexLike = perRow == 16;
    // One item a record makes two lines of it, the record line and one row, when hexLike is off.
    v->defaultItems = 1;
    Root().Insert(v);
    v->SetPosition(0, 0, 0, true);
    // Eight screens of 25 lines, 200 reads: enough for drawing and short walks, far too few for a
    // walk across the range.
    const int bound = 8 * 25;
    // The order matters, as each step starts where the last one left the view. Thumb steps move
    // the top and leave the cursor far behind, for instance at the last record while the top is at
    // record 0, and the key that follows has to bridge that gap without reading the records
    // between.
    struct Step {
      KeyCode key;
      int32_t thumb;  // -1: a key
    } steps[] = {{KbCtrlEnd, -1}, {KbPgUp, -1},     {KbUp, -1},       {KbDown, -1},    {KbPgDn, -1},
                 {KbCtrlHome, -1}, {KbPgDn, -1},    {KbCtrlPgDn, -1}, {KbEnd, -1},     {KbCtrlPgUp, -1},
                 {0, 500},         {KbPgDn, -1},    {0, 990},         {KbPgUp, -1},    {KbRight, -1},
                 {KbLeft, -1},     {KbCtrlEnd, -1}, {0, 0},           {KbPgDn, -1}};
    for (const Step& s : steps) {
      v->reads = 0;
      if (s.thumb >= 0) {
        v->ScrollBarChanged(CmdVScrollChanged, SpThumbSet, s.thumb, v->VBar);
        // Draws at once, so that the reads for showing the new top count towards this step.
        v->DrawView();
      } else {
        Press(v, s.key);
      }
      EXPECT_LE(v->reads, bound) << "key " << std::hex << s.key << " thumb " << std::dec << s.thumb;
      if (s.key == KbCtrlEnd) {
        EXPECT_EQ(v->Descriptor.CursorRecord, 3999999);
      }
    }
    // Thumb to the middle, cursor at the start: PgDn pages from the cursor.
    v->SetPosition(0, 0, 0, true);
    v->ScrollBarChanged(CmdVScrollChanged, SpThumbSet, 500, v->VBar);
    v->reads = 0;
    Press(v, KbPgDn);
    EXPECT_LE(v->reads, bound);
    if (perRow == 16) {
      EXPECT_EQ(v->Descriptor.CursorRecord, 0);
      // From row 0, a page of 22 lines stays inside the 32 rows of record 0.
      EXPECT_EQ(v->CursorRow, 22);
    } else {
      // At two lines a record, 22 lines are 11 records.
      EXPECT_EQ(v->Descriptor.CursorRecord, 11);
    }
    EXPECT_NE(v->ScreenRowOf(v->Descriptor.CursorRecord, v->CursorRow), -1);
    DisposeView(v);
    views.pop_back();
  }
}

}  // namespace
}  // namespace viewer_rig
