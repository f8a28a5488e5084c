// Running the disk window's menu bar by keys and mouse, and popup boxes at
// the screen's edges.
#include <gtest/gtest.h>

#include "tests/ui/ScriptedUi.h"
#include "tests/ui/TestWindows.h"
#include "ui/ExecMenu.h"
#include "ui/PopupMenu.h"

namespace {

using scripted::UiTest;
using V = std::vector<uint16_t>;

constexpr uint8_t TopLeft = 0xC9, TopRight = 0xBB, Vertical = 0xBA;

class ExecMenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window = new MenuBarWindow(Rect(0, 0, 80, 25));
    ASSERT_NE(window, nullptr);
    TheScreenView->Insert(window);
    CommandSet.set();  // every command enabled unless a test says otherwise
  }
  void TearDown() override {
    DestroyView(window);
    UiTest::TearDown();
  }
  // Whether a box frame starts at (x, y).
  static bool BoxAt(int x, int y) { return Ch(x + 1, y) == TopLeft; }
  MenuBarWindow* window = nullptr;
};

TEST_F(ExecMenuTest, AltLetterInTheRussianLayoutOpensItsBox) {
  EnableCommand(CmdDrive, false);
  KeyFlags |= KfRussian;
  Char('o', host::ModAlt);
  Then([] {
    // " &Open " spans columns 0-5; its box opens below it at column 0.
    EXPECT_TRUE(BoxAt(0, 1));
    EXPECT_EQ(Ch(26, 1), TopRight);
    EXPECT_EQ(Text(2, 2, 8), " Drive..");
    EXPECT_EQ(Attr(3, 2), 0x08);  // current, dimmed (the command is disabled)
    EXPECT_EQ(Attr(0, 0) & 0xF0, 0x00);  // the bar item is current: black background
  });
  Key(0x1C);  // Enter: a disabled command can still be chosen
  Run();
  EXPECT_EQ(window->commands, V{CmdDrive});
  EXPECT_FALSE(BoxAt(0, 1));
  EXPECT_EQ(Attr(2, 0), 0x70);  // the bar item no longer current
}

TEST_F(ExecMenuTest, ShortcutsAndHotLettersWhileABoxIsOpen) {
  struct Case {
    const char* name;
    std::function<void()> keys;
    uint16_t command;
  } cases[] = {
      {"Ctrl+P in the Goto box", [] { Char('g', host::ModAlt); Char('p', host::ModCtrl); },
       CmdPartitions},
      {"Alt+X in the Open box", [] { Char('o', host::ModAlt); Char('x', host::ModAlt); },
       CmdQuit},
      {"hot letter q", [] { Char('o', host::ModAlt); Char('q'); }, CmdQuit},
      {"key text hot letter 2", [] { Char('g', host::ModAlt); Char('2'); }, CmdGotoMftMirror},
      {"Del from the Help box", [] { Char('h', host::ModAlt); Key(0x53, 0, true); },
       CmdRemoveNtFile},
      {"Right then Down twice", [] {
         Char('o', host::ModAlt); Key(0x4D, 0, true); Key(0x50, 0, true); Key(0x1C);
       }, CmdToggleFilesPanel},
      {"Up wraps past the separator", [] {
         Char('o', host::ModAlt); Key(0x48, 0, true); Key(0x1C);
       }, CmdQuit},
  };
  for (const Case& c : cases) {
    window->commands.clear();
    c.keys();
    Run();
    EXPECT_EQ(window->commands, V{c.command}) << c.name;
    EXPECT_FALSE(BoxAt(0, 1)) << c.name;
  }
}

// The window's focused child, keeping the keys that reach it (the Ctrl
// and Alt keys themselves aside).
class KeyTaker : public View {
 public:
  explicit KeyTaker(const Rect& bounds) : View(bounds) {
    Options |= OfSelectable;
    EventMask = EvKeyDown;
  }
  void HandleOwnEvent(Event& event) override {
    const uint8_t scan = uint8_t(event.keyCode >> 8);
    if (scan != 0x1D && scan != 0x38) keys.push_back(event.keyCode);
    ClearEvent(event);
  }
  std::vector<uint16_t> keys;
};

TEST_F(ExecMenuTest, ShortcutsBecomeCommandsWithoutOpeningTheBar) {
  auto* focused = new KeyTaker(Rect(0, 1, 80, 24));
  window->Insert(focused);
  focused->Select();
  CommandSet.reset();
  EnableCommand(CmdQuit, true);
  EnableCommand(CmdViewNtfsDirectory, true);
  Char('x', host::ModAlt);
  Then([] { EXPECT_EQ(Attr(2, 0), 0x70); });
  Char('p', host::ModCtrl);  // commands from 256 on count as enabled
  Key(0x3E, host::ModAlt);   // Alt+F4 is an item's shortcut here, not a close
  // Shortcuts of disabled commands are left to the focused view.
  Then([] { EnableCommand(CmdViewNtfsDirectory, false); });
  Key(0x3E, host::ModAlt);
  Key(0x53, 0, true);  // Del, while " Remove NT file..." is disabled
  Run();
  EXPECT_EQ(window->commands, (V{CmdQuit, CmdPartitions, CmdViewNtfsDirectory}));
  EXPECT_EQ(focused->keys, (V{0x3E08, 0x5300}));
}

