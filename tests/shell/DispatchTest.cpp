// The disk window's dispatch: Esc between two objects and back to the
// panel, the splitters by keyboard, the goto prompts with typed values at
// and beyond the ends, View as (from the bottom view too), the boot-copy
// rules and the string search.
#include <gtest/gtest.h>

#include <string>

#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "shell/Commands.h"
#include "tests/shell/DispatchRig.h"
#include "ui/CommandSet.h"
#include "ui/Splitter.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectSearch.h"

namespace {

using namespace window_rig;
namespace img = disk_images;
using viewer_rig::CommandEvent;
using viewer_rig::KeyEvent;
using viewer_rig::Send;

constexpr KeyCode KbCtrlUp = 0x4804, KbCtrlDown = 0x5004;

TEST_F(DispatchTest, EscSwapsTheObjectShownWithTheOneLeft) {
  Open(Attach(0x00, floppy));
  FollowLink(ViewKind::Hex, 100);
  EXPECT_EQ(Shown(), 100);
  Key(KbEsc);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::Text);
  EXPECT_EQ(window->BackSlot.CursorRecord, 100);
  Key(KbEsc);
  EXPECT_EQ(Shown(), 100);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::Hex);
  EXPECT_EQ(window->BackCount, 1);

  // A view that refuses to be left keeps both objects where they are.
  Current()->refuseClose = true;
  Key(KbEsc);
  EXPECT_EQ(Shown(), 100);
  EXPECT_EQ(window->BackCount, 1);
  EXPECT_EQ(window->BackSlot.CursorRecord, 0);
  Current()->refuseClose = false;

  // Any other rebuild empties the back slot; Esc then does nothing.
  FillSlot(ViewKind::Hex, 5);
  Command(CmdShowObject);
  EXPECT_EQ(window->BackCount, 0);
  Event esc = KeyEvent(KbEsc);
  Root().HandleEvent(esc);
  EXPECT_EQ(esc.what, EvKeyDown) << "left for others";
  EXPECT_EQ(Shown(), 5);
}

TEST_F(DispatchTest, EscFromTheSelectedPanelClosesTheViewAndBringsItBack) {
  Open(Attach(0x00, floppy));
  TestPanel* panel = OpenPanelWithoutView();
  FillSlot(ViewKind::Hex, 9);
  Command(CmdShowPanelObject);
  ASSERT_NE(window->CurrentView, nullptr);
  ASSERT_EQ(window->Current, panel);
  Key(KbEsc);
  EXPECT_EQ(window->CurrentView, nullptr);
  EXPECT_EQ(window->BackCount, 1);
  EXPECT_EQ(panel->Bounds(), Rect(0, 1, 80, 22));
  Key(KbEsc);
  ASSERT_NE(window->CurrentView, nullptr);
  EXPECT_EQ(Shown(), 9);
  EXPECT_EQ(window->BackCount, 0);
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(40, 1, 80, 22));
  EXPECT_EQ(window->Current, panel);

  // Ctrl+Left/Right move the view's edge beside the panel.
  Key(KbCtrlLeft);
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(39, 1, 80, 22));
  EXPECT_EQ(window->VerticalSplitter->Bounds(), Rect(38, 1, 39, 22));
  EXPECT_EQ(panel->Bounds(), Rect(0, 1, 38, 22));
  Key(KbCtrlRight);
  Key(KbCtrlRight);
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(41, 1, 80, 22));
}

TEST_F(DispatchTest, CtrlUpAndDownResizeTheBottomViewWithinItsLimits) {
  Open(Attach(0x00, floppy));
  Key(KbCtrlUp);
  Key(KbCtrlUp);
  EXPECT_EQ(window->BottomView->Bounds(), Rect(0, 21, 80, 24));
  EXPECT_EQ(window->HorizontalSplitter->Bounds(), Rect(0, 20, 80, 21));
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(0, 1, 80, 20));
  for (int i = 0; i < 30; ++i) Key(KbCtrlUp);
  EXPECT_EQ(window->BottomView->Bounds().a.y, 5) << "never above row 5";
  for (int i = 0; i < 30; ++i) Key(KbCtrlDown);
  EXPECT_EQ(window->BottomView->Bounds(), Rect(0, 23, 80, 24)) << "one row at least";
}

