// The menu records: builders and their release on failure, marks, the
// lookups by hot letter and shortcut, and item rectangles.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Events.h"
#include "core/MemBlock.h"
#include "host/Heap.h"
#include "shell/Commands.h"
#include "shell/DiskMenu.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"

namespace {

MenuItem* ItemNamed(Menu* menu, const char* name) {
  for (MenuItem* p = menu->Items; p != nullptr; p = p->Next)
    if (p->Name != nullptr && std::strcmp(p->Name, name) == 0) return p;
  return nullptr;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHeapErrorHandler();
    host::SetHeapSize(1 << 20);
    KeyFlags = 0;
    menu = CreateDiskMenu();
    ASSERT_NE(menu, nullptr);
  }
  void TearDown() override {
    DisposeMenu(menu);
    EXPECT_EQ(host::HeapFreeTotal(), host::HeapSize());
    KeyFlags = 0;
    host::SetHeapSize(host::DefaultHeapSize);
  }
  Menu* Sub(const char* name) { return SubMenuOf(ItemNamed(menu, name)); }
  Menu* menu = nullptr;
};

TEST_F(MenuTest, BuildersMakeTheTableWithFirstItemsAsDefaults) {
  int count = 0;
  for (MenuItem* p = menu->Items; p != nullptr; p = p->Next) ++count;
  EXPECT_EQ(count, 9);
  EXPECT_EQ(FindDefaultMenuItem(menu), menu->Items);
  EXPECT_EQ(FindCurrentMenuItem(menu), nullptr);

  Menu* open = Sub(" &Open ");
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(FindDefaultMenuItem(open)->Name, " &Drive...");
  MenuItem* detected = ItemNamed(open, " Detected &NTFS disks...");
  ASSERT_NE(detected, nullptr);
  EXPECT_EQ(detected->Param, nullptr);  // an empty key text is no key text
  EXPECT_STREQ(KeyTextOf(ItemNamed(open, " &Quit")), "Alt+X");
  MenuItem* line = detected->Next;
  EXPECT_TRUE(IsSeparator(line));
  EXPECT_EQ(line->Flags, MiSeparator);

  // Items without a name or without a command are left out.
  MenuItem* tail = NewItem("x", "", 0, 7, 0, nullptr);
  EXPECT_EQ(NewItem("", "k", 0, 5, 0, tail), tail);
  EXPECT_EQ(NewItem(nullptr, "k", 0, 5, 0, tail), tail);
  EXPECT_EQ(NewItem("y", "k", 0, 0, 0, tail), tail);
  EXPECT_EQ(NewSubMenu("", 0, NewMenu(NewItem("z", "", 0, 3, 0, nullptr)), tail), tail);
  EXPECT_EQ(NewMenu(nullptr), nullptr);
  DisposeMenuItems(tail);
  DisposeMenu(nullptr);
}

TEST_F(MenuTest, MarksAreOnePerMenuAndNeverOnSeparators) {
  Menu* open = Sub(" &Open ");
  MenuItem* quit = ItemNamed(open, " &Quit");
  MenuItem* drive = open->Items;
  SetCurrentMenuItem(open, drive);
  SetCurrentMenuItem(open, quit);
  EXPECT_EQ(FindCurrentMenuItem(open), quit);
  EXPECT_EQ(drive->Flags & MiCurrent, 0);
  SetDefaultMenuItem(open, quit);
  EXPECT_EQ(FindDefaultMenuItem(open), quit);
  EXPECT_EQ(drive->Flags & MiDefault, 0);
  SetDefaultMenuItem(open, quit->Next);  // nil clears
  EXPECT_EQ(FindDefaultMenuItem(open), nullptr);
  SetCurrentMenuItem(open, ItemNamed(open, " Detected &NTFS disks...")->Next);  // a separator
  EXPECT_EQ(FindCurrentMenuItem(open), nullptr);
}

TEST_F(MenuTest, HotLettersMatchByKeyPositionInBothLayouts) {
  // Cyrillic letters sit on the keys of Latin ones: щ (E9h) on O, р (E0h) on H.
  struct Case {
    uint8_t ch;
    const char* bar;  // expected top-level item, nil for none
  } cases[] = {
      {'o', " &Open "}, {'O', " &Open "},   {'w', " Vie&w "},     {'v', " &View as "},
      {'n', " &NTTools "}, {'h', " &Help "}, {'x', nullptr},     {0xE9, " &Open "},
      {0xE0, " &Help "},
  };
  for (const Case& c : cases) {
    MenuItem* item = FindMenuItemByHotKey(menu, CharToScanCode(c.ch));
    if (c.bar == nullptr) {
      EXPECT_EQ(item, nullptr) << int(c.ch);
    } else {
      ASSERT_NE(item, nullptr) << int(c.ch);
      EXPECT_STREQ(item->Name, c.bar) << int(c.ch);
    }
  }
  EXPECT_EQ(FindMenuItemByHotKey(menu, 0), nullptr);
  // Key texts count for command items: "Alt+&2".
  Menu* gotoMenu = Sub(" &Goto ");
  MenuItem* mirror = FindMenuItemByHotKey(gotoMenu, CharToScanCode('2'));
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->Command, CmdGotoMftMirror);
  // Only this level is searched.
  EXPECT_EQ(FindMenuItemByHotKey(menu, CharToScanCode('q')), nullptr);
}