TEST_F(ExecMenuTest, AnOpeningByMouseLeavesTheNextAltLetterWithoutHighlight) {
  Click(2, 0);
  Key(0x01);
  Key(0x01);
  Char('o', host::ModAlt);
  Then([] {
    EXPECT_TRUE(BoxAt(0, 1));
    EXPECT_EQ(Attr(4, 2), 0x70);  // no default item any more
  });
  Key(0x01);
  Key(0x01);
  Run();
  EXPECT_TRUE(window->commands.empty());
}

TEST_F(ExecMenuTest, ASubmenuRequestStillArmedWhenTheMenuEndsIsDropped) {
  Char('t', host::ModAlt);
  Mouse(50, 5, 0);  // arms the 8-tick opening of " Search special sector "
  Key(0x01);
  Key(0x01);
  Ticks(8);
  Then([] { EXPECT_FALSE(BoxAt(5, 4)); });
  Run();
  EXPECT_TRUE(window->commands.empty());  // no stray CmdOpenSubmenu either
}

TEST_F(ExecMenuTest, EscClosesTheBoxThenLeavesAndLeftWrapsOnTheBar) {
  Char('o', host::ModAlt);
  Key(0x01);  // closes the box only
  Then([] {
    EXPECT_FALSE(BoxAt(0, 1));
    EXPECT_EQ(Attr(1, 0) & 0xF0, 0x00);  // " &Open " still current
  });
  Key(0x4B, 0, true);  // Left: the last item, nothing opened
  Then([] {
    EXPECT_EQ(Attr(57, 0) & 0xF0, 0x00);
    EXPECT_EQ(Attr(2, 0), 0x70);
    EXPECT_FALSE(BoxAt(54, 1));
  });
  Key(0x01);
  Run();
  EXPECT_TRUE(window->commands.empty());
  EXPECT_EQ(Attr(57, 0), 0x70);
}

TEST_F(ExecMenuTest, AClickOpensTheBoxWithNothingHighlighted) {
  Click(20, 0);  // " &Goto " spans 18-23; its box opens at 17
  Then([] {
    EXPECT_TRUE(BoxAt(17, 1));
    EXPECT_EQ(Attr(20, 2), 0x70);
  });
  Key(0x50, 0, true);  // Down highlights the first item
  Then([] { EXPECT_EQ(Attr(20, 2), 0x0F); });
  Key(0x1C);
  Run();
  EXPECT_EQ(window->commands, V{CmdGotoPartitionsTable});
}

TEST_F(ExecMenuTest, AClickOutsideLeavesTheMenuAndActsOnTheViewBeneath) {
  Click(2, 0);
  Then([] { EXPECT_TRUE(BoxAt(0, 1)); });
  Click(60, 12);
  Run();
  EXPECT_FALSE(BoxAt(0, 1));
  ASSERT_EQ(window->clicks.size(), 1u);
  EXPECT_EQ(window->clicks[0], (Point{60, 12}));
  EXPECT_TRUE(window->commands.empty());
}

TEST_F(ExecMenuTest, DraggingFromTheBarToAnItemChoosesIt) {
  Mouse(2, 0, 0);
  Mouse(2, 0, 1);
  Mouse(4, 3, 1);  // " &Partitions..." on row 3
  Mouse(4, 3, 0);
  Run();
  EXPECT_EQ(window->commands, V{CmdPartitions});
}

TEST_F(ExecMenuTest, ASubmenuOpensAfterThePointerRestsEightTicks) {
  // " &Tools " spans 39-45; its box (41 x 14) opens at column 38; " Search
  // special sector " is its fourth item, on row 5. Its box (35 x 7) does not
  // fit right of the item, so it opens left of it: at column 5, row 4.
  Char('t', host::ModAlt);
  Mouse(50, 5, 0);
  Ticks(4);
  Mouse(60, 5, 0);  // the same item again: the deadline stays
  Ticks(3);
  Then([] { EXPECT_FALSE(BoxAt(5, 4)); });
  Ticks(1);
  Then([] {
    EXPECT_TRUE(BoxAt(5, 4));
    EXPECT_EQ(Text(7, 5, 22), " Search boot signature");
    EXPECT_EQ(Attr(8, 5), 0x70);  // opened by the mouse: nothing highlighted
  });
  Mouse(10, 7, 0);
  Mouse(10, 7, 1);
  Mouse(10, 7, 0);
  Run();
  EXPECT_EQ(window->commands, V{CmdSearchPartitionTable});
}