TEST_F(DispatchTest, GotoPhysicalSectorTakesTypedValuesAsUnsignedAndStopsAtTheLastSector) {
  Open(Attach(0x00, floppy));
  const struct {
    const char* typed;  // nil: the prompt's own value
    int32_t current;
    int32_t shown;
  } cases[] = {
      {"17", 0, 17},
      {"2879", 0, 2879},
      {"99999", 0, 2879},
      {"2147483648", 0, 2879},
      {nullptr, -1, 2879},  // an unmapped cursor shows 4294967295
      {nullptr, 12, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "as offered");
    window->CurrentSector = c.current;
    std::string offered;
    viewer_rig::Steps().push_back([&] { offered = viewer_rig::ScreenRows(0, 25); });
    if (c.typed)
      TypeIntoPrompt(c.typed);
    else
      Send(KeyEvent(KbEnter, 13));
    Command(CmdGotoPhysicalSector);
    EXPECT_NE(offered.find("sector [0..2879]:"), std::string::npos) << offered;
    if (c.current == -1) {
      EXPECT_NE(offered.find("4294967295"), std::string::npos) << offered;
    }
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::Text);
  }
  // Cancelled: nothing changes.
  Send(KeyEvent(KbEsc, 27));
  Command(CmdGotoPhysicalSector);
  EXPECT_EQ(Shown(), 12);
}

// The prompt's value is selected: digits typed replace it (1700 over 0
// is 1700, not 17000). A number past the end is shown as the last and the
// message line says so.
TEST_F(DispatchTest, GotoPromptsTakeTheNumberTypedOverTheirValueAndSayWhenItIsClamped) {
  Open(Attach(0x00, floppy));
  auto typeOver = [](const std::string& text) {
    for (char c : text)
      viewer_rig::Send(viewer_rig::KeyEvent(KeyCode(CharToScanCode(uint8_t(c)) << 8), uint8_t(c)));
    viewer_rig::Send(viewer_rig::KeyEvent(KbEnter, 13));
  };
  window->CurrentSector = 0;
  ShowMessageLine(nullptr);
  typeOver("1700");
  Command(CmdGotoPhysicalSector);
  EXPECT_EQ(Shown(), 1700);
  EXPECT_STREQ(MessageLine.text, "");
  typeOver("99999");
  Command(CmdGotoPhysicalSector);
  EXPECT_EQ(Shown(), 2879);
  EXPECT_STREQ(MessageLine.text, "No sector 99999: the disk ends at sector 2879, shown instead");
  ShowMessageLine(nullptr);
  typeOver("5");
  Command(CmdGotoObjectRecord);
  EXPECT_EQ(Shown(), 5);
  EXPECT_STREQ(MessageLine.text, "");
  typeOver("4000");
  Command(CmdGotoObjectRecord);
  EXPECT_EQ(Shown(), 2879);
  EXPECT_STREQ(MessageLine.text, "No record 4000: the last is record 2879, shown instead");
}

TEST_F(DispatchTest, GotoObjectRecordMovesTheCursorAndDoesNothingWithoutRecords) {
  Open(Attach(0x00, floppy));
  ObjectView* view = window->CurrentView;
  TypeIntoPrompt("4294967295");
  Command(CmdGotoObjectRecord);
  EXPECT_EQ(window->CurrentView, view) << "no new view";
  EXPECT_EQ(Shown(), 2879);
  TypeIntoPrompt("33");
  Command(CmdGotoObjectRecord);
  EXPECT_EQ(Shown(), 33);
  EXPECT_EQ(window->CurrentSector, 33);

  // No records: no prompt (the script holds no step for one).
  Current()->records = 0;
  Command(CmdGotoObjectRecord);
  // The bottom view focused: nothing either.
  Current()->records = -1;
  window->BottomView->Select();
  Command(CmdGotoObjectRecord);
  EXPECT_EQ(Shown(), 33);
}

