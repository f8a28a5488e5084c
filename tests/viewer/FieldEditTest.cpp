// The field framework: the scan form of a field's format, the in-place
// editor's keys, values that do not fit their field, texts that do not scan,
// the limits of the edit record, and the colours of field rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/viewer/EditRig.h"
#include "ui/CommandSet.h"
#include "viewer/ScanFormat.h"

namespace viewer_rig {
namespace {

TEST(ScanFormat, ReducesAFieldFormatToWhatTheTextIsReadBackWith) {
  struct Case {
    const char* format;
    const char* scan;
  } cases[] = {
      {"%08lx", "%lx"},          // the width goes
      {"%hxh", "%hx"},           // the literal after the conversion goes
      {"%-8c", "%-8c"},          // a field of raw bytes keeps its width
      {"%-11c", "%-11c"},
      {"%Iu", "%Iu"},
      {"%hu", "%hu"},
      {"%04hx", "%hx"},
      {"%02hx:", "%hx"},
      {"%10lu", "%lu"},
      {"%08lx-%08lx", "%lx"},    // only the first conversion stays
      {"%032lbb", "%lb"},
      {"%c", "%c"},
      {"no conversion", "no conversion"},
  };
  for (const Case& c : cases) {
    char out[32];
    ASSERT_TRUE(ReduceScanFormat(c.format, out)) << c.format;
    EXPECT_STREQ(out, c.scan) << c.format;
  }
  char out[32];
  EXPECT_FALSE(ReduceScanFormat("%lu and thirty more characters...", out)) << "at most 31 characters";
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(ReduceScanFormat(nullptr, out));
}

class FieldEditTest : public ViewerTest {
 protected:
  static constexpr int32_t Sector = 5;
  void SetUp() override {
    ViewerTest::SetUp();
    disk = OpenStamped(2048);
    ASSERT_NE(disk, nullptr);
  }
  void TearDown() override {
    DisposeView(view);
    ViewerTest::TearDown();
  }
  // A view of sector 5 with the given rows of fields, focused, the cursor on
  // `row`, in edit mode.
  FieldRigView* Edit(std::vector<std::vector<FieldInfo>> rows, int32_t row = 0) {
    WholeDisk(slot, disk, Sector, ViewKind::MftRecord);
    view = new FieldRigView(Rect(0, 0, 80, 25), slot, std::move(rows));
    Root().Insert(view);
    view->SetPosition(Sector, row, 0, true);
    Deliver(view, Command(CmdEditMode));
    return view;
  }
  // The editor's state: its text and the cursor's place in it.
  void Start(const char* text, int p) {
    std::snprintf(view->FieldEdit.EditText, sizeof view->FieldEdit.EditText, "%s", text);
    view->FieldEdit.TextLength = uint16_t(std::strlen(text));
    view->FieldEdit.TextModified = 0;
    view->SetCursor(view->FieldEdit.Column + p, view->Cursor.y);
  }
  std::string Text() const { return view->FieldEdit.EditText; }
  int P() const { return view->Cursor.x - view->FieldEdit.Column; }
  uint8_t* Bytes() const { return view->Descriptor.RecordBuffer; }

  PhysicalDisk* disk = nullptr;
  ObjectDescriptor slot;
  FieldRigView* view = nullptr;
};

// A text field of 8 bytes in 8 columns, and the editor's answer to each key.
TEST_F(FieldEditTest, EditorKeys) {
  Edit({{FieldInfo{16, 8, 10, 8, "%-8c"}}});
  ASSERT_TRUE(view->FieldEditActive);
  ASSERT_EQ(view->FieldEdit.Width, 8);
  constexpr KeyCode CtrlX = 0x2D04;
  struct Case {
    const char* name;
    const char* text;
    int p;
    Event key;
    const char* want;
    int wantP;
    bool taken;
  } cases[] = {
      {"insert into a full field drops the last character", "ABCDEFGH", 2, Char('x'), "ABxCDEFG", 3, true},
      {"insert at the field's last column stays there", "ABCDEFGH", 7, Char('x'), "ABCDEFGx", 7, true},
      {"insert into a short text", "ABC", 3, Char('x'), "ABCx", 4, true},
      {"insert at the start", "ABC", 0, Char('x'), "xABC", 1, true},
      {"Backspace at 0 is left over", "ABC", 0, Key(KbBack), "ABC", 0, false},
      {"Backspace deletes before the cursor", "ABC", 2, Key(KbBack), "AC", 1, true},
      {"Del deletes at the cursor", "ABC", 1, Key(KbDel), "AC", 1, true},
      {"Del at the end changes nothing", "ABC", 3, Key(KbDel), "ABC", 3, true},
      {"an emptied text becomes one blank", "A", 0, Key(KbDel), " ", 0, true},
      {"Left at 0 goes to navigation", "ABC", 0, Key(KbLeft), "ABC", 0, false},
      {"Left moves within the text", "ABC", 2, Key(KbLeft), "ABC", 1, true},
      {"Right at the text's end goes to navigation", "ABC", 3, Key(KbRight), "ABC", 3, false},
      {"Right moves within the text", "ABCDEFGH", 6, Key(KbRight), "ABCDEFGH", 7, true},
      {"Right at the field's last column goes to navigation", "ABCDEFGH", 7, Key(KbRight), "ABCDEFGH", 7, false},
      {"Up goes to navigation", "ABC", 1, Key(KbUp), "ABC", 1, false},
      {"Down goes to navigation", "ABC", 1, Key(KbDown), "ABC", 1, false},
      {"a character with Ctrl is left over", "ABC", 1, KeyEvent(CtrlX, 'x'), "ABC", 1, false},
      {"Shift+Left extends the selection instead", "ABC", 2, Key(KeyCode(KbLeft | 3)), "ABC", 2, false},
  };
  for (const Case& c : cases) {
    Start(c.text, c.p);
    Event e = c.key;
    view->EditFieldKey(e);
    EXPECT_EQ(e.what == EvNothing, c.taken) << c.name;
    EXPECT_EQ(Text(), c.want) << c.name;
    EXPECT_EQ(P(), c.wantP) << c.name;
    EXPECT_EQ(view->FieldEdit.TextLength, std::strlen(c.want)) << c.name;
  }
}

TEST_F(FieldEditTest, ATextThatScansIsStoredAtOnceAndMarksTheRecordModified) {
  Edit({{FieldInfo{16, 8, 10, 8, "%-8c"}}});
  Start("ABCDEFGH", 0);
  Type(view, "xy");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Bytes()) + 16, 8), "xyABCDEF");
  EXPECT_TRUE(view->Descriptor.Modified);
  EXPECT_TRUE(view->FieldEdit.TextModified) << "kept, so that the write command stays enabled";
  EXPECT_TRUE(CommandEnabled(CmdWriteChanges));
}

