// The drive dialog on a headless screen over drives attached to the emulated
// BIOS: which drive and interface it starts on, what the interface and the
// drive list do to the geometry, the details block, and the loop that runs
// it until a usable geometry is confirmed.
#include "disk/SelectDriveDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/MessageLine.h"
#include "host/Disk.h"
#include "host/Heap.h"
#include "host/Mouse.h"
#include "host/Video.h"
#include "host/ScreenDump.h"
#include "tests/host/DiskImages.h"
#include "tests/ui/ScriptedUi.h"
#include "ui/Commands.h"

namespace {

namespace img = disk_images;

// Scan codes of the PC keyboard, not characters: Key() takes these, while Char() takes the
// character itself. Up and End share their codes with keys of the numeric pad, so the tests send
// them with a third argument of true.
constexpr uint8_t Tab = 0x0F, Enter = 0x1C, Esc = 0x01, Up = 0x48, End = 0x4F, Back = 0x0E;
// Letters pressed together with Alt as hot keys: D flips the Details box and X picks the XBIOS
// radio button.
constexpr uint8_t LetterD = 0x20, LetterX = 0x2D;

// A test first queues its whole script (Key, Char, Then) and only afterwards enters the dialog
// loop, which plays it. The Then steps run between the keys and write to locals captured by
// reference, so those locals must live until the loop returns. Each script ends with a key that
// closes the dialog.
class DriveDialogTest : public scripted::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ShowMessageLine(nullptr);
  }
  // The dialog goes first, while the screen set up by UiTest still exists. It is nullptr in tests
  // that never call Make(), so DestroyView has to accept that.
  void TearDown() override {
    DestroyView(dialog);
    host::DetachAllDisks();
    UiTest::TearDown();
  }
  // The ASSERT macros return from the function they stand in, which is why this one is void. A
  // failed attach marks the test as failed, but the test body goes on after the call.
  void Attach(uint8_t drive, const std::string& path, const char* options = "") {
    host::DriveOptions o;
    std::string error;
    ASSERT_TRUE(host::ParseDriveOptions(options, o, error)) << error;
    ASSERT_TRUE(host::AttachDisk(drive, path, o, error)) << error;
  }
  // Two floppies (1.44 MB and 720 KB) and a hard disk of 2,000,000 sectors
  // with extended parameters.
  void AttachThree() {
    Attach(0x00, floppy);
    Attach(0x01, smallFloppy);
    Attach(0x80, disk);
  }
  // Call it after the drives are attached. The fixture keeps the pointer and TearDown destroys the
  // view, so a test must not free it. EXPECT is used because ASSERT can't stand in a function that
  // returns a value.
  SelectDriveDialog* Make() {
    dialog = SelectDriveDialog::Create();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  // Screen rows y0..y1 with their attributes.
  static std::string Picture(int y0, int y1) {
    std::string out;
    // Row y1 itself is left out: Picture(7, 19) gives the twelve rows 7 to 18. The attributes are
    // run lengths in cells, so "80*19 70*42 08*2 80*17" adds up to the 80 columns of a row.
    for (int y = y0; y < y1; ++y)
      out += host::DumpRow(y) + "\n@ " + host::DumpRowAttributes(y) + "\n";
    return out;
  }
  static std::string Text(int y0, int y1) {
    std::string out;
    for (int y = y0; y < y1; ++y) out += host::DumpRow(y) + "\n";
    return out;
  }

  // The images are members so that they outlast TearDown, which detaches the drives before the
  // members are destroyed. The sizes are sector counts: 2880 is 80 x 2 x 18 and 1440 is 80 x 2 x
  // 9.
  img::Scoped floppy{img::Sparse(2880)};
  img::Scoped smallFloppy{img::Sparse(1440)};
  // 2,000,000 sectors of 512 bytes are 1,024,000,000 bytes or 976.56 MiB, which the dialog shows
  // as 976.6.
  img::Scoped disk{img::Sparse(2000000)};
  SelectDriveDialog* dialog = nullptr;
};

// A click at (x, y) of a view where the view stands now (for a step that
// runs when the dialog is on the screen).
void ClickAt(const View* view, int x, int y) {
  Point p;
  // The position is worked out at the moment of the click, because showing the details moves the
  // dialog up. A point computed while the script is being queued would miss the view.
  view->MakeGlobal(Point{int16_t(x), int16_t(y)}, p);
  // The pointer arrives with no button down, then presses and releases on the same spot, so the
  // view sees a click and not a drag.
  host::QueueMouseReport(p.x, p.y, 0);
  host::QueueMouseReport(p.x, p.y, 1);
  host::QueueMouseReport(p.x, p.y, 0);
}

