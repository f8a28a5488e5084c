// Dialogs, windows and their controls driven by scripted keys and mouse: the
// command a dialog ends with as the focus moves, the data round trip, the
// default-button protocol, button tracking and choice groups.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/ui/ScriptedUi.h"
#include "tests/ui/TestWindows.h"
#include "ui/Button.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialog.h"
#include "ui/StaticText.h"

namespace {

using scripted::UiTest;

struct Choices {
  uint32_t radio = 0;
  uint32_t check = 0;
};

// A dialog with each control. Its data record holds the two groups' values.
class ChoicesDialog : public Dialog {
 public:
  ChoicesDialog() : Dialog(Rect(0, 0, 40, 12), "Choices") {
    yes = new Button(Rect(22, 8, 34, 10), "&Yes", CmdYes, 0);
    cancel = new Button(Rect(22, 5, 34, 7), "Cancel", CmdCancel, 0);
    ok = new Button(Rect(22, 2, 34, 4), "O&K", CmdOk, BfDefault);
    text = new StaticText(Rect(2, 9, 20, 11), "Pick\rone");
    check = new ChoiceGroup(Rect(2, 6, 20, 8), CkCheck, "&Alpha\0&Beta\0", "[ ] ", "\xFB");
    radio = new ChoiceGroup(Rect(2, 2, 20, 5), CkRadio, "&One\0&Two\0T&hree\0", "( ) ", "\x07");
    // Tab walks from the last inserted to the first.
    for (View* v : {static_cast<View*>(yes), static_cast<View*>(cancel), static_cast<View*>(ok),
                    static_cast<View*>(text), static_cast<View*>(check), static_cast<View*>(radio)})
      Insert(v);
  }
  uint16_t DataSize() override { return sizeof(Choices); }
  void GetData(std::span<std::byte> data) override {
    Choices c{radio->Value, check->Value};
    std::memcpy(data.data(), &c, std::min(data.size(), sizeof c));
  }
  void SetData(std::span<const std::byte> data) override {
    Choices c;
    std::memcpy(&c, data.data(), std::min(data.size(), sizeof c));
    radio->Value = c.radio;
    check->Value = c.check;
  }
  void HandleOwnEvent(Event& event) override {
    if (event.what == EvCommand && event.command == CmdChoiceChanged) ++changes;
    Dialog::HandleOwnEvent(event);
  }