TEST_F(MenuTest, ShortcutsAreFoundDepthFirstWhateverTheCommandSet) {
  struct Case {
    uint16_t key, command;
  } cases[] = {
      {0x1904, CmdPartitions}, {0x2D08, CmdQuit},
      {0x5300, CmdRemoveNtFile}, {0x1204, CmdEditMode},
      {0x3E08, CmdViewNtfsDirectory}, {0x0308, CmdGotoMftMirror},
      {0x4200, CmdEncoding}, {0, 0}, {0x1E00, 0}, {0x1900, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindMenuCommandByKey(menu, c.key), c.command) << c.key;

  // A shortcut two levels down is found, and the first match wins.
  Menu* nested = NewMenu(NewSubMenu("a", 0,
                                    NewMenu(NewSubMenu("b", 0,
                                                       NewMenu(NewItem("deep", "", 0x1000, 70, 0,
                                                                       nullptr)),
                                                       nullptr)),
                                    NewItem("flat", "", 0x1000, 71, 0, nullptr)));
  EXPECT_EQ(FindMenuCommandByKey(nested, 0x1000), 70);
  DisposeMenu(nested);
}

TEST_F(MenuTest, ItemRectanglesOnTheBarAndInABox) {
  Rect r(0, 0, 80, 1);
  GetMenuItemRect(menu, ItemNamed(menu, " Vie&w "), r, true);
  EXPECT_EQ(r, Rect(6, 0, 12, 1));
  r = Rect(0, 0, 80, 1);
  GetMenuItemRect(menu, ItemNamed(menu, " &Help "), r, true);
  // " &Open " 6, " Vie&w " 6, " &Edit " 6, " &Goto " 6, " &Link " 6,
  // " &View as " 9, " &Tools " 7, " &NTTools " 9.
  EXPECT_EQ(r, Rect(55, 0, 61, 1));
  Menu* open = Sub(" &Open ");
  r = Rect(0, 0, 80, 1);
  GetMenuItemRect(menu, open->Items, r, true);  // not in this chain
  EXPECT_TRUE(r.Empty());

  r = Rect(10, 5, 38, 12);
  GetMenuItemRect(open, ItemNamed(open, " &Quit"), r, false);  // separators count
  EXPECT_EQ(r, Rect(12, 10, 36, 11));

  // A nameless bar item takes the one column it is drawn in.
  Menu* bar = NewMenu(NewItem("ab", "", 0, 5, 0, NewLine(NewItem("cd", "", 0, 6, 0, nullptr))));
  r = Rect(0, 0, 80, 1);
  GetMenuItemRect(bar, bar->Items->Next->Next, r, true);
  EXPECT_EQ(r, Rect(3, 0, 5, 1));
  DisposeMenu(bar);
}

TEST_F(MenuTest, BoxSizeFollowsTheWidestEntry) {
  // " Detected NTFS disks..." (23) and " Partitions..." + "Ctrl+P" + 3 (23).
  EXPECT_EQ(PopupMenuSize(Sub(" &Open ")), (Point{28, 7}));
  // " NT file data/Sectors data" 26 + "Ctrl+I" 6 + 3.
  EXPECT_EQ(PopupMenuSize(Sub(" &View as ")), (Point{40, 12}));
}

// Whatever the heap can give, a build yields a whole menu or less, and
// disposing it leaves nothing behind.
TEST(MenuBuildTest, EveryAllocationFailureReleasesWhatWasBuilt) {
  InstallHeapErrorHandler();
  bool sawNil = false, sawWhole = false;
  for (std::size_t size = 64; size < 16384 && !sawWhole; size += 64) {
    host::SetHeapSize(size);
    Menu* menu = CreateDiskMenu();
    if (menu == nullptr) sawNil = true;
    else if (FindMenuCommandByKey(menu, 0x5300) != 0 && FindMenuCommandByKey(menu, 0x1904) != 0)
      sawWhole = true;
    DisposeMenu(menu);
    ASSERT_EQ(host::HeapFreeTotal(), host::HeapSize()) << size;
    ASSERT_TRUE(host::HeapConsistent());
  }
  EXPECT_TRUE(sawNil);
  EXPECT_TRUE(sawWhole);
  host::SetHeapSize(host::DefaultHeapSize);
}

}  // namespace