TEST_F(DriveDialogTest, OpensOnTheHardDiskWithItsInterfaceAndAutoLoadTicked) {
  AttachThree();
  Make();
  std::string picture;
  uint16_t cursor = 0;
  // The picture has to be taken before Esc is played, because the dialog leaves the screen when
  // its loop ends.
  Then([&] {
    picture = Picture(7, 19);
    cursor = host::VideoCursorPos();
  });
  Key(Esc);
  EXPECT_EQ(ExecuteDialog(dialog), CmdCancel);
  EXPECT_EQ(picture,
            "                                  Select drive\n"
            "@ 80*19 F0*42 80*19\n"
            "\n"
            "@ 80*19 70*42 08*2 80*17\n"
            "                       Floppy disk 0x00   ↑  ( ) BIOS  13h\n"
            "@ 80*19 70*3 8F*21 70*6 74*1 70*11 08*2 80*17\n"
            "                       Floppy disk 0x01   ▒  (•) XBIOS 13h\n"
            "@ 80*19 70*3 8F*21 70*6 74*1 70*11 08*2 80*17\n"
            "                       Hard disk   0x80   ▒\n"
            "@ 80*19 70*3 0F*20 8F*1 70*18 08*2 80*17\n"
            "                                          ▒       Ok     ▄\n"
            "@ 80*19 70*3 8F*21 70*2 F0*5 F4*1 F0*6 70*4 08*2 80*17\n"
            "                                          ▒   ▀▀▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*19 70*3 8F*21 70*18 08*2 80*17\n"
            "                                          ▒     Cancel   ▄\n"
            "@ 80*19 70*3 8F*21 70*2 F0*3 F4*1 F0*8 70*4 08*2 80*17\n"
            "                                          ↓   ▀▀▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*19 70*3 8F*21 70*18 08*2 80*17\n"
            "                       Drive: 976.6 MiB      [ ] Details\n"
            "@ 80*19 70*30 74*1 70*11 08*2 80*17\n"
            "\n"
            "@ 80*19 70*42 08*2 80*17\n"
            "\n"
            "@ 80*21 08*42 80*17\n");
  // The high byte is the row and the low byte the column. Row 11 is the fifth row of the picture
  // that starts at 7, and column 23 is where "Hard disk" begins.
  EXPECT_EQ(cursor, uint16_t(11 << 8 | 23)) << "in the drive list, on the hard disk";
  // Eleven rows centred on 25 leave seven above: the dialog covers rows 7 to 17 and its shadow
  // falls on row 18.
  EXPECT_EQ(dialog->Size.y, 11);
  ASSERT_NE(dialog->FocusedDrive(), nullptr);
  EXPECT_EQ(dialog->FocusedDrive()->BiosDrive, 0x80);
  // The radio group counts its buttons from 0, so 0 is BIOS and 1 is XBIOS, the same numbers that
  // AccessMode uses.
  EXPECT_EQ(dialog->ModeGroup->Value, 1u);
  EXPECT_EQ(dialog->AutoLoadBox->Value, 1u) << "ticked, though hidden";
}

TEST_F(DriveDialogTest, MovingToAFloppyClearsAutoLoadAndMarksTheClassicInterface) {
  AttachThree();
  Make();
  struct Seen {
    uint8_t drive;
    uint32_t mode, autoLoad;
    std::string radio;
  };
  std::vector<Seen> seen;
  auto look = [&] {
    const DriveInfo* d = dialog->FocusedDrive();
    // 0xFF stands for no focused drive, so a missing one fails the comparison below and does not
    // crash the step. Rows 9 and 10 hold the two radio buttons.
    seen.push_back({d ? d->BiosDrive : uint8_t(0xFF), dialog->ModeGroup->Value,
                    dialog->AutoLoadBox->Value, Text(9, 11)});
  };
  // The focus starts on the third row. Two steps up pass drive 01h and reach 00h, and End jumps
  // back to 80h, so the switch of interface is seen in both directions.
  Key(Up, 0, true);
  Then(look);
  Key(Up, 0, true);
  Then(look);
  Key(End, 0, true);
  Then(look);
  Key(Esc);
  EXPECT_EQ(ExecuteDialog(dialog), CmdCancel);
  ASSERT_EQ(seen.size(), 3u);
  const std::string bios = "(•) BIOS  13h\n", xbios = "(•) XBIOS 13h\n";
  EXPECT_EQ(seen[0].drive, 0x01);
  EXPECT_EQ(seen[0].mode, 0u);
  EXPECT_EQ(seen[0].autoLoad, 0u);
  EXPECT_NE(seen[0].radio.find(bios), std::string::npos) << seen[0].radio;
  EXPECT_EQ(seen[1].drive, 0x00);
  EXPECT_EQ(seen[1].mode, 0u);
  EXPECT_EQ(seen[2].drive, 0x80);
  EXPECT_EQ(seen[2].mode, 1u);
  EXPECT_EQ(seen[2].autoLoad, 1u);
  EXPECT_NE(seen[2].radio.find(xbios), std::string::npos) << seen[2].radio;
  // The floppy's classic geometry went into its row.
  EXPECT_EQ(dialog->Drives.Drives[1].AccessMode, 0);
  EXPECT_EQ(dialog->Drives.Drives[1].TotalSectors, 80 * 2 * 9);
}