  Button *ok, *cancel, *yes;
  ChoiceGroup *radio, *check;
  StaticText* text;
  int changes = 0;
};

class DialogTest : public UiTest {
 protected:
  void TearDown() override {
    DestroyView(dialog);
    UiTest::TearDown();
  }
  uint16_t Execute(Choices* data = nullptr) {
    if (dialog == nullptr) dialog = new ChoicesDialog;
    return data != nullptr ? ExecuteDialog(dialog, data) : ExecuteDialog(dialog);
  }
  ChoicesDialog* dialog = nullptr;
};

constexpr uint8_t Tab = 0x0F, Enter = 0x1C, Esc = 0x01, Space = 0x39;

TEST_F(DialogTest, EnterEscAndAltF4AsTheFocusMoves) {
  // Tabs from the radio group: check group, OK, Cancel, Yes.
  const uint16_t enter[] = {CmdOk, CmdOk, CmdOk, CmdCancel, CmdYes};
  for (int tabs = 0; tabs < 5; ++tabs) {
    for (int how = 0; how < 3; ++how) {
      DestroyView(dialog);
      dialog = nullptr;
      for (int i = 0; i < tabs; ++i) Key(Tab);
      if (how == 0) Key(Enter);
      if (how == 1) Key(Esc);
      if (how == 2) Key(0x3E, host::ModAlt);
      EXPECT_EQ(Execute(), how == 0 ? enter[tabs] : CmdCancel) << tabs << " tabs, key " << how;
      EXPECT_EQ(dialog->Owner, nullptr);
    }
  }
}

TEST_F(DialogTest, RightAndLeftMoveTheFocusAndAPlainButtonTakesTheDefaultRole) {
  dialog = new ChoicesDialog;
  Key(0x4D, 0, true);  // Right: the check group
  Key(0x4D, 0, true);  // OK
  Key(0x4D, 0, true);  // Cancel takes the role
  Then([this] {
    EXPECT_FALSE(dialog->ok->IsDefault);
    EXPECT_TRUE(dialog->cancel->IsDefault);
  });
  Key(0x4B, 0, true);  // Left: back on OK, which takes it back
  Then([this] {
    EXPECT_TRUE(dialog->ok->IsDefault);
    EXPECT_FALSE(dialog->cancel->IsDefault);
  });
  Key(Enter);
  EXPECT_EQ(Execute(), CmdOk);
}

TEST_F(DialogTest, ShiftTabWalksBackwardsAndWrapsToTheFirstInserted) {
  Key(Tab, host::ModShift);  // from the radio group to Yes
  Key(Enter);
  EXPECT_EQ(Execute(), CmdYes);
}

TEST_F(DialogTest, AltAndAHotLetterPressesAButton) {
  Char('y', host::ModAlt);
  EXPECT_EQ(Execute(), CmdYes);
}

TEST_F(DialogTest, DataRoundTripAndACancelKeepsTheRecord) {
  Choices data{2, 0b10};
  Key(0x50, 0, true);  // Down: radio item 1, marked at once
  Key(Tab);
  Key(Space);  // ticks Alpha
  Key(Enter);
  EXPECT_EQ(Execute(&data), CmdOk);
  EXPECT_EQ(data.radio, 1u);
  EXPECT_EQ(data.check, 0b11u);

  DestroyView(dialog);
  dialog = nullptr;
  Key(0x50, 0, true);
  Key(Esc);
  EXPECT_EQ(Execute(&data), CmdCancel);
  EXPECT_EQ(data.radio, 1u);
  EXPECT_EQ(data.check, 0b11u);
}

TEST_F(DialogTest, TheDialogIsCentredWithTitleAndShadow) {
  Then([] {
    // 40 x 12 in 80 x 25: columns 20-59, rows 6-17.
    EXPECT_EQ(Attr(21, 6) >> 4, 0xF);  // focused: a white title bar
    EXPECT_NE(Row(6).find("Choices"), std::string::npos);
    EXPECT_EQ(Attr(60, 10), 0x08);  // shadow right of it
    EXPECT_EQ(Text(22, 15, 4), "Pick");
    EXPECT_EQ(Text(22, 8, 8), "(\x07) One ");
    EXPECT_EQ(Text(22, 9, 8), "( ) Two ");
  });
  Key(Esc);
  Execute();
  EXPECT_EQ(Attr(60, 10), 0x80);  // the screen's background again
}

TEST_F(DialogTest, ButtonsFollowTheMouseAndPressOnlyOnReleaseOverTheFace) {
  // OK is at columns 42-53, rows 8-9 on the screen; its face is 42-52, row 8.
  Mouse(45, 8, 0);
  Mouse(45, 8, 1);
  Then([] { EXPECT_EQ(Attr(42, 8) >> 4, 7); });  // pressed: the face moved right
  Mouse(45, 12, 1);
  Then([] { EXPECT_EQ(Attr(42, 8) >> 4, 0xF); });  // outside: raised again
  Mouse(45, 12, 0);
  Then([this] { EXPECT_EQ(dialog->Owner, TheScreenView); });
  Mouse(46, 8, 0);
  Mouse(46, 8, 1);
  Mouse(46, 8, 0);
  EXPECT_EQ(Execute(), CmdOk);
}

TEST_F(DialogTest, SpaceHoldsTheButtonDownUntilItsRelease) {
  Key(Tab);
  Key(Tab);  // OK
  Then([] { host::SendBytes(std::vector<uint8_t>{Space}); });
  Then([] { EXPECT_EQ(Attr(42, 8) >> 4, 7); });
  Then([] { host::SendBytes(std::vector<uint8_t>{uint8_t(Space | 0x80)}); });
  EXPECT_EQ(Execute(), CmdOk);
}

TEST_F(DialogTest, ChoiceGroupKeysWrapSkipNothingAndPostChanges) {
  dialog = new ChoicesDialog;
  Then([] { EXPECT_EQ(CursorPos, 8 << 8 | 23); });  // on the first row's mark
  Key(0x48, 0, true);  // Up from the first row: the last
  Then([this] {
    EXPECT_EQ(dialog->radio->Sel, 2);
    EXPECT_EQ(dialog->radio->Value, 2u);
    EXPECT_TRUE(CursorShown);
    EXPECT_EQ(CursorPos, 10 << 8 | 23);  // the cursor follows the row
  });
  Key(0x50, 0, true);  // Down from the last: the first
  Then([this] {
    EXPECT_EQ(dialog->radio->Sel, 0);
    EXPECT_EQ(dialog->radio->Value, 0u);
    EXPECT_EQ(dialog->changes, 2);
    dialog->radio->EnableMask &= ~uint32_t(2);
  });
  Key(0x50, 0, true);  // item 1 disabled: no move
  Then([this] {
    EXPECT_EQ(dialog->radio->Sel, 0);
    EXPECT_EQ(dialog->changes, 2);
  });
  Char('h', host::ModAlt);  // "T&hree" pressed, the cursor row stays
  Then([this] {
    EXPECT_EQ(dialog->radio->Value, 2u);
    EXPECT_EQ(dialog->radio->Sel, 0);
    EXPECT_EQ(Ch(23, 10), 0x07);  // its mark
  });
  Key(Esc);
  EXPECT_EQ(Execute(), CmdCancel);
}

TEST_F(DialogTest, ACheckBoxTogglesOnSpaceAndOnAClick) {
  dialog = new ChoicesDialog;
  Key(Tab);
  Key(Space);
  Then([this] { EXPECT_EQ(dialog->check->Value, 1u); });
  Click(30, 12);  // Alpha's row
  Then([this] { EXPECT_EQ(dialog->check->Value, 0u); });
  Click(30, 13);  // Beta
  Then([this] {
    EXPECT_EQ(dialog->check->Value, 2u);
    EXPECT_EQ(dialog->check->Sel, 1);
  });
  Key(Esc);
  Execute();
}

TEST(ChoiceGroupTest, ItemsFromThirtyTwoOnCanBeNeitherEnabledNorMarked) {
  std::string items;
  for (int i = 0; i < 34; ++i) items += "x" + std::to_string(i) + '\0';
  auto* group = new ChoiceGroup(Rect(0, 0, 10, 34), CkCheck, items.c_str(), "[ ] ", "x");
  group->EnableMask = 0xFFFFFFFF;
  group->Value = 0xFFFFFFFF;
  EXPECT_TRUE(group->ItemEnabled(31));
  EXPECT_TRUE(group->Mark(31));
  EXPECT_FALSE(group->ItemEnabled(32));
  EXPECT_FALSE(group->Mark(33));
  group->Press(32);
  EXPECT_EQ(group->Value, 0xFFFFFFFFu);
  Event key;
  key.what = EvKeyDown;
  group->MovedTo(33, key);
  EXPECT_EQ(group->Sel, 0);
  DestroyView(group);
}

TEST_F(UiTest, AGroupWithoutItemsDrawsNothing) {
  auto* group = new ChoiceGroup(Rect(2, 2, 12, 4), CkRadio, nullptr, "( ) ", "\x07");
  TheScreenView->Insert(group);
  EXPECT_EQ(Text(2, 2, 4), "    ");
  EXPECT_EQ(Attr(3, 3), 0x80);  // the screen's background shows through
  DestroyView(group);
}

// Windows outside dialogs.
class WindowTest : public UiTest {};

TEST_F(WindowTest, CloseNeedsTheCloseFlagAndAClosedWindowRepaintsBeneath) {
  auto* bar = new MenuBarWindow(Rect(0, 0, 80, 25));
  TheScreenView->Insert(bar);
  PostCommand(uint32_t(EvCommand) << 16 | CmdClose, 0);
  Run();
  EXPECT_EQ(bar->Owner, TheScreenView);  // no WfClose: nothing happens
  DestroyView(bar);

  auto* window = new Window(Rect(10, 5, 40, 15), "Closable", WfClose | WfMove);
  TheScreenView->Insert(window);
  EXPECT_EQ(Attr(20, 10), 0x70);
  Key(0x3E, host::ModAlt);  // Alt+F4
  Run();
  EXPECT_EQ(TheScreenView->ChildCount(), 0);
  EXPECT_EQ(Attr(20, 10), 0x80);
}

TEST_F(WindowTest, CtrlArrowsMoveAMovableWindowOnly) {
  auto* bar = new MenuBarWindow(Rect(0, 0, 80, 25));
  TheScreenView->Insert(bar);
  Key(0x4D, host::ModCtrl, true);
  Run();
  EXPECT_EQ(bar->Origin, (Point{0, 0}));
  DestroyView(bar);

  auto* dialog = new ChoicesDialog;
  Key(0x4D, host::ModCtrl, true);
  Key(0x50, host::ModCtrl, true);
  Then([dialog] { EXPECT_EQ(dialog->Origin, (Point{21, 7})); });
  // A double click on the title bar asks for a zoom, which a dialog lacks.
  Click(30, 7);
  Mouse(30, 7, 1);
  Mouse(30, 7, 0);
  Then([dialog] { EXPECT_EQ(dialog->Origin, (Point{21, 7})); });
  Key(Esc);
  EXPECT_EQ(ExecuteDialog(dialog), CmdCancel);
  DestroyView(dialog);
}

TEST_F(WindowTest, TheTitleBarDragsAWindowAndZoomNeedsItsFlag) {
  auto* window = new Window(Rect(10, 5, 40, 15), "Zoom", WfMove | WfZoom);
  TheScreenView->Insert(window);
  Mouse(20, 5, 0);
  Mouse(20, 5, 1);
  Mouse(25, 7, 1);
  Mouse(25, 7, 0);
  Run();
  EXPECT_EQ(window->Bounds(), Rect(15, 7, 45, 17));
  window->PostEvent(EvCommand, CmdZoom, 0);
  Run();
  EXPECT_TRUE(window->Maximized);
  EXPECT_EQ(window->Bounds(), Rect(-2, -2, 82, 27));
  EXPECT_EQ(window->DragMode & DmMove, 0);
  window->PostEvent(EvCommand, CmdZoom, reinterpret_cast<intptr_t>(window));
  Run();
  EXPECT_FALSE(window->Maximized);
  EXPECT_EQ(window->Bounds(), Rect(15, 7, 45, 17));
  // A zoom meant for another window is taken but does nothing here.
  window->PostEvent(EvCommand, CmdZoom, reinterpret_cast<intptr_t>(TheScreenView));
  Run();
  EXPECT_FALSE(window->Maximized);
  DestroyView(window);
}

TEST_F(WindowTest, TitlesAreCutToEightyCharacters) {
  std::string longTitle(100, 'T');
  auto* window = new Window(Rect(0, 0, 10, 5), longTitle.c_str(), 0);
  char title[MaxTitleLength + 1];
  window->GetTitle(title, 10);
  EXPECT_EQ(std::strlen(title), 80u);
  DestroyView(window);
}

}  // namespace