// "%hu" scans 16 bits; the field holds 8. 300 must not land as 44.
TEST_F(FieldEditTest, AValueThatDoesNotFitItsFieldIsRefused) {
  Edit({{FieldInfo{30, 1, 10, 3, "%hu"}}});
  Bytes()[30] = 2;
  Bytes()[31] = 0x77;
  view->FieldEditActive = view->BeginFieldEdit();
  ASSERT_EQ(Text(), "2");
  Deliver(view, Key(KbDel));
  Type(view, "300");
  EXPECT_EQ(Text(), "300") << "the text stays as typed while the field is edited";
  EXPECT_EQ(Bytes()[30], 30) << "the last value that fitted, not 300 cut to 44";
  EXPECT_EQ(Bytes()[31], 0x77) << "the next byte is untouched";
  view->EndFieldEdit();
  EXPECT_EQ(Text(), "30") << "leaving the field shows the value stored";
  EXPECT_EQ(Bytes()[30], 30);

  Start("255", 0);
  view->FieldEdit.TextModified = 1;
  view->EndFieldEdit();
  EXPECT_EQ(Bytes()[30], 255) << "the largest value that fits";
}

TEST_F(FieldEditTest, ATextThatDoesNotScanIsReplacedByTheStoredValueWhenLeft) {
  Edit({{FieldInfo{40, 4, 10, 8, "%08lx"}}});
  ASSERT_STREQ(view->FieldEdit.ScanFormat, "%lx");
  const uint32_t before = uint32_t(Bytes()[40]) | uint32_t(Bytes()[41]) << 8 | uint32_t(Bytes()[42]) << 16 |
                          uint32_t(Bytes()[43]) << 24;
  char shown[16];
  std::snprintf(shown, sizeof shown, "%X", before);
  EXPECT_EQ(Text(), shown) << "the text is typed without the padding";
  Start("", 0);
  Type(view, "zz");
  EXPECT_FALSE(view->Descriptor.Modified) << "nothing scanned, nothing stored";
  view->EndFieldEdit();
  EXPECT_EQ(Text(), shown);
  EXPECT_FALSE(view->Descriptor.Modified) << "restoring the text changes no byte";

  Start("", 0);
  Type(view, "123456789");
  EXPECT_EQ(Text(), "12345679") << "eight columns: the ninth digit replaces the eighth";
  EXPECT_EQ(Bytes()[40], 0x79);
  EXPECT_EQ(Bytes()[43], 0x12);
}