TEST_F(DriveDialogTest, DetailsGrowTheDialogAndOnlyThenTabReachesTheGeometry) {
  AttachThree();
  Make();
  // The views Tab visits from the drive list until it comes back.
  auto tabRound = [&](std::vector<View*>& visited) {
    // With the details shown the picture has eleven controls: the list, the radio group, two
    // buttons, the Details box, five lines and the auto load box. Twelve Tabs therefore pass each
    // of them, and one of them twice, which is why the counts below are checked with "at least 1".
    for (int i = 0; i < 12; ++i) {
      Key(Tab);
      Then([&] { visited.push_back(dialog->Current); });
    }
  };
  std::vector<View*> hidden, shown;
  tabRound(hidden);
  // The first round can end on any control, so the focus is put back on the list before the
  // details open.
  Then([&] { dialog->DriveList->Select(); });
  Key(LetterD, host::ModAlt);
  std::string picture;
  Then([&] {
    // Twenty rows starting at row 7 would run to row 26, past the 25-row screen. Starting at row 4
    // they end at row 23, and the shadow takes row 24, the last one.
    EXPECT_EQ(dialog->Size.y, 20);
    picture = Picture(4, 25);
    dialog->DriveList->Select();
  });
  tabRound(shown);
  // Hiding while a geometry line has the focus hands the focus to the list.
  Then([&] { dialog->HeadsLine->Select(); });
  Key(LetterD, host::ModAlt);
  Then([&] {
    EXPECT_EQ(dialog->Size.y, 11);
    EXPECT_EQ(dialog->Origin.y, 7) << "back where it stood";
    EXPECT_EQ(dialog->Current, dialog->DriveList);
  });
  Key(Esc);
  EXPECT_EQ(ExecuteDialog(dialog), CmdCancel);

  const std::vector<View*> geometry = {dialog->CylindersLine, dialog->HeadsLine,
                                       dialog->SectorsLine,   dialog->TotalLine,
                                       dialog->SectorSizeLine, dialog->AutoLoadBox};
  for (View* g : geometry) {
    // While the details are hidden, their views must not be Tab stops at all, or the focus would
    // sit on something the user can't see.
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), g), 0);
    EXPECT_GE(std::count(shown.begin(), shown.end(), g), 1);
  }
  // It moved up so that its last row and shadow stay on the screen.
  EXPECT_EQ(picture,
            "                                  Select drive\n"
            "@ 80*19 F0*42 80*19\n"
            "\n"
            "@ 80*19 70*42 08*2 80*17\n"
            "                       Floppy disk 0x00   ↑  ( ) BIOS  13h\n"
            "@ 80*19 70*3 8F*21 70*6 74*1 70*11 08*2 80*17\n"
            "                       Floppy disk 0x01   ▒  (•) XBIOS 13h\n"
            "@ 80*19 70*3 8F*21 70*6 74*1 70*11 08*2 80*17\n"
            "                       Hard disk   0x80   ▒\n"
            "@ 80*19 70*3 0F*20 8F*1 70*18 08*2 80*17\n"
            "                                          ▒       Ok     ▄\n"
            "@ 80*19 70*3 8F*21 70*2 F0*5 F4*1 F0*6 70*4 08*2 80*17\n"
            "                                          ▒   ▀▀▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*19 70*3 8F*21 70*18 08*2 80*17\n"
            "                                          ▒     Cancel   ▄\n"
            "@ 80*19 70*3 8F*21 70*2 F0*3 F4*1 F0*8 70*4 08*2 80*17\n"
            "                                          ↓   ▀▀▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*19 70*3 8F*21 70*18 08*2 80*17\n"
            "                       Drive: 976.6 MiB      [√] Details\n"
            "@ 80*19 70*30 74*1 70*11 08*2 80*17\n"
            "\n"
            "@ 80*19 70*42 08*2 80*17\n"
            "                                             use geometry:\n"
            "@ 80*19 70*42 08*2 80*17\n"
            "                      Cyls number: 1984       992\n"
            "@ 80*19 70*27 8F*3 80*8 70*4 08*2 80*17\n"
            "                      Headers num: 16         32\n"
            "@ 80*19 70*27 8F*2 80*9 70*4 08*2 80*17\n"
            "                      Sectors num: 63         63\n"
            "@ 80*19 70*27 8F*2 80*9 70*4 08*2 80*17\n"
            "                      Size in sec: 2000000    2000000\n"
            "@ 80*19 70*27 8F*7 80*4 70*4 08*2 80*17\n"
            "                      Sector size: 512        512\n"
            "@ 80*19 70*27 8F*3 80*8 70*4 08*2 80*17\n"
            "\n"
            "@ 80*19 70*42 08*2 80*17\n"
            "                      [√] auto load partitions info\n"
            "@ 80*19 70*42 08*2 80*17\n"
            "\n"
            "@ 80*19 70*42 08*2 80*17\n"
            "\n"
            "@ 80*21 08*42 80*17\n");
}

