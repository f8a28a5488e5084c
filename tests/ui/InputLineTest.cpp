// The input line's editing keys and scrolling, its colours, and its value's
// way through the format in both directions; the form dialog's record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/ui/ListsRig.h"
#include "ui/Commands.h"
#include "ui/FormDialog.h"
#include "ui/InputLine.h"

namespace lists {
namespace {

class InputLineTest : public ScreenTest {
 protected:
  // A 10-column text line at (5, 3) showing text.
  InputLine* MakeLine(const char* text, uint16_t maxLen, int width = 10) {
    InputLine* line = InputLine::Create(Rect(5, 3, 5 + width, 4), sizeof(char*), maxLen, "%S", true);
    EXPECT_NE(line, nullptr);
    Root().Insert(line);
    std::strncpy(source, text, sizeof source - 1);
    char* ref = source;
    line->SetData(std::as_bytes(std::span(&ref, 1)));
    return line;
  }
  char source[64] = {};
};

struct KeyCase {
  const char* text;
  uint16_t maxLen;
  int16_t curPos;
  Event key;
  const char* wantText;
  int16_t wantPos;
  bool wantModified;
  bool wantTaken;
};

TEST_F(InputLineTest, EditingKeys) {
  const Event ctrlX = KeyEvent(KeyCode(0x2D00 | KbCtrlBit), 'x');
  const Event altX = KeyEvent(KeyCode(0x2D00 | KbAltBit), 'x');
  const KeyCase cases[] = {
      {"abc", 8, 1, KeyEvent(KbLeft), "abc", 0, false, true},
      {"abc", 8, 0, KeyEvent(KbLeft), "abc", 0, false, true},
      {"abc", 8, 1, KeyEvent(KbRight), "abc", 2, false, true},
      {"abc", 8, 3, KeyEvent(KbRight), "abc", 3, false, true},
      {"abcdefgh", 8, 6, KeyEvent(KbRight), "abcdefgh", 7, false, true},
      {"abcdefgh", 8, 7, KeyEvent(KbRight), "abcdefgh", 7, false, true},  // not onto MaxLen
      {"abc", 8, 2, KeyEvent(KbHome), "abc", 0, false, true},
      {"abc", 8, 1, KeyEvent(KbEnd), "abc", 3, false, true},
      {"abc", 8, 2, KeyEvent(KbBack), "ac", 1, true, true},
      {"abc", 8, 0, KeyEvent(KbBack), "abc", 0, false, true},
      {"abc", 8, 1, KeyEvent(KbDel), "ac", 1, true, true},
      {"abc", 8, 3, KeyEvent(KbDel), "abc", 3, false, true},
      {"abc", 8, 1, Char('x'), "axbc", 2, true, true},
      {"", 8, 0, Char(' '), " ", 1, true, true},
      {"abc", 8, 3, Char(0xE0), "abc\xE0", 4, true, true},  // code page 866 letter
      {"abc", 3, 1, Char('x'), "axb", 2, true, true},       // full: the last one drops
      {"abc", 3, 2, Char('x'), "abx", 2, true, true},       // the cursor stays on the last
      {"abc", 3, 3, Char('x'), "abc", 3, false, true},      // at the very end: nothing
      {"abc", 8, 1, ctrlX, "abc", 1, false, false},
      {"abc", 8, 1, altX, "abc", 1, false, false},
      {"abc", 8, 1, KeyEvent(KbUp), "abc", 1, false, false},
      {"abc", 8, 1, KeyEvent(KbDown), "abc", 1, false, false},
      {"abc", 8, 1, KeyEvent(KbEnter, 0x0D), "abc", 1, false, false},
      {"abc", 8, 1, KeyEvent(KbTab, 0x09), "abc", 1, false, false},
      {"abc", 8, 1, KeyEvent(KbEsc, 0x1B), "abc", 1, false, false},  // unmodified: the owner's
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" max " << c.maxLen << " at " << c.curPos
                                    << " key " << std::hex << c.key.keyCode);
    InputLine* line = MakeLine(c.text, c.maxLen);
    line->Selected = false;  // a line being edited (the selected one: below)
    line->CurPos = c.curPos;
    Event e = c.key;
    line->HandleEvent(e);
    EXPECT_STREQ(line->Text(), c.wantText);
    EXPECT_EQ(line->Len, std::strlen(c.wantText));
    EXPECT_EQ(line->CurPos, c.wantPos);
    EXPECT_EQ(line->FirstPos, 0);
    EXPECT_EQ(line->Modified, c.wantModified);
    EXPECT_EQ(e.what == EvNothing, c.wantTaken);
    DestroyView(line);
  }
}

// Random key runs on a short, narrow line: the text, the cursor and the
// first shown position stay consistent, and the screen shows the text.
TEST_F(InputLineTest, RandomKeysKeepTheTextAndCursorConsistent) {
  for (uint16_t maxLen : {1, 5, 12}) {
    SCOPED_TRACE(testing::Message() << "max " << maxLen);
    InputLine* line = MakeLine("", maxLen, 4);
    line->Select();
    std::mt19937 random(maxLen);
    const Event keys[] = {KeyEvent(KbLeft), KeyEvent(KbRight), KeyEvent(KbHome), KeyEvent(KbEnd),    KeyEvent(KbBack),
                          KeyEvent(KbDel),  Char('a'),    Char('b'),   Char(0xE0), KeyEvent(KbEsc, 0x1B)};
    for (int step = 0; step < 2000; ++step) {
      Event e = keys[random() % std::size(keys)];
      line->HandleEvent(e);
      ASSERT_LE(line->Len, maxLen) << step;
      ASSERT_EQ(std::strlen(line->Text()), line->Len) << step;
      ASSERT_GE(line->CurPos, 0) << step;
      ASSERT_LE(line->CurPos, int(line->Len)) << step;
      ASSERT_LE(line->FirstPos, line->CurPos) << step;
      ASSERT_LT(line->CurPos, line->FirstPos + 4) << step;
      std::string shown(line->Text() + line->FirstPos);
      shown.resize(std::min<size_t>(shown.size(), 4));
      std::string row;
      for (int x = 5; x < 5 + int(shown.size()); ++x) row += char(uint8_t(VideoCell(x, 3)));
      ASSERT_EQ(row, shown) << step;
      ASSERT_EQ(CursorPos, uint16_t(3 << 8 | (5 + line->CurPos - line->FirstPos))) << step;
    }
    DestroyView(line);
  }
}

// A line that takes the focus selects its value: the first key that types
// or deletes replaces it, a cursor key keeps it, other keys leave it
// selected for the owner.
TEST_F(InputLineTest, TheSelectedValueIsReplacedByTyping) {
  const struct {
    Event key;
    const char* wantText;
    int16_t wantPos;
    bool wantSelected, wantModified, wantTaken;
  } cases[] = {
      {Char('4'), "4", 1, false, true, true},
      {KeyEvent(KbBack), "", 0, false, true, true},
      {KeyEvent(KbDel), "", 0, false, true, true},
      {KeyEvent(KbEnd), "40960", 5, false, false, true},
      {KeyEvent(KbRight), "40960", 1, false, false, true},
      {KeyEvent(KbHome), "40960", 0, false, false, true},
      {KeyEvent(KbLeft), "40960", 0, false, false, true},
      {KeyEvent(KbEnter, 0x0D), "40960", 0, true, false, false},
      {KeyEvent(KbEsc, 0x1B), "40960", 0, true, false, false},
      {KeyEvent(KeyCode(0x2D00 | KbAltBit), 'x'), "40960", 0, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key.keyCode);
    InputLine* line = MakeLine("40960", 10);
    ASSERT_TRUE(line->State & SfFocused);
    EXPECT_TRUE(line->Selected);
    Event e = c.key;
    line->HandleEvent(e);
    EXPECT_STREQ(line->Text(), c.wantText);
    EXPECT_EQ(line->CurPos, c.wantPos);
    EXPECT_EQ(line->Selected, c.wantSelected);
    EXPECT_EQ(line->Modified, c.wantModified);
    EXPECT_EQ(e.what == EvNothing, c.wantTaken);
    DestroyView(line);
  }
  // The whole value typed over: the issue of digits landing in front of it.
  InputLine* line = MakeLine("0", 10);
  for (uint8_t ch : {'4', '0', '9', '6', '0'}) {
    Event e = Char(ch);
    line->HandleEvent(e);
  }
  EXPECT_STREQ(line->Text(), "40960");
  // Losing the focus drops the selection, taking it selects again; so does
  // a value set while the line has the focus. An empty line has nothing to
  // select.
  line->SetState(SfFocused, false);
  EXPECT_FALSE(line->Selected);
  line->SetState(SfFocused, true);
  EXPECT_TRUE(line->Selected);
  DestroyView(line);
  line = MakeLine("", 10);
  EXPECT_FALSE(line->Selected);
  DestroyView(line);
}

TEST_F(InputLineTest, EscAfterAnEditRestoresTheValueAndIsTaken) {
  InputLine* line = MakeLine("abc", 8);
  for (uint8_t ch : {'x', 'y'}) {
    Event e = Char(ch);
    line->HandleEvent(e);
  }
  EXPECT_STREQ(line->Text(), "xy");  // typed over the selected value
  Event esc = KeyEvent(KbEsc, 0x1B);
  line->HandleEvent(esc);
  EXPECT_EQ(esc.what, EvNothing);
  EXPECT_STREQ(line->Text(), "abc");
  EXPECT_FALSE(line->Modified);
  EXPECT_EQ(line->CurPos, 0);
  DestroyView(line);
}

TEST_F(InputLineTest, EscEndsALineThatRunsModallyItself) {
  InputLine* line = MakeLine("abc", 8);
  Root().Remove(line);
  Send(Char('x'));
  Send(KeyEvent(KbEsc, 0x1B));  // restores the text
  Send(KeyEvent(KbEsc, 0x1B));  // ends the line's own modal run
  EXPECT_EQ(ExecView(line), CmdCancel);
  EXPECT_STREQ(line->Text(), "abc");
  DestroyView(line);
}

TEST_F(InputLineTest, CursorPastTheRightEdgeScrollsTheText) {
  InputLine* line = MakeLine("abcdefghijkl", 20);
  Event e = KeyEvent(KbEnd);
  line->HandleEvent(e);
  EXPECT_EQ(line->CurPos, 12);
  EXPECT_EQ(line->FirstPos, 3);
  EXPECT_EQ(ScreenRows(3, 4), "     defghijkl\n");
  EXPECT_EQ(CursorPos, uint16_t(3 << 8 | (5 + 9)));
  e = KeyEvent(KbLeft);
  for (int i = 0; i < 9; ++i, e = KeyEvent(KbLeft)) line->HandleEvent(e);
  EXPECT_EQ(line->FirstPos, 3);  // the cursor reached the left edge
  e = KeyEvent(KbLeft);
  line->HandleEvent(e);
  EXPECT_EQ(line->FirstPos, 2);
  e = KeyEvent(KbHome);
  line->HandleEvent(e);
  EXPECT_EQ(line->FirstPos, 0);
  EXPECT_EQ(ScreenRows(3, 4), "     abcdefghij\n");
  // Typing at the right edge scrolls one column per character.
  e = KeyEvent(KbEnd);
  line->HandleEvent(e);
  e = Char('m');
  line->HandleEvent(e);
  EXPECT_EQ(line->FirstPos, 4);
  EXPECT_EQ(ScreenRows(3, 4), "     efghijklm\n");
  DestroyView(line);
}

TEST_F(InputLineTest, ColoursShowEditableModifiedAndReadOnly) {
  // On the screen's dark grey: the line's own blanks are dark grey too.
  // Selected as it took the focus: white on green over the text alone.
  InputLine* line = MakeLine("ab", 8);
  EXPECT_EQ(host::DumpRowAttributes(3), "80*5 2F*2 80*73");
  Event e = KeyEvent(KbEnd);
  line->HandleEvent(e);
  EXPECT_EQ(host::DumpRowAttributes(3), "80*5 8F*2 80*73");
  e = Char('x');
  line->HandleEvent(e);
  EXPECT_EQ(host::DumpRowAttributes(3), "80*5 8E*3 80*72");
  DestroyView(line);
  InputLine* shown = InputLine::Create(Rect(5, 3, 15, 4), 2, 0, "%hu", false);
  ASSERT_NE(shown, nullptr);
  Root().Insert(shown);
  const uint16_t v = 42;
  shown->SetData(std::as_bytes(std::span(&v, 1)));
  EXPECT_EQ(ScreenRows(3, 4), "     42\n");
  EXPECT_EQ(host::DumpRowAttributes(3), "80*5 70*10 80*65");
  e = Char('1');
  shown->HandleEvent(e);  // read-only: ignored
  EXPECT_STREQ(shown->Text(), "42");
  EXPECT_EQ(shown->Options & OfSelectable, 0);
  DestroyView(shown);
}

TEST_F(InputLineTest, MaxLenFollowsTheValueSize) {
  const struct {
    uint8_t size;
    uint16_t len;
  } cases[] = {{1, 3}, {2, 5}, {3, 8}, {4, 10}, {5, 20}, {8, 20}, {12, 12}};
  for (const auto& c : cases) {
    InputLine* line = InputLine::Create(Rect(0, 0, 10, 1), c.size, 0, "%lu", true);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->MaxLen, c.len) << int(c.size);
    DestroyView(line);
  }
  EXPECT_EQ(InputLine::Create(Rect(0, 0, 10, 1), 65, 0, "%lu", true), nullptr);
}