TEST_F(DispatchTest, ViewAsFromTheBottomViewShowsItsSectorWithoutLendingItsBuffer) {
  const int32_t before = MemAvail();
  Open(Attach(0x00, floppy));
  window->BottomView->Select();
  window->BottomView->SetPosition(5, 7, 0, true);
  EXPECT_EQ(window->CurrentSector, 5);
  uint8_t* bottomBuffer = window->BottomView->Descriptor.RecordBuffer;
  Command(CmdViewPartitions);
  ASSERT_NE(window->CurrentView, nullptr);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::PartitionTable);
  EXPECT_EQ(Shown(), 5);
  EXPECT_NE(window->CurrentView->Descriptor.RecordBuffer, bottomBuffer);
  EXPECT_EQ(window->BottomView->Descriptor.RecordBuffer, bottomBuffer);

  // From the object view itself: the same buffer goes on to the new view.
  window->CurrentView->Select();
  uint8_t* buffer = window->CurrentView->Descriptor.RecordBuffer;
  Command(CmdViewMftRecord);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::MftRecord);
  EXPECT_EQ(window->CurrentView->Descriptor.RecordBuffer, buffer);
  EXPECT_EQ(Shown(), 5);

  DestroyView(window);
  window = nullptr;
  EXPECT_EQ(MemAvail(), before) << "every buffer freed once";
}

TEST_F(DispatchTest, TheBootRecordKindFollowsTheSectorAndTheBackupCopyRules) {
  const std::string disk = img::Make("fat32-at-63.img", "fat32-at-63.sh");
  ASSERT_FALSE(disk.empty());
  Open(Attach(0x80, disk, "ro"));
  ASSERT_EQ(window->Disk->SectorsPerTrack, 63);
  const struct {
    int32_t sector;
    ViewKind kind;
  } cases[] = {
      {63, ViewKind::Fat32Boot}, {69, ViewKind::Fat32BootCopy}, {70, ViewKind::NtfsBoot},
      {125, ViewKind::NtfsBoot},  // a track's last sector is no NTFS backup by that alone
      {-1, ViewKind::NtfsBoot},
  };
  for (const auto& c : cases) EXPECT_EQ(window->BootRecordKindAt(c.sector), c.kind) << c.sector;

  // F7 on a hex view at sector 69.
  FillSlot(ViewKind::Hex, 69);
  Command(CmdShowObject);
  ASSERT_EQ(window->CurrentSector, 69);
  Command(CmdViewBootRecord);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::Fat32BootCopy);
  EXPECT_EQ(Shown(), 69);
}

TEST_F(DispatchTest, GotoCommandsThatDoNotFitTheDiskDoNothing) {
  Open(Attach(0x00, img::Make("floppy.img", "floppy.sh"), "ro"));
  FillSlot(ViewKind::Hex, 30);
  Command(CmdShowObject);
  Command(CmdGotoPartitionsTable);
  EXPECT_EQ(Shown(), 30) << "a floppy has no partition table";
  Command(CmdGotoBootSector);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::FatBoot);

  DestroyView(window);
  Open(Attach(0x80, img::Make("partitioned.img", "partitioned.sh"), "ro"));
  FillSlot(ViewKind::Hex, 30);
  Command(CmdShowObject);
  Command(CmdGotoBootSector);
  EXPECT_EQ(Shown(), 30) << "a hard disk without a volume: nothing";
  Command(CmdGotoPartitionsTable);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::PartitionTable);
}

TEST_F(DispatchTest, SearchAgainRepeatsTheLastSearchFromTheCursor) {
  Open(Attach(0x00, floppy));
  SearchType = SearchKind::None;
  Command(CmdSearchAgain);
  EXPECT_FALSE(CommandEnabled(CmdSearchAgain));
  EXPECT_EQ(window->CurrentView->Descriptor.CursorOffset, 0);

  // Byte i >= 8 of sector n is (n + i) mod 256: "ABC" starts at 65 in sector 0.
  std::snprintf(SearchText, sizeof SearchText, "ABC");
  SearchCaseSensitive = 1;
  SearchType = SearchKind::String;
  Command(CmdSearchAgain);
  EXPECT_TRUE(CommandEnabled(CmdSearchAgain));
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(window->CurrentView->Descriptor.CursorOffset, 65);
  Command(CmdSearchAgain);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(window->CurrentView->Descriptor.CursorOffset, 65 + 256);
  // In the bottom view when it is selected (it follows the object view's
  // cursor): the next one is in sector 1.
  window->BottomView->Select();
  Command(CmdSearchAgain);
  EXPECT_EQ(window->BottomView->Descriptor.CursorRecord, 1);
  EXPECT_EQ(window->BottomView->Descriptor.CursorOffset, 64);
  SearchType = SearchKind::None;
}