// With 16 heads the disk would need 2000000 / (16 x 63) = 1984 cylinders, more than the 1024 that
// classic addressing can number. With 32 heads it is 2000000 / 2016 = 992, rounded down, and 992 x
// 32 x 63 = 1999872 stays within the total.
TEST_F(DriveDialogTest, AnExtendedTotalOfTwoMillionSectorsGives32HeadsAnd992Cylinders) {
  AttachThree();
  Make();
  Key(Enter);
  EXPECT_EQ(ExecuteDialog(dialog), CmdOk);
  // The row is read only after the loop has ended with Ok and the selection has been stored, so
  // the checks see the confirmed values.
  dialog->StoreSelection();
  const DriveInfo* d = dialog->FocusedDrive();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->AccessMode, 1);
  EXPECT_EQ(d->TotalSectors, 2000000);
  EXPECT_EQ(d->Heads, 32);
  EXPECT_EQ(d->SectorsPerTrack, 63);
  EXPECT_EQ(d->Cylinders, 992u);
  EXPECT_EQ(d->SectorSize, 512);
  EXPECT_EQ(d->AutoLoadPartitions, 1);
}

TEST_F(DriveDialogTest, TheExtendedInterfaceWithoutExtendedParametersFallsBack) {
  Attach(0x80, disk, "noext");
  Make();
  Key(LetterD, host::ModAlt);
  Key(LetterX, host::ModAlt);  // "&XBIOS 13h"
  std::string afterX;
  // 9 is neither interface, so the check below also fails if the step never ran.
  uint32_t mode = 9;
  Then([&] {
    mode = dialog->ModeGroup->Value;
    afterX = Text(6, 22);
  });
  Key(Esc);
  EXPECT_EQ(ExecuteDialog(dialog), CmdCancel);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(dialog->FocusedDrive()->AccessMode, 0);
  // The classic interface reports no total and no sector size.
  EXPECT_NE(afterX.find("(•) BIOS  13h"), std::string::npos) << afterX;
  // The blank after the 0 makes sure that it is the whole number and not the first digit of a
  // longer one. The second column follows on the same row, so the blank is not lost at the row's
  // end.
  EXPECT_NE(afterX.find("Size in sec: 0 "), std::string::npos) << afterX;
  EXPECT_NE(afterX.find("Sector size: 0 "), std::string::npos) << afterX;
}