// Replaces the line's text as a user would: End, Backspace over all, type.
void Retype(InputLine* line, const std::string& text) {
  Event e = KeyEvent(KbEnd);
  line->HandleEvent(e);
  while (line->Len > 0) {
    e = KeyEvent(KbBack);
    line->HandleEvent(e);
  }
  for (unsigned char ch : text) {
    e = Char(ch);
    line->HandleEvent(e);
  }
}

TEST_F(InputLineTest, NumbersRoundTripAndBadInputKeepsTheOldValue) {
  struct Case {
    const char* format;
    uint8_t size;
    uint64_t value;
    const char* shown;
    const char* typed;
    uint64_t read;
  } cases[] = {
      {"%hu", 2, 65535, "65535", "123", 123},
      {"%hu", 2, 7, "7", "70000", 7},  // too large for 16 bits
      {"%hu", 2, 7, "7", "", 7},
      {"%lu", 4, 4294967295u, "4294967295", "4294967295", 4294967295u},
      {"%lu", 4, 12345, "12345", "abc", 12345},
      {"%lu", 4, 12345, "12345", "12x4", 12},  // the number up to the first non-digit
      {"%lu", 4, 5, "5", "0", 0},
      {"%Iu", 8, 0x123456789Aull, "78187493530", "18446744073709551", 18446744073709551ull},
      {"%lx", 4, 0xBEEF, "BEEF", "c0de", 0xC0DE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " typed \"" << c.typed << "\"");
    InputLine* line = InputLine::Create(Rect(0, 5, 30, 6), c.size, 0, c.format, true);
    ASSERT_NE(line, nullptr);
    Root().Insert(line);
    uint64_t value = c.value;
    auto bytes = std::as_writable_bytes(std::span(&value, 1)).first(c.size);
    line->SetData(bytes);
    EXPECT_STREQ(line->Text(), c.shown);
    EXPECT_FALSE(line->Modified);
    Retype(line, c.typed);
    EXPECT_TRUE(line->Modified);
    line->GetData(bytes);
    EXPECT_EQ(value, c.read);
    EXPECT_FALSE(line->Modified);
    DestroyView(line);
  }
}