TEST_F(ExecMenuTest, KeysOpenSubmenusAndEscClosesOnlyTheDeepest) {
  Char('t', host::ModAlt);
  Key(0x50, 0, true);
  Key(0x50, 0, true);  // " Search special sector "
  Key(0x4D, 0, true);  // Right opens it at once
  Then([] {
    EXPECT_TRUE(BoxAt(5, 4));
    EXPECT_EQ(Attr(8, 5) & 0xF0, 0x00);  // its default item is highlighted
  });
  Key(0x01);
  Then([] {
    EXPECT_FALSE(BoxAt(5, 4));
    EXPECT_TRUE(BoxAt(38, 1));
  });
  Key(0x48, 0, true);  // Up: a command item, so Right goes to the bar
  Key(0x4D, 0, true);  // the next box opens at once
  Then([] {
    EXPECT_FALSE(BoxAt(38, 1));
    EXPECT_TRUE(BoxAt(45, 1));  // " &NTTools " spans 46-54
  });
  Key(0x01);
  Key(0x01);
  Run();
  EXPECT_TRUE(window->commands.empty());
}

TEST_F(ExecMenuTest, BoxesOfABarNearTheScreensCornerOpenAboveAndShiftLeft) {
  DestroyView(window);
  window = new MenuBarWindow(Rect(50, 18, 80, 25));
  window->Align = AlNone;
  TheScreenView->Insert(window);
  // " &Goto " spans 68-73 on row 18. Its box (32 x 13) would pass the bottom
  // and the right edge: it ends at the item's top and its right edge moves
  // left by its width less the item's.
  Char('g', host::ModAlt);
  Then([] {
    EXPECT_TRUE(BoxAt(41, 5));
    EXPECT_EQ(Text(43, 6, 17), " Partitions Table");
  });
  Key(0x01);
  Char('o', host::ModAlt);  // " &Open " at 50: 28 wide, fits at 49, above
  Then([] { EXPECT_TRUE(BoxAt(49, 11)); });
  Key(0x01);
  Key(0x01);
  Run();
}

// A popup menu run on its own: placement beside its anchor at the screen's
// edges, and at most four submenu levels.
class PopupTest : public UiTest {};

Menu* Nested(int depth) {
  Menu* menu = NewMenu(NewItem("leaf", "", 0, 300, 0, nullptr));
  for (int i = 0; i < depth; ++i) menu = NewMenu(NewSubMenu("deeper", 0, menu, nullptr));
  return menu;
}

TEST_F(PopupTest, BoxesOpenLeftOrAboveWhenTheScreenEnds) {
  // The box is "leaf" + 5 = 9 columns wide and 3 rows high.
  struct Case {
    Rect anchor, box;
  } cases[] = {
      {Rect(10, 5, 11, 6), Rect(11, 5, 20, 8)},    // beside, to the right
      {Rect(75, 5, 76, 6), Rect(66, 5, 75, 8)},    // no room on the right: left of it
      {Rect(10, 23, 11, 24), Rect(11, 21, 20, 24)},  // raised to end with the anchor
      {Rect(2, 24, 3, 25), Rect(3, 22, 12, 25)},
  };
  for (const Case& c : cases) {
    Menu* menu = Nested(0);
    Rect bounds = c.anchor;
    Event e;
    Then([&] {
      EXPECT_TRUE(Ch(c.box.a.x + 1, c.box.a.y) == TopLeft) << c.box.a.x << "," << c.box.a.y;
    });
    Key(0x01);
    EXPECT_EQ(ExecMenu(bounds, menu, false, nullptr, e), 0);
    EXPECT_EQ(bounds, c.box);
    DisposeMenu(menu);
  }
}

TEST_F(PopupTest, TheLastRunsItemIsWhereTheNextStartsAndTrailingLinesAreSkipped) {
  Menu* menu = NewMenu(NewItem("one", "", 0, 301, 0, NewItem("two", "", 0, 302, 0, NewLine(nullptr))));
  Rect bounds(10, 5, 11, 6);  // the box: columns 11-18, rows 5-8
  Event e;
  Key(0x50, 0, true);
  Key(0x01);
  EXPECT_EQ(ExecMenu(bounds, menu, false, nullptr, e), 0);
  bounds = Rect(10, 5, 11, 6);
  e = Event{};
  Then([] { EXPECT_EQ(Attr(14, 7), 0x0F); });  // "two" highlighted at the start
  Key(0x50, 0, true);  // Down past the last named item wraps to the first
  Key(0x1C);
  EXPECT_EQ(ExecMenu(bounds, menu, false, nullptr, e), 301);
  DisposeMenu(menu);
}

TEST_F(PopupTest, AFifthSubmenuLevelIsNotOpened) {
  Menu* menu = Nested(5);
  Rect bounds(0, 0, 1, 1);
  Event e;
  for (int i = 0; i < 6; ++i) Key(0x4D, 0, true);
  Then([] {
    int frames = 0;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) frames += Ch(x, y) == TopLeft;
    EXPECT_EQ(frames, 5);  // the top box and four submenu levels
  });
  Key(0x1C);  // "deeper" at the fourth level has no box: nothing chosen
  for (int i = 0; i < 5; ++i) Key(0x01);
  EXPECT_EQ(ExecMenu(bounds, menu, false, nullptr, e), 0);
  DisposeMenu(menu);
  (void)Vertical;
}

}  // namespace