TEST_F(DriveDialogTest, AnEditIsLostWhenAnotherDriveIsChosen) {
  AttachThree();
  Make();
  Key(LetterD, host::ModAlt);
  Then([&] { ClickAt(dialog->HeadsLine, 1, 0); });
  // The line selects its value on taking the focus. End drops the selection, so Back removes just
  // the last digit: 32 becomes 3, and the 7 makes it 37.
  Key(End, 0, true);
  Key(Back);
  Char('7');
  std::string edited;
  Then([&] {
    // The edit is read before the click in the same step, because choosing another drive refills
    // the geometry lines.
    edited = dialog->HeadsLine->Text();
    ClickAt(dialog->DriveList, 2, 1);  // the floppy above
  });
  Then([&] { ClickAt(dialog->DriveList, 2, 2); });  // the hard disk again
  Key(Enter);
  EXPECT_EQ(ExecuteDialog(dialog), CmdOk);
  EXPECT_EQ(edited, "37");
  // The line can still be read after the loop, as the fixture owns the dialog until TearDown.
  EXPECT_STREQ(dialog->HeadsLine->Text(), "32");
  dialog->StoreSelection();
  EXPECT_EQ(dialog->FocusedDrive()->Heads, 32);
}

// Create() is tried with more and more free memory, so that it runs out at one allocation after
// another. Each failure must return nullptr and give back what was already taken.
TEST_F(DriveDialogTest, ADialogThatCannotBeBuiltIsNilAndKeepsNoMemory) {
  Attach(0x80, disk);
  constexpr size_t Arena = 1 << 17;
  bool built = false;
  // Starts with room for the bare object and adds 8 bytes a round, for at most 16384 / 8 = 2048
  // rounds. The first dialog that gets built ends the loop.
  for (size_t room = sizeof(SelectDriveDialog); !built && room < sizeof(SelectDriveDialog) + 16384;
       room += 8) {
    host::SetHeapSize(Arena);
    // The filler takes everything except `room` bytes, so that is exactly what Create() has to
    // work with.
    void* filler = host::HeapAlloc(Arena - room);
    ASSERT_NE(filler, nullptr);
    SelectDriveDialog* made = SelectDriveDialog::Create();
    built = made != nullptr;
    DestroyView(made);
    // One check serves both outcomes: after a failed build or a destroyed dialog, the free memory
    // must be what it was before.
    EXPECT_EQ(size_t(MemAvail()), room) << room << " bytes";
    host::HeapRelease(filler, Arena - room);
  }
  // Without this the test would also pass if Create() failed at every size.
  EXPECT_TRUE(built);
  // The heap size is shared by the whole program, so the default is put back for the tests that
  // follow.
  host::SetHeapSize(host::DefaultHeapSize);
}

// Run as the program runs it: until a geometry passes or the user cancels.
class ChooseDriveTest : public DriveDialogTest {
 protected:
  // The line's text replaced by `text`, as the user types it.
  void TypeInto(InputLine* SelectDriveDialog::*line, const std::string& text) {
    // `line` is captured by value because this function has returned by the time the step runs.
    // The dialog is looked up inside the step, since it does not exist yet while the script is
    // queued.
    Then([line] { ClickAt(Dialog()->*line, 1, 0); });
    Key(End, 0, true);
    // End has put the cursor behind the last digit, and twelve Backs are more than the longest
    // value here has digits, so the line is empty before the text is typed.
    for (int i = 0; i < 12; ++i) Key(Back);
    for (char c : text) Char(uint8_t(c));
  }
  // The dialog that RunSelectDriveDialog made: the front view of the screen.
  static SelectDriveDialog* Dialog() {
    // The cast is unchecked, so call this only from a step that runs while the dialog is in front.
    // While a message box covers it, the tests read the screen text.
    return static_cast<SelectDriveDialog*>(TheScreenView->ChildAt(0));
  }
};

TEST_F(ChooseDriveTest, AConfirmedValidDriveIsChosen) {
  AttachThree();
  Key(Enter);
  DriveInfo chosen{};
  ASSERT_TRUE(RunSelectDriveDialog(chosen));
  EXPECT_EQ(chosen.BiosDrive, 0x80);
  EXPECT_EQ(chosen.AccessMode, 1);
  EXPECT_EQ(chosen.AutoLoadPartitions, 1);
  EXPECT_EQ(chosen.TotalSectors, 2000000);
  EXPECT_EQ(TheScreenView->ChildCount(), 0) << "the dialog is gone";
}

TEST_F(ChooseDriveTest, CancelChoosesNothing) {
  AttachThree();
  Key(Esc);
  DriveInfo chosen{};
  // A marker that no attached drive has, to show that cancelling leaves the caller's DriveInfo
  // untouched.
  chosen.BiosDrive = 0x42;
  EXPECT_FALSE(RunSelectDriveDialog(chosen));
  EXPECT_EQ(chosen.BiosDrive, 0x42);
  EXPECT_EQ(TheScreenView->ChildCount(), 0);
}