TEST_F(InputLineTest, TextsRoundTripThroughTheCallersBuffer) {
  char name[13] = "old.txt";
  char* ref = name;
  InputLine* line = InputLine::Create(Rect(0, 5, 20, 6), sizeof ref, 12, "%S", true);
  ASSERT_NE(line, nullptr);
  Root().Insert(line);
  auto bytes = std::as_writable_bytes(std::span(&ref, 1));
  line->SetData(bytes);
  EXPECT_STREQ(line->Text(), "old.txt");
  Retype(line, "a-much-longer-name");  // cut at 12 characters
  EXPECT_STREQ(line->Text(), "a-much-longe");
  line->GetData(bytes);
  EXPECT_EQ(ref, name) << "the reference itself is kept";
  EXPECT_STREQ(name, "a-much-longe");
  // Emptied, the line gives the empty text, not the caller's old one.
  Retype(line, "");
  EXPECT_STREQ(line->Text(), "");
  line->GetData(bytes);
  EXPECT_STREQ(name, "");
  DestroyView(line);
}

TEST_F(InputLineTest, FormRecordHoldsTheLinesInOrder) {
  auto* form = new FormDialog(Rect(0, 0, 40, 10), "Form");
  ASSERT_NE(form, nullptr);
  InputLine* a = form->AddInputLine(Rect(2, 2, 12, 3), 2, 0, "%hu");
  InputLine* b = form->AddInputLine(Rect(2, 4, 22, 5), 4, 0, "%lu");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(form->DataSize(), 6);
  struct {
    uint16_t count;
    uint16_t low, high;  // a 32-bit value at offset 2
  } record = {300, 0x5678, 0x1234};
  form->SetData(std::as_bytes(std::span(&record, 1)));
  EXPECT_STREQ(a->Text(), "300");
  EXPECT_STREQ(b->Text(), "305419896");
  Retype(a, "9");
  Retype(b, "65536");
  form->GetData(std::as_writable_bytes(std::span(&record, 1)));
  EXPECT_EQ(record.count, 9);
  EXPECT_EQ(record.low, 0);
  EXPECT_EQ(record.high, 1);
  DestroyView(form);
}

TEST_F(InputLineTest, FormTakesThirtyOneLines) {
  auto* form = new FormDialog(Rect(0, 0, 40, 40), "Form");
  for (int i = 0; i < MaxFormLines; ++i)
    ASSERT_NE(form->AddInputLine(Rect(0, i, 10, i + 1), 2, 0, "%hu"), nullptr) << i;
  EXPECT_EQ(form->AddInputLine(Rect(0, 31, 10, 32), 2, 0, "%hu"), nullptr);
  EXPECT_EQ(form->Count, MaxFormLines);
  DestroyView(form);
}

}  // namespace
}  // namespace lists