// A raw-byte field with NUL bytes in it (a sector that is not the boot
// record it is read as): its text is edited as the blanks it shows, so what
// is typed after a NUL is kept instead of vanishing behind it.
TEST_F(FieldEditTest, NulBytesOfATextFieldAreEditedAsBlanks) {
  Edit({{FieldInfo{16, 8, 10, 8, "%-8c"}}});
  const uint8_t bytes[8] = {'A', 'B', 0, 'C', 'D', 0, 0, 0};
  std::memcpy(Bytes() + 16, bytes, sizeof bytes);
  view->FieldEditActive = view->BeginFieldEdit();
  ASSERT_TRUE(view->FieldEditActive);
  EXPECT_EQ(Text(), "AB CD   ");
  EXPECT_EQ(view->FieldEdit.TextLength, 8);
  EXPECT_FALSE(view->Descriptor.Modified) << "beginning the edit changes no byte";

  view->SetCursor(view->FieldEdit.Column + 3, view->Cursor.y);
  Deliver(view, Char('X'));
  EXPECT_EQ(Text(), "AB XCD  ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Bytes()) + 16, 8), "AB XCD  ");
}

// Drawn, the same field shows every byte: the NULs as blanks, the bytes
// after them as they are, whether the field is being edited or not.
TEST_F(FieldEditTest, NulBytesOfATextFieldDoNotHideTheBytesAfterThem) {
  Edit({{FieldInfo{0, 2, 2, 5, "%hu"}}, {FieldInfo{16, 8, 10, 8, "%-8c"}}});
  const uint8_t bytes[8] = {'A', 'B', 0, 'C', 'D', 0, 0, 0};
  std::memcpy(Bytes() + 16, bytes, sizeof bytes);
  view->DrawView();
  const int y = view->FirstDataRow() + 2;  // below the record line, the second row
  EXPECT_EQ(CellText(10, 18, y), "AB CD   ");
  view->SetPosition(Sector, 1, 0, true);
  ASSERT_TRUE(view->FieldEditActive);
  EXPECT_EQ(CellText(10, 18, y), "AB CD   ") << "the text being edited";
}

// The edit record holds a 32-byte value and a 63-character text.
TEST_F(FieldEditTest, FieldsBeyondTheEditRecordAreRefusedOrCut) {
  Edit({{FieldInfo{0, 33, 0, 40, "%-33c"}}, {FieldInfo{0, 32, 0, 100, "%-32c"}}}, 1);
  ASSERT_TRUE(view->FieldEditActive);
  view->SetPosition(Sector, 0, 0, true);
  EXPECT_FALSE(view->FieldEditActive) << "a field of more than 32 bytes cannot be edited";
  view->SetPosition(Sector, 1, 0, true);
  ASSERT_TRUE(view->FieldEditActive);
  const std::string full(63, 'a');
  Start(full.c_str(), 62);
  Deliver(view, Char('b'));
  EXPECT_EQ(Text(), std::string(62, 'a') + "b") << "a width beyond 63 columns edits 63 characters";
  EXPECT_EQ(P(), 62);
}

TEST_F(FieldEditTest, EditModeNeedsAnEditableField) {
  Edit({{FieldInfo{0, 0, 0, 4, "%hu"}}, {FieldInfo{2, 2, 6, 5, "%hu"}}});
  EXPECT_FALSE(view->State & SfEditMode) << "a field of size 0 cannot be edited";
  view->SetPosition(Sector, 1, 0, true);
  Deliver(view, Command(CmdEditMode));
  ASSERT_TRUE(view->State & SfEditMode);
  EXPECT_TRUE(view->FieldEditActive);
  EXPECT_EQ(view->Cursor.x, 6) << "on the field's column";
  view->SetPosition(Sector, 0, 0, true);
  EXPECT_FALSE(view->FieldEditActive) << "moving onto a size-0 field stops editing";
  EXPECT_TRUE(view->State & SfEditMode);
  Deliver(view, Command(CmdEditMode));
  EXPECT_FALSE(view->State & SfEditMode);
}

// Field colours: invalid marks, bytes changed against the disk, the text
// being edited, the cursor field and a selection.
TEST_F(FieldEditTest, FieldRowsShowMarksChangesTheEditAndTheCursor) {
  Edit({{FieldInfo{0, 1, 2, 3, "%hu"}, FieldInfo{1, 1, 8, 3, "%hu"}, FieldInfo{2, 1, 14, 3, "%hu"}}});
  view->marks[1] = PalInvalid;
  Bytes()[2] = 99;
  view->Descriptor.Modified = 1;
  view->SetCursor(view->FieldEdit.Column, view->Cursor.y);
  Deliver(view, Char('7'));
  view->DrawView();
  const int y = view->FirstDataRow() + 1;  // below the record line
  // Stamped sector 5: bytes 0-7 hold the number 5 (little-endian).
  EXPECT_EQ(CellText(2, 5, y), "75 ") << "the edited text, typed in front";
  EXPECT_EQ(AttrAt(2, y), 0x0E) << "a modified edit text in the modified colour, under the cursor";
  EXPECT_EQ(CellText(8, 9, y), "0");
  EXPECT_EQ(AttrAt(8, y) & 0x0F, 0x0C) << "marked invalid";
  EXPECT_EQ(CellText(14, 16, y), "99");
  EXPECT_EQ(AttrAt(14, y) & 0x0F, 0x0E) << "changed against the stored byte";
  EXPECT_EQ(AttrAt(14, y) & 0xF0, 0x00) << "the cursor row's colour, the view being focused";

  // Several fields in one row: a row inside the selection is all selected.
  view->Descriptor.BlockBeginOffset = 0;
  view->Descriptor.BlockEndOffset = 3;
  view->DrawView();
  EXPECT_EQ(AttrAt(0, y), 0x70);
}

}  // namespace
}  // namespace viewer_rig
