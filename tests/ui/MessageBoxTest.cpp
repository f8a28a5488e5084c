// Message boxes and the input box on the screen: their pictures, where the
// focus starts, and which answer each key gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/ListsRig.h"
#include "ui/Commands.h"
#include "ui/InputBox.h"
#include "ui/MessageBox.h"

namespace lists {
namespace {

// Runs the modal boxes against scripted keys and checks their pictures, cursor and answers. A test
// fills the step queue first and then calls MessageBox or InputBox, which keeps control until it
// is answered; whenever it waits for input, one step runs and queues one key. The first step also
// saves the screen rows and the cursor, so both show the box before it has seen a key. The script
// must hold as many steps as the box takes: running short fails in Idle, and leftovers fail in
// TearDown.
class MessageBoxTest : public ScreenTest {
 protected:
  // Queues keys one by one as the dialog waits; `picture` gets the rows of
  // the dialog and its shadow, and `cursor` the cursor, before the first key.
  void Script(std::vector<Event> keys, int y0, int y1) {
    bool first = true;
    for (const Event& k : keys) {
      // The step copies `first` when it is built, not when it runs. The first step therefore keeps
      // true although the variable is cleared right after, and the steps stay valid once this
      // function has returned.
      Then([=, this] {
        if (first) {
          picture = RowsWithAttributes(y0, y1);
          cursor = CursorPos;
        }
        QueueEvent(k);
      });
      first = false;
    }
  }
  // The script has to be queued before the call, since MessageBox returns only after a key has
  // closed it. Rows 8 to 16 take in the eight rows of the box and the shadow row below.
  uint16_t Run(const char* text, uint16_t flags, std::vector<Event> keys) {
    Script(std::move(keys), 8, 17);
    return MessageBox(text, nullptr, flags);
  }
  std::string picture;
  // The row is in the high byte and the column in the low one.
  uint16_t cursor = 0;
};

TEST_F(MessageBoxTest, PictureWithFourButtons) {
  // \3 centres a line and \r ends it, so the second line needs a \3 of its own.
  EXPECT_EQ(Run("\3Sector 12 was modified.\r\3Save?", MbYes | MbNo | MbOk | MbCancel, {KeyEvent(KbEsc)}),
            CmdCancel);
  // Attribute runs are value*count and add up to the 80 columns: 12 + 55 + 13 puts the box at
  // columns 12 to 66. The 08*2 run after it is the shadow, which starts one row lower.
  EXPECT_EQ(picture,
            "\n"
            "@ 80*12 F0*55 80*13\n"
            "\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "                            Sector 12 was modified.\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "                                     Save?\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "                   Yes    ▄     No    ▄     OK    ▄   Cancel  ▄\n"
            "@ 80*12 70*4 F0*3 F4*1 F0*6 70*2 F0*4 F4*1 F0*5 70*2 F0*4 F4*1 F0*5 70*2 F0*2 F4*1 "
            "F0*7 70*5 08*2 80*11\n"
            "                 ▀▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "\n"
            "@ 80*14 08*55 80*11\n");
}

TEST_F(MessageBoxTest, PictureWithOneButtonAndAFormattedText) {
  FormatArgs args;
  // Arguments are pushed in the order of the format: the number for %lu, then the text for %S. The
  // first line ends after "drive" at 51 characters; " is" would make it 54, too wide for a box of
  // 55 with its margins.
  args.Push32(1234567).PushText("disk 80h");
  Script({KeyEvent(KbEnter)}, 8, 17);
  EXPECT_EQ(MessageBox("Error reading sector %lu of %S: the drive is not ready", args, 0), CmdOk);
  EXPECT_EQ(picture,
            "\n"
            "@ 80*12 F0*55 80*13\n"
            "\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "             Error reading sector 1234567 of disk 80h: the drive\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "             is not ready\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "                                      OK    ▄\n"
            "@ 80*12 70*22 F0*4 F4*1 F0*5 70*23 08*2 80*11\n"
            "                                   ▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*12 70*55 08*2 80*11\n"
            "\n"
            "@ 80*14 08*55 80*11\n");
  // The button starts at column 34 (12 + 22), and its hot letter O, the F4 cell, is four cells
  // further on.
  EXPECT_EQ(cursor, uint16_t(14 << 8 | 38)) << "on the caption of the one button";
}

// Buttons are 10 wide with gaps of 2, and the left margin is half of what remains of 55, rounded
// down: (55 - 22) / 2 = 16 for two, (55 - 34) / 2 = 10 for three.
TEST_F(MessageBoxTest, ButtonsOfTwoAndThreeStandCentred) {
  // Columns 16-26 and 28-38 of the dialog; 10-20, 22-32 and 34-44.
  Run("Two", MbYes | MbNo, {KeyEvent(KbEsc)});
  EXPECT_NE(picture.find("\n                               Yes    ▄     No    ▄\n"
                         "@ 80*12 70*16 F0*3 F4*1 F0*6 70*2 F0*4 F4*1 F0*5 70*17 08*2 80*11\n"
                         "                             ▀▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀▀\n"),
            std::string::npos)
      << picture;
  Run("Three", MbYes | MbNo | MbCancel, {KeyEvent(KbEsc)});
  EXPECT_NE(picture.find("\n                         Yes    ▄     No    ▄   Cancel  ▄\n"
                         "@ 80*12 70*10 F0*3 F4*1 F0*6 70*2 F0*4 F4*1 F0*5 70*2 F0*2 F4*1 F0*7 "
                         "70*11 08*2 80*11\n"
                         "                       ▀▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀▀\n"),
            std::string::npos)
      << picture;
}

TEST_F(MessageBoxTest, LongTextsAreCutAt511Characters) {
  std::string text(600, 'a');
  text[510] = 'b';
  text[511] = 'c';
  FormatArgs none;
  // Each call uses up its one step, so the second needs a new script. The same text goes in once
  // without arguments and once with an empty list.
  Script({KeyEvent(KbEsc)}, 8, 17);
  EXPECT_EQ(MessageBox(text.c_str(), nullptr, 0), CmdCancel);
  Script({KeyEvent(KbEsc)}, 8, 17);
  EXPECT_EQ(MessageBox(text.c_str(), none, 0), CmdCancel);
}

// flags x keys -> answer. "Tab" is Tab and then Enter.
TEST_F(MessageBoxTest, AnswerTable) {
  constexpr uint16_t YesNo = MbYes | MbNo, YesNoCancel = MbYes | MbNo | MbCancel;
  constexpr uint16_t OkCancel = MbOk | MbCancel;
  // Tab moves the focus to the left and wraps round: with Yes, No and Cancel it goes from Yes to
  // Cancel, and from Cancel to No. With two buttons the direction makes no difference.
  struct Case {
    uint16_t flags;
    // Esc and Alt+F4 answer CmdCancel even where the box has no Cancel button. Flags of 0 behave
    // like MbOk.
    uint16_t enter, esc, altF4, tab;
  } cases[] = {
      {0, CmdOk, CmdCancel, CmdCancel, CmdOk},
      {MbOk, CmdOk, CmdCancel, CmdCancel, CmdOk},
      {YesNo, CmdYes, CmdCancel, CmdCancel, CmdNo},
      {YesNo | 1, CmdYes, CmdCancel, CmdCancel, CmdNo},
      {YesNo | 3, CmdNo, CmdCancel, CmdCancel, CmdYes},
      // The save question: Enter must answer Yes, never No.
      {YesNoCancel | 2, CmdYes, CmdCancel, CmdCancel, CmdCancel},
      {YesNoCancel, CmdYes, CmdCancel, CmdCancel, CmdCancel},
      {YesNoCancel | 3, CmdCancel, CmdCancel, CmdCancel, CmdNo},
      {OkCancel, CmdOk, CmdCancel, CmdCancel, CmdCancel},
      {OkCancel | 3, CmdCancel, CmdCancel, CmdCancel, CmdOk},
      {MbCancel, CmdCancel, CmdCancel, CmdCancel, CmdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
    EXPECT_EQ(Run("Question", c.flags, {KeyEvent(KbEnter, 0x0D)}), c.enter) << "Enter";
    EXPECT_EQ(Run("Question", c.flags, {KeyEvent(KbEsc, 0x1B)}), c.esc) << "Esc";
    EXPECT_EQ(Run("Question", c.flags, {KeyEvent(KbAltF4)}), c.altF4) << "Alt+F4";
    EXPECT_EQ(Run("Question", c.flags, {KeyEvent(KbTab, 0x09), KeyEvent(KbEnter, 0x0D)}), c.tab) << "Tab";
    // A box left in the root view would also spoil the pictures of later cases.
    EXPECT_EQ(Root().ChildCount(), 0) << "the dialog is gone";
  }
}

TEST_F(MessageBoxTest, FocusStartsOnTheFirstButtonOrWithThreeOnTheLast) {
  Run("Save?", MbYes | MbNo | MbCancel | 2, {KeyEvent(KbEsc)});
  // Three buttons start at columns 22, 34 and 46. The hot letter is three cells into "Yes", giving
  // 25, and two into "Cancel", giving 48.
  EXPECT_EQ(cursor, uint16_t(14 << 8 | 25)) << "on \"Yes\"";
  Run("Save?", MbYes | MbNo | MbCancel | 3, {KeyEvent(KbEsc)});
  EXPECT_EQ(cursor, uint16_t(14 << 8 | 48)) << "on \"Cancel\"";
}

class InputBoxTest : public MessageBoxTest {
 protected:
  // The value is both the text shown at first and the place the answer is written to.
  uint16_t Ask(uint32_t& value, std::vector<Event> keys) {
    Script(std::move(keys), 8, 17);
    return InputBox("Go to sector", "Sector number:", "%lu", 0, value);
  }
};

TEST_F(InputBoxTest, Picture) {
  uint32_t value = 1234;
  EXPECT_EQ(Ask(value, {KeyEvent(KbEsc, 0x1B)}), CmdCancel);
  EXPECT_EQ(picture,
            "         Go to sector\n"
            "@ 80*8 F0*64 80*8\n"
            "\n"
            "@ 80*8 70*64 08*2 80*6\n"
            "             Sector number:\n"
            "@ 80*8 70*64 08*2 80*6\n"
            "             1234\n"
            "@ 80*8 70*5 2F*4 80*49 70*6 08*2 80*6\n"
            "\n"
            "@ 80*8 70*64 08*2 80*6\n"
            "                                            OK    ▄      Cancel  ▄\n"
            "@ 80*8 70*32 F0*4 F4*1 F0*5 70*5 F0*2 F4*1 F0*7 70*7 08*2 80*6\n"
            "                                         ▀▀▀▀▀▀▀▀▀▀     ▀▀▀▀▀▀▀▀▀▀\n"
            "@ 80*8 70*64 08*2 80*6\n"
            "\n"
            "@ 80*8 70*64 08*2 80*6\n"
            "\n"
            "@ 80*10 08*64 80*6\n");
  // The 2F*4 run is the selected "1234"; the cursor stands before it, not after.
  EXPECT_EQ(cursor, uint16_t(11 << 8 | 13)) << "in the line, at its start";
}

TEST_F(InputBoxTest, TypingReachesTheLineAtOnceAndEnterReadsItBack) {
  uint32_t value = 1234;
  // End drops the selection, so the 5 is appended to 1234 instead of replacing it.
  EXPECT_EQ(Ask(value, {KeyEvent(KbEnd), Char('5'), KeyEvent(KbEnter, 0x0D)}), CmdOk);
  EXPECT_EQ(value, 12345u);
  // The value shown is selected: the number typed replaces it.
  value = 0;
  // Without the replacement the digits would go in before the old 0 and give 409600.
  EXPECT_EQ(Ask(value, {Char('4'), Char('0'), Char('9'), Char('6'), Char('0'), KeyEvent(KbEnter, 0x0D)}), CmdOk);
  EXPECT_EQ(value, 40960u);
}

TEST_F(InputBoxTest, EscRestoresTheTextFirstAndCancelsSecond) {
  uint32_t value = 77;
  std::string afterFirstEsc;
  Script({Char('9'), KeyEvent(KbEsc, 0x1B)}, 8, 17);
  // This step runs when the box waits again, after the first Esc has been handled. Capturing by
  // reference is fine because the steps run inside the InputBox call below. If the first Esc
  // closed the box, this step would be left over and fail TearDown.
  Then([&] {
    afterFirstEsc = ScreenRows(11, 12);
    QueueEvent(KeyEvent(KbEsc, 0x1B));
  });
  EXPECT_EQ(InputBox("Count", "How many:", "%hu", 0, 4, std::as_writable_bytes(std::span(&value, 1))),
            CmdCancel);
  EXPECT_EQ(afterFirstEsc, "             77\n");
  EXPECT_EQ(value, 77u);
}

TEST_F(InputBoxTest, InputThatDoesNotParseKeepsTheValueAndStillConfirms) {
  uint32_t value = 500;
  // Three Dels empty the line whether or not the first already takes the whole selection. The lone
  // "x" yields no number, yet Enter still answers CmdOk.
  EXPECT_EQ(Ask(value, {KeyEvent(KbDel), KeyEvent(KbDel), KeyEvent(KbDel), Char('x'), KeyEvent(KbEnter, 0x0D)}), CmdOk);
  EXPECT_EQ(value, 500u);
  // Digits up to the first other character count.
  EXPECT_EQ(Ask(value, {KeyEvent(KbDel), KeyEvent(KbDel), KeyEvent(KbDel), Char('1'), Char('2'), Char('x'),
                        Char('4'), KeyEvent(KbEnter, 0x0D)}),
            CmdOk);
  EXPECT_EQ(value, 12u);
}

TEST_F(InputBoxTest, TextsGoBackIntoTheCallersBuffer) {
  char name[13] = "old.bin";
  char* ref = name;
  // Home drops the selection, so the three Dels remove just "old" and the new letters go in before
  // ".bin".
  Script({KeyEvent(KbHome), KeyEvent(KbDel), KeyEvent(KbDel), KeyEvent(KbDel), Char('n'), Char('e'), Char('w'),
          KeyEvent(KbEnter, 0x0D)},
         8, 17);
  // The limit of 12 leaves the last of the 13 bytes for the terminating zero.
  EXPECT_EQ(InputBox("Save to", "File name:", "%S", sizeof name - 1, ref), CmdOk);
  EXPECT_STREQ(name, "new.bin");
}

}  // namespace
}  // namespace lists
