// The small forms on a headless screen: their pictures, where the focus
// starts, what goes back to the caller on OK and on Cancel, and forms that
// cannot be built.
#include "disk/ParameterForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/Heap.h"
#include "host/ScreenDump.h"
#include "host/Video.h"
#include "tests/ui/ScriptedUi.h"
#include "tests/ui/VideoCells.h"
#include "ui/Commands.h"

namespace {

// PC set 1 scan codes for the script's Key calls; printable characters go through Char instead.
// The calls for End also pass true as the third argument.
constexpr uint8_t Tab = 0x0F, Enter = 0x1C, Esc = 0x01, End = 0x4F, Back = 0x0E;

// The forms run modally, so a test queues all its keys and looks first and then calls the form,
// which works through them while it waits for input. The queue must hold what closes the form, an
// Enter or the last Esc, and a step left over would reach the next form.
class FormsTest : public scripted::UiTest {
 protected:
  // Takes rows y0 up to but not including y1, two lines for each: the characters, then the
  // attributes as runs of hex value*cells. A row's runs add up to the screen width: "80*19 F0*41
  // 80*20" is 19 + 41 + 20 = 80 cells.
  static std::string Picture(int y0, int y1) {
    std::string out;
    for (int y = y0; y < y1; ++y)
      out += host::DumpRow(y) + "\n@ " + host::DumpRowAttributes(y) + "\n";
    return out;
  }
  // The picture and the cursor before the first key.
  void Look(int y0, int y1) {
    // The step runs after Look has returned, so y0 and y1 are captured by value; references to
    // them would dangle. The results go to members, where the test reads them once the form has
    // closed.
    Then([=, this] {
      picture = Picture(y0, y1);
      cursor = host::VideoCursorPos();
    });
  }
  std::string picture;
  // The row is in the high byte and the column in the low byte.
  uint16_t cursor = 0;
};

// The eight values differ from one another, so two fields swapped on the screen or on the way back
// would show.
NtfsVolumeParams SampleParams() { return NtfsVolumeParams{512, 8, 1024, 4096, 1001, 4, 62, 63}; }

TEST_F(FormsTest, MountFormShowsTheEightParametersAndStartsOnOk) {
  NtfsVolumeParams params = SampleParams();
  // Rows 6 to 19 hold the whole form with its shadow. The correction line is row 16 and the
  // buttons are on row 17.
  Look(6, 20);
  Key(Enter);
  EXPECT_EQ(RunMountNtfsDialog(params, true), CmdOk);
  EXPECT_EQ(picture,
            "                                Mount NTFS disk\n"
            "@ 80*19 F0*41 80*20\n"
            "\n"
            "@ 80*19 70*41 08*2 80*18\n"
            "                      Bytes per Sector:       512\n"
            "@ 80*19 70*27 8F*3 80*8 70*3 08*2 80*18\n"
            "                      Sectors per Cluster:    8\n"
            "@ 80*19 70*27 8F*1 80*10 70*3 08*2 80*18\n"
            "                      Bytes per MFT Record:   1024\n"
            "@ 80*19 70*27 8F*4 80*7 70*3 08*2 80*18\n"
            "                      Bytes per Index Record: 4096\n"
            "@ 80*19 70*27 8F*4 80*7 70*3 08*2 80*18\n"
            "                      Total Sectors Number:   1001\n"
            "@ 80*19 70*27 8F*4 80*7 70*3 08*2 80*18\n"
            "                      MFT Cluster (or 0):     4\n"
            "@ 80*19 70*27 8F*1 80*10 70*3 08*2 80*18\n"
            "                      MFTMirr Cluster (or 0): 62\n"
            "@ 80*19 70*27 8F*2 80*9 70*3 08*2 80*18\n"
            "                      Start Sector:           63\n"
            "@ 80*19 70*27 8F*2 80*9 70*3 08*2 80*18\n"
            "                             corrected; try again\n"
            "@ 80*19 70*41 08*2 80*18\n"
            "                                 OK    ▄      Cancel  ▄\n"
            "@ 80*19 70*10 F0*4 F4*1 F0*5 70*5 F0*2 F4*1 F0*7 70*6 08*2 80*18\n"
            "                              ▀▀▀▀▀▀▀▀▀▀     ▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*19 70*41 08*2 80*18\n"
            "\n"
            "@ 80*21 08*41 80*18\n");
  // The button row has 19 cells of background, 10 of the form and 4 of the button before the F4
  // cell: 19 + 10 + 4 = 33.
  EXPECT_EQ(cursor, uint16_t(17 << 8 | 33)) << "on the caption of OK";
  const NtfsVolumeParams sample = SampleParams();
  EXPECT_EQ(std::memcmp(&params, &sample, sizeof params), 0) << "Enter takes them as shown";

  // The second run looks at row 16 alone, where the first run, called with true, had the end of
  // the correction message.
  Look(16, 17);
  Key(Esc);
  EXPECT_EQ(RunMountNtfsDialog(params, false), CmdCancel);
  EXPECT_EQ(picture, "\n@ 80*19 70*41 08*2 80*18\n") << "no correction line";
}

TEST_F(FormsTest, MountFormEditsTheRecordInFieldOrderAndACancelKeepsIt) {
  NtfsVolumeParams params = SampleParams();
  // From OK, Tab walks back over the lines: the start sector first.
  Key(Tab);
  // Without End the digit would replace the selected value; with it, 5 is appended to 63 and gives
  // 635.
  Key(End, 0, true);
  Char('5');
  Key(Tab);  // MFTMirr cluster
  Key(End, 0, true);
  // Two backspaces from the end remove both digits of 62, so the 9 stands alone.
  Key(Back);
  Key(Back);
  Char('9');
  // Enter confirms from inside an input line; the focus need not go back to OK.
  Key(Enter);
  EXPECT_EQ(RunMountNtfsDialog(params, false), CmdOk);
  NtfsVolumeParams expected = SampleParams();
  expected.StartSector = 635;
  expected.MftMirrCluster = 9;
  EXPECT_EQ(std::memcmp(&params, &expected, sizeof params), 0);

  // The second run starts from the record the first one wrote. The 7 changes the start sector's
  // line, and the comparison with the same expected record shows that it never got there.
  Key(Tab);
  Char('7');
  Key(Esc);  // restores the line
  Key(Esc);  // cancels
  EXPECT_EQ(RunMountNtfsDialog(params, false), CmdCancel);
  EXPECT_EQ(std::memcmp(&params, &expected, sizeof params), 0);
}

TEST_F(FormsTest, SectorRangeFormStartsInTheCountLine) {
  int32_t first = 100, count = 1;
  Look(9, 17);
  // End keeps the old digit: 1 becomes 16.
  Key(End, 0, true);
  Char('6');
  Key(Enter);
  EXPECT_EQ(RunSelectSectorsDialog(first, count), CmdOk);
  EXPECT_EQ(picture,
            "                            Select physical sectors\n"
            "@ 80*22 F0*35 80*23\n"
            "\n"
            "@ 80*22 70*35 08*2 80*21\n"
            "                         First sector:      100\n"
            "@ 80*22 70*22 8F*3 80*7 70*3 08*2 80*21\n"
            "                         Number of sectors: 1\n"
            "@ 80*22 70*22 2F*1 80*9 70*3 08*2 80*21\n"
            "\n"
            "@ 80*22 70*35 08*2 80*21\n"
            "                               OK    ▄      Cancel  ▄\n"
            "@ 80*22 70*5 F0*4 F4*1 F0*5 70*5 F0*2 F4*1 F0*7 70*5 08*2 80*21\n"
            "                            ▀▀▀▀▀▀▀▀▀▀     ▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*22 70*35 08*2 80*21\n"
            "\n"
            "@ 80*24 08*35 80*21\n");
  // The count is the fourth row of a form that starts at row 9, so row 12, and its field starts
  // after 22 + 22 = 44 cells. The focused field has attribute 2F, the other one 8F.
  EXPECT_EQ(cursor, uint16_t(12 << 8 | 44)) << "at the start of the count";
  EXPECT_EQ(first, 100);
  EXPECT_EQ(count, 16);

  // The first Esc only undoes the typing in the line; the second one closes the form, and count
  // stays 16.
  Char('9');
  Key(Esc);
  Key(Esc);
  EXPECT_EQ(RunSelectSectorsDialog(first, count), CmdCancel);
  EXPECT_EQ(count, 16);

  // Each line's value is selected as it takes the focus: typed numbers
  // replace the count and, after Tab, the first sector.
  for (uint8_t ch : {'4', '0'}) Char(ch);
  // The focus starts in the lower line, and one Tab brings it to the first sector above.
  Key(Tab);
  for (uint8_t ch : {'2', '0', '4', '8'}) Char(ch);
  Key(Enter);
  EXPECT_EQ(RunSelectSectorsDialog(first, count), CmdOk);
  EXPECT_EQ(count, 40);
  EXPECT_EQ(first, 2048);
}

TEST_F(FormsTest, NameFormsShowTheirTextsAndWriteTheNameBackOnOk) {
  // The three forms take different texts, so each is wrapped in a function of the name buffer
  // alone and the loop below can put them all through the same keys.
  struct Case {
    const char* what;
    std::function<uint16_t(std::span<char>)> run;
    int y0, y1;
    std::string picture;
    uint16_t cursor;
  } cases[] = {
      {"name",
       [](std::span<char> t) {
         // The \3 is not drawn; the title stands centred: 21 characters in 64 cells leave 21 on
         // the left, so it starts at column 8 + 21 = 29. The \r breaks the prompt into two rows,
         // which puts the input line one row further down in the form.
         return StringInputBox("\3Write sectors to file", "Enter file name\rto write sectors to:", t);
       },
       8, 17,
       "                             Write sectors to file\n"
       "@ 80*8 F0*64 80*8\n"
       "\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "           Enter file name\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "           to write sectors to:\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "           C:/TEMP/REC.BIN\n"
       "@ 80*8 70*3 2F*15 80*43 70*3 08*2 80*6\n"
       "\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "                                               OK    ▄      Cancel  ▄\n"
       "@ 80*8 70*35 F0*4 F4*1 F0*5 70*5 F0*2 F4*1 F0*7 70*4 08*2 80*6\n"
       "                                            ▀▀▀▀▀▀▀▀▀▀     ▀▀▀▀▀▀▀▀▀▀\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "\n"
       "@ 80*10 08*64 80*6\n",
       uint16_t(12 << 8 | 11)},
      {"name with a note",
       [](std::span<char> t) {
         // The note stands below the input line. This form is 73 cells wide and 11 rows high,
         // shadow row included, against 64 cells for the other two.
         return StringInputBoxWithNote("\3Recovery file", "Save as file:",
                                       "Do not save on the same media which you are recover from!", t);
       },
       7, 18,
       "                                 Recovery file\n"
       "@ 80*3 F0*73 80*4\n"
       "\n"
       "@ 80*3 70*73 08*2 80*2\n"
       "      Save as file:\n"
       "@ 80*3 70*73 08*2 80*2\n"
       "\n"
       "@ 80*3 70*73 08*2 80*2\n"
       "      C:/TEMP/REC.BIN\n"
       "@ 80*3 70*3 2F*15 80*52 70*3 08*2 80*2\n"
       "\n"
       "@ 80*3 70*73 08*2 80*2\n"
       "      Do not save on the same media which you are recover from!\n"
       "@ 80*3 70*73 08*2 80*2\n"
       "\n"
       "@ 80*3 70*73 08*2 80*2\n"
       "                               OK    ▄      Cancel  ▄\n"
       "@ 80*3 70*24 F0*4 F4*1 F0*5 70*5 F0*2 F4*1 F0*7 70*24 08*2 80*2\n"
       "                            ▀▀▀▀▀▀▀▀▀▀     ▀▀▀▀▀▀▀▀▀▀\n"
       "@ 80*3 70*73 08*2 80*2\n"
       "\n"
       "@ 80*5 08*73 80*2\n",
       uint16_t(11 << 8 | 6)},
      {"file to open", [](std::span<char> t) { return RunOpenFileDialog(t); }, 9, 17,
       "                                   Open file\n"
       "@ 80*8 F0*64 80*8\n"
       "\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "           Enter file name:\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "           C:/TEMP/REC.BIN\n"
       "@ 80*8 70*3 2F*15 80*43 70*3 08*2 80*6\n"
       "\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "                                               OK    ▄      Cancel  ▄\n"
       "@ 80*8 70*35 F0*4 F4*1 F0*5 70*5 F0*2 F4*1 F0*7 70*4 08*2 80*6\n"
       "                                            ▀▀▀▀▀▀▀▀▀▀     ▀▀▀▀▀▀▀▀▀▀\n"
       "@ 80*8 70*64 08*2 80*6\n"
       "\n"
       "@ 80*10 08*64 80*6\n",
       uint16_t(12 << 8 | 11)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The form learns the room from the span's size, so the array has one place more than the
    // longest name, for the NUL.
    char name[MaxNameText + 1] = "C:/TEMP/REC.BIN";
    Look(c.y0, c.y1);
    // The name is selected when the form opens; End drops the selection, so that the 2 is added to
    // the name instead of replacing it.
    Key(End, 0, true);
    for (char ch : std::string("2")) Char(uint8_t(ch));
    Key(Enter);
    EXPECT_EQ(c.run(name), CmdOk);
    EXPECT_EQ(picture, c.picture);
    EXPECT_EQ(cursor, c.cursor) << "in the line";
    EXPECT_STREQ(name, "C:/TEMP/REC.BIN2");

    // The buffer now holds the name ending in 2. The x replaces it in the line only, the first Esc
    // brings it back and the second cancels.
    Char('x');
    Key(Esc);
    Key(Esc);
    EXPECT_EQ(c.run(name), CmdCancel);
    EXPECT_STREQ(name, "C:/TEMP/REC.BIN2") << "a cancel writes nothing back";
  }
}

TEST_F(FormsTest, TextFormsTakeNoMoreThanTheLimitAndTheBufferHold) {
  // 259 characters at most; a smaller buffer limits the line to its room.
  char name[MaxNameText + 1] = "";
  // The characters past the limit are dropped and the form still accepts the rest: of 300 typed,
  // 259 stay and 41 are ignored.
  for (int i = 0; i < 300; ++i) Char('a');
  Key(Enter);
  EXPECT_EQ(RunOpenFileDialog(name), CmdOk);
  EXPECT_EQ(std::strlen(name), size_t(MaxNameText));

  char small[8] = "abcdefg";  // 7 characters and the NUL
  Key(End, 0, true);
  // The line is already full with 7 characters, so none of the five is taken.
  for (int i = 0; i < 5; ++i) Char('z');
  Key(Enter);
  EXPECT_EQ(StringInputBox("\3Name", "Name:", small), CmdOk);
  EXPECT_STREQ(small, "abcdefg");

  // No NUL in the whole buffer: the form must stop at the span's end when it reads. It keeps three
  // characters and puts the NUL over the d.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  Key(Enter);
  EXPECT_EQ(RunOpenFileDialog(unterminated), CmdOk);
  EXPECT_STREQ(unterminated, "abc");

  // One byte holds just the NUL, which leaves room for 0 characters. No key is queued, since the
  // form returns without waiting for one.
  char none[1] = {'q'};
  EXPECT_EQ(RunOpenFileDialog(none), CmdCancel) << "no room: nothing shown";
}

TEST_F(FormsTest, SearchFormStoresTheCaseFlagOnlyOnOk) {
  // The limit passed to the form counts characters without the NUL, so 64 needs an array of 65.
  char text[65] = "NTFS";
  uint8_t caseSensitive = 0;
  Look(11, 12);
  Char('s', host::ModAlt);  // "Case &sensitive"
  Key(Enter);
  EXPECT_EQ(RunSearchStringDialog(text, 64, caseSensitive), CmdOk);
  EXPECT_EQ(picture, "           String:\n@ 80*8 70*64 08*2 80*6\n") << "its label";
  EXPECT_EQ(caseSensitive, 1);
  EXPECT_STREQ(text, "NTFS");

  // The box starts from the stored 1 and Alt+S clears it; the flag must still be 1 after the
  // cancel. One Esc is enough here, as no text was typed.
  Char('s', host::ModAlt);
  Key(Esc);
  EXPECT_EQ(RunSearchStringDialog(text, 64, caseSensitive), CmdCancel);
  EXPECT_EQ(caseSensitive, 1);

  // The text is limited to maxLen.
  Key(End, 0, true);
  // NTFS takes four of the six places, so two of the ten x fit.
  for (int i = 0; i < 10; ++i) Char('x');
  Key(Enter);
  EXPECT_EQ(RunSearchStringDialog(text, 6, caseSensitive), CmdOk);
  EXPECT_STREQ(text, "NTFSxx");
}

// Every form with too little memory for one of its parts answers CmdCancel
// without drawing anything and without keeping any memory; with enough it
// runs.
TEST_F(FormsTest, AFormThatCannotBeBuiltIsCancelledUnseen) {
  char name[MaxNameText + 1] = "x";
  NtfsVolumeParams params = SampleParams();
  int32_t first = 0, count = 1;
  uint8_t cs = 0;
  struct Form {
    const char* what;
    std::function<uint16_t()> run;
  } forms[] = {
      {"mount", [&] { return RunMountNtfsDialog(params, true); }},
      {"sectors", [&] { return RunSelectSectorsDialog(first, count); }},
      {"name", [&] { return StringInputBox("\3T", "P", name); }},
      {"name with a note", [&] { return StringInputBoxWithNote("\3T", "P", "N", name); }},
      {"open", [&] { return RunOpenFileDialog(name); }},
      {"search", [&] { return RunSearchStringDialog(name, 64, cs); }},
  };
  constexpr size_t Arena = 1 << 16;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    bool ran = false;
    // The free memory grows by 8 bytes a round until the form runs, so that the allocation that
    // fails moves on through the building of the form, from the first one at 0 bytes to the last.
    for (size_t room = 0; !ran && room < 8192; room += 8) {
      host::SetHeapSize(Arena);
      // Takes all of the arena but `room` bytes, which is all the form can get.
      void* filler = host::HeapAlloc(Arena - room);
      ASSERT_NE(filler, nullptr);
      PoisonScreen();
      bool waited = false;
      // A form that runs is closed with Esc and so answers CmdCancel too; the answer cannot tell
      // it from one that was not built. This step is reached only when the form waits for input,
      // and that sets the flag.
      Then([&] {
        waited = true;
        host::PressKey(Esc, false);
      });
      EXPECT_EQ(f.run(), CmdCancel);
      ran = waited;
      if (!ran) {
        // The step was not used and refers to this round's `waited`; left in the queue, it would
        // run in a later round on a variable that is gone.
        scripted::Steps().clear();
        EXPECT_EQ(WrittenCells(), 0) << room << " bytes";
      }
      // Checked after a failed build and after a full run alike: the form must give back all it
      // took.
      EXPECT_EQ(size_t(MemAvail()), room) << "nothing kept with " << room << " bytes";
      host::HeapRelease(filler, Arena - room);
    }
    EXPECT_TRUE(ran) << "the form never ran";
  }
  // The small arena is for this test alone; later tests get the default heap again.
  host::SetHeapSize(host::DefaultHeapSize);
}

}  // namespace