// A structure view shows fields, where the text found would not be seen:
// the hit is shown as data, the same object with the cursor on the text.
TEST_F(DispatchTest, AStringFoundFromAStructureViewIsShownAsData) {
  Open(Attach(0x00, floppy));
  std::snprintf(SearchText, sizeof SearchText, "ABC");
  SearchCaseSensitive = 1;
  SearchType = SearchKind::String;
  for (ViewKind kind : {ViewKind::PartitionTable, ViewKind::FatBoot, ViewKind::NtfsBootCopy}) {
    SCOPED_TRACE(int(kind));
    FillSlot(kind, 3);
    Command(CmdShowObject);
    ASSERT_EQ(window->CurrentView->Descriptor.ViewKind, kind);
    Command(CmdSearchAgain);
    const ObjectDescriptor& d = window->CurrentView->Descriptor;
    EXPECT_EQ(d.ViewKind, DefaultViewKind);
    EXPECT_EQ(d.CursorRecord, 3);
    EXPECT_EQ(d.CursorOffset, 65 - 3);
    EXPECT_EQ(d.Range.SectorCount, 2880) << "the same object";
  }
  // Nothing found: the structure stays.
  std::snprintf(SearchText, sizeof SearchText, "no such text");
  FillSlot(ViewKind::FatBoot, 3);
  Command(CmdShowObject);
  Command(CmdSearchAgain);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::FatBoot);
  EXPECT_EQ(Shown(), 3);
  SearchType = SearchKind::None;
}

// Help > About and F1 show the program, its version and its main keys; OK
// closes the box and the window goes on.
TEST_F(DispatchTest, AboutAndF1ShowTheProgramAndItsKeys) {
  Open(Attach(0x00, floppy));
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "F1" : "Help > About");
    std::string shown;
    viewer_rig::Steps().push_back([&] { shown = viewer_rig::ScreenRows(0, 25); });
    Send(KeyEvent(KbEnter, 13));
    if (byKey)
      Key(KbF1);
    else
      Command(CmdAbout);
    EXPECT_NE(shown.find("About"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Brindemar v01.35(ntfs)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Disk editor and data-recovery tool"), std::string::npos) << shown;
    EXPECT_NE(shown.find("F10     menus"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Ctrl+Up, Ctrl+Down  the bottom view's height"), std::string::npos) << shown;
    EXPECT_EQ(viewer_rig::ScreenRows(0, 25).find("Disk editor"), std::string::npos) << "closed";
    EXPECT_EQ(Shown(), 0);
  }
}

TEST_F(DispatchTest, TheFocusAndTheCommandsOfTheViewKinds) {
  Open(Attach(0x00, floppy));
  Drain();
  EXPECT_TRUE(CommandEnabled(CmdGotoObjectRecord));
  EXPECT_TRUE(CommandEnabled(CmdViewBootRecord));
  EXPECT_TRUE(CommandEnabled(CmdViewHex));
  Key(KbTab);
  EXPECT_EQ(window->Current, window->BottomView);
  EXPECT_FALSE(CommandEnabled(CmdGotoObjectRecord));
  EXPECT_FALSE(CommandEnabled(CmdViewBootRecord));
  EXPECT_TRUE(CommandEnabled(CmdViewHex));
  EXPECT_TRUE(CommandEnabled(CmdViewText));
  EXPECT_FALSE(CommandEnabled(CmdLinkToDir));
  Key(KbTab);
  EXPECT_EQ(window->Current, window->CurrentView);
  EXPECT_TRUE(CommandEnabled(CmdGotoObjectRecord));
}

TEST_F(DispatchTest, F10OpensTheMenuBarAndTheChoiceComesBackToTheWindow) {
  Open(Attach(0x00, floppy));
  Send(KeyEvent(KbEnter, 13));  // " Open "
  Send(KeyEvent(KbEnter, 13));  // " Drive..."
  Event e = KeyEvent(KbF10);
  Root().HandleEvent(e);
  EXPECT_EQ(e.what, EvNothing);
  Event posted;
  ASSERT_TRUE(PollEvent(posted, EvCommand));
  EXPECT_EQ(posted.command, CmdDrive);
  EXPECT_EQ(posted.info, reinterpret_cast<intptr_t>(window));
}

}  // namespace