TEST_F(ChooseDriveTest, ARefusedGeometryShowsBothMessagesAndTheDialogComesBackAsItWas) {
  // Each case spoils one line of a valid geometry. 2000 cylinders make 2000 x 32 x 63 = 4032000
  // sectors, more than the 2000000 of the disk, and a total of 3000000000 is above 2147483647, the
  // largest signed 32-bit number.
  struct Case {
    InputLine* SelectDriveDialog::*line;
    const char* typed;
    const char* message;  // on the message line; "" for none
  } cases[] = {
      {&SelectDriveDialog::CylindersLine, "2000",
       "(Size in sec) can't be less than (Cyls number)*(Headers num)*(Sectors num)"},
      {&SelectDriveDialog::SectorSizeLine, "64",
       "Sector size must be 512, the size of the drive's own sectors"},
      {&SelectDriveDialog::SectorSizeLine, "1024",
       "Sector size must be 512, the size of the drive's own sectors"},
      {&SelectDriveDialog::TotalLine, "3000000000", ""},
      {&SelectDriveDialog::HeadsLine, "0", ""},
      // Beyond what the launcher's chs= takes.
      {&SelectDriveDialog::HeadsLine, "300", "Geometry out of range: heads 1-255, sectors per track 1-63"},
      {&SelectDriveDialog::SectorsLine, "64", "Geometry out of range: heads 1-255, sectors per track 1-63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    AttachThree();
    // Clears the text of the previous case, which would otherwise be taken for a message in the
    // cases that expect none.
    ShowMessageLine(nullptr);
    Key(LetterD, host::ModAlt);
    TypeInto(c.line, c.typed);
    Key(Enter);
    std::string box, line, again;
    // Runs while the message box is open. The Enter after it closes the box, and the next step
    // then looks at the dialog that has come back.
    Then([&] {
      box = Text(8, 16);
      line = MessageLine.text;
    });
    Key(Enter);
    Then([&] {
      EXPECT_EQ(Dialog()->Size.y, 20);
      EXPECT_EQ(Dialog()->DetailsShown, 1);
      again = (Dialog()->*c.line)->Text();
    });
    Key(Esc);
    DriveInfo chosen{};
    EXPECT_FALSE(RunSelectDriveDialog(chosen));
    EXPECT_NE(box.find("Invalid drive parameters"), std::string::npos) << box;
    // The message line leaves the last ten columns to the memory figure.
    EXPECT_EQ(line, std::string(c.message).substr(0, 80 - 10));
    EXPECT_EQ(again, c.typed) << "the typed value is still there";
    // The next round attaches the same three drive numbers again, so they are freed here and not
    // left to TearDown.
    host::DetachAllDisks();
  }
}

// A geometry line selects its value when it takes the focus: the number
// typed replaces it (16 over 32 heads, not 163).
TEST_F(ChooseDriveTest, ANumberTypedIntoAGeometryLineReplacesItsValue) {
  AttachThree();
  Key(LetterD, host::ModAlt);
  Then([] { ClickAt(Dialog()->HeadsLine, 1, 0); });
  Char('1');
  Char('6');
  Key(Enter);
  DriveInfo chosen{};
  ASSERT_TRUE(RunSelectDriveDialog(chosen));
  EXPECT_EQ(chosen.Heads, 16);
  // The cylinders are not worked out anew from the typed heads: 992 x 16 x 63 = 999936 still fits
  // into the total, so the geometry passes.
  EXPECT_EQ(chosen.Cylinders, 992u);
}

TEST_F(ChooseDriveTest, WithoutDrivesTheOneEmptyRowIsRefused) {
  std::string first, list, refused;
  // Steps and keys alternate: the box about missing drives, Enter, the dialog with its one row,
  // Enter to confirm it, the refusal, Enter, and Esc to leave. Row 9 is the first row of the list.
  Then([&] { first = Text(8, 16); });
  Key(Enter);
  Then([&] { list = Text(9, 10); });
  Key(Enter);
  Then([&] { refused = Text(8, 16); });
  Key(Enter);
  Key(Esc);
  DriveInfo chosen{};
  EXPECT_FALSE(RunSelectDriveDialog(chosen));
  EXPECT_NE(first.find("No drives were found"), std::string::npos) << first;
  EXPECT_NE(list.find("Floppy disk 0x00"), std::string::npos) << list;
  EXPECT_NE(refused.find("Invalid drive parameters"), std::string::npos) << refused;
}

}  // namespace
