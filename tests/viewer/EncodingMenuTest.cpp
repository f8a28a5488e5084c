// The encoding menu: built at the viewer's start-up, run as a popup by the
// encoding command, with the choice broadcast to the views.
#include "viewer/EncodingMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/ScriptedUi.h"
#include "ui/Menu.h"
#include "viewer/TextEncoding.h"

namespace {

constexpr uint8_t TopLeft = 0xC9;
constexpr uint8_t Enter = 0x1C, Esc = 0x01, Down = 0x50;

class EncodingMenuTest : public scripted::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InitObjectViewUnit();
    ASSERT_NE(EncodingMenu, nullptr);
    // A null encoding stands for DOS, the first menu item, so each test starts from there.
    SetCurrentEncoding(nullptr);
  }
  void TearDown() override {
    SetCurrentEncoding(nullptr);
    UiTest::TearDown();
  }
  // The broadcasts that reached the queue.
  static std::vector<Event> Broadcasts() {
    // Reading the broadcasts also removes them, so a call that ignores the result serves to empty
    // the queue.
    std::vector<Event> found;
    Event e;
    while (PollEvent(e, EvBroadcast)) found.push_back(e);
    return found;
  }
};

TEST_F(EncodingMenuTest, ThreeItemsInTheOrderOfTheEncodingTable) {
  struct Item {
    std::string name;
    uint16_t command;
  };
  std::vector<Item> items;
  for (MenuItem* p = EncodingMenu->Items; p != nullptr; p = p->Next) {
    EXPECT_EQ(KeyTextOf(p), nullptr);
    EXPECT_EQ(p->KeyCode, 0);
    EXPECT_EQ(p->HelpCtx, 0);
    items.push_back({p->Name, p->Command});
  }
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "DOS");
  EXPECT_EQ(items[1].name, "CP-1251 (Windows russian)");
  EXPECT_EQ(items[2].name, "Unicode (Russian)");
  // Commands follow the position in the list, counted from 1, so no item carries command 0.
  for (uint16_t k = 0; k < 3; ++k) EXPECT_EQ(items[k].command, k + 1);
}

TEST_F(EncodingMenuTest, AChoiceSetsTheEncodingAndIsBroadcast) {
  struct Case {
    int downs;
    const TextEncoding* encoding;
    uint8_t wide;
  } cases[] = {{1, &Cp1251Encoding, 0}, {2, &UnicodeEncoding, 1}, {0, nullptr, 0}};
  // Starting from Unicode makes the DOS case meaningful, since null can only come from the choice.
  // It also shows that choosing the encoding already in use is still broadcast.
  for (const Case& c : cases) {
    InitObjectViewUnit();  // a new menu opens on its first item
    SetCurrentEncoding(&UnicodeEncoding);
    // The keys are scripted before SelectEncoding, because the popup takes them while it runs and
    // returns only when it is left.
    for (int i = 0; i < c.downs; ++i) Key(Down, 0, true);
    Key(Enter);
    SelectEncoding();
    EXPECT_EQ(CurrentEncoding, c.encoding) << c.downs;
    EXPECT_EQ(CurrentEncodingWide, c.wide) << c.downs;
    const std::vector<Event> sent = Broadcasts();
    ASSERT_EQ(sent.size(), 1u) << c.downs;
    EXPECT_EQ(sent[0].command, CmdEncodingChanged);
    EXPECT_EQ(sent[0].info, 0);
  }
}

TEST_F(EncodingMenuTest, LeavingTheMenuChangesNothing) {
  SetCurrentEncoding(&Cp1251Encoding);
  Key(Down, 0, true);
  Key(Esc);
  SelectEncoding();
  EXPECT_EQ(CurrentEncoding, &Cp1251Encoding);
  EXPECT_TRUE(Broadcasts().empty());
}

TEST_F(EncodingMenuTest, TheNextRunOpensOnTheLastChoice) {
  Key(Down, 0, true);
  Key(Down, 0, true);
  Key(Enter);
  SelectEncoding();
  Broadcasts();
  // The encoding is reset but the menu is not rebuilt, so a bare Enter can bring back Unicode only
  // if the menu kept its last item.
  SetCurrentEncoding(nullptr);
  Key(Enter);
  SelectEncoding();
  EXPECT_EQ(CurrentEncoding, &UnicodeEncoding);
}

TEST_F(EncodingMenuTest, ThePopupSitsLeftOfTheMiddleWithEveryCommandEnabled) {
  for (int columns : {80, 132}) {
    host::SetVideoMode(columns, 25);
    InitVideo();
    InitToolkit();
    // With one command enabled, the full set seen inside the popup and the set restored afterwards
    // cannot be confused.
    CommandSet.reset();
    EnableCommand(31, true);
    const CommandBits before = CommandSet;
    // At 80 columns x is 40 - 25 = 15 and the frame corner stands in column 16; at 132 columns
    // they are 41 and 42.
    const int x = columns / 2 - 25;
    // These checks run from the script while the popup is open, ahead of the Esc that closes it.
    Then([x, columns] {
      EXPECT_EQ(Ch(x + 1, 5), TopLeft) << columns;  // the frame starts one cell in
      EXPECT_EQ(Text(x + 2, 6, 3), "DOS") << columns;  // the first item
      EXPECT_TRUE(CommandSet.all()) << columns;
    });
    Key(Esc);
    SelectEncoding();
    EXPECT_EQ(CommandSet, before) << columns;
    EXPECT_NE(Ch(x + 1, 5), TopLeft) << "the box is gone";
  }
}

TEST_F(EncodingMenuTest, WithoutAMenuTheCommandDoesNothing) {
  Menu* kept = EncodingMenu;
  EncodingMenu = nullptr;
  SelectEncoding();  // would wait for keys, and the empty script fails the test
  // The menu is a global that outlives this test body, so the pointer is put back before anything
  // else runs.
  EncodingMenu = kept;
  EXPECT_TRUE(Broadcasts().empty());
}

}  // namespace
