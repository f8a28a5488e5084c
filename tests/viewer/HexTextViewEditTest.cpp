// Typing into the hex/text view and undoing bytes, F2/F3 and the encoding
// change in place, a resize, the Enter and Ctrl+U hand-overs to the window,
// the help context and the string search from the view.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/viewer/FakeStream.h"
#include "tests/viewer/HexViewRig.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectSearch.h"
#include "viewer/ViewCommands.h"

namespace viewer_rig {
namespace {

// Code page 866 characters.
constexpr uint8_t CyrA = 0x80;   // А: 1251 C0h, U+0410
constexpr uint8_t CyrYa = 0xEF;  // я: 1251 FFh, U+044F

// The stamped bytes of the range's sector `record` at `offset`.
uint8_t Stamp(int32_t record, int32_t offset) {
  // Worked values: record 0 holds 100 in bytes 0 to 7, so offset 0 gives 64h and offsets 1 to 7
  // give 0. From offset 8 on each byte is the low byte of number plus offset: offset 10 gives 110
  // (6Eh), offset 510 gives 610 cut to 98 (62h).
  const int64_t n = 100 + record;
  return offset < 8 ? uint8_t(n >> (8 * offset)) : uint8_t(n + offset);
}

class HexTextViewEditTest : public HexViewTest {
 protected:
  // Posted commands other than CmdUpdateCommands, in order.
  static std::vector<Event> Posted() {
    // Polling empties the queue of command events, the skipped CmdUpdateCommands included. Tests
    // therefore also call this with the result ignored, to drop what building the view posted
    // before the step they check.
    std::vector<Event> out;
    Event e;
    while (PollEvent(e, EvCommand))
      if (e.command != CmdUpdateCommands) out.push_back(e);
    return out;
  }
};

// The cursor is given in items and the expected bytes by byte offset. The two differ in a UTF-16
// text view, where item 5 starts at byte 10; in Hex an item is a byte in every encoding.
struct TypingCase {
  const char* name;
  ViewKind kind;
  const TextEncoding* encoding;
  int32_t item;            // where the cursor starts
  std::vector<uint8_t> keys;
  int32_t offset;          // where the bytes are looked at
  std::vector<uint8_t> bytes;
  int32_t item_after;      // the cursor item after the keys
};

TEST_F(HexTextViewEditTest, TypedKeysStoreNibblesOrEncodedCharacters) {
  // Two digits fill a byte, high nibble first: over the stamped 6Eh a lone '7' leaves 7Eh and the
  // cursor stays for the low nibble. On byte 511 there is no next byte, so after 12h the third
  // digit replaces the low nibble again and gives 13h. A UTF-16 character needs two bytes: at 511
  // it is dropped whole, at 510 it just fits.
  const TypingCase cases[] = {
      {"hex nibbles", ViewKind::Hex, nullptr, 10, {'4', 'a', 'F', 'f'}, 10, {0x4A, 0xFF}, 12},
      {"hex: a high nibble stays on the byte", ViewKind::Hex, nullptr, 10, {'7'}, 10,
       {uint8_t(0x70 | (Stamp(0, 10) & 0x0F))}, 10},
      {"hex: the last byte keeps its place", ViewKind::Hex, nullptr, 511, {'1', '2', '3'}, 511, {0x13}, 511},
      {"hex: a non-digit is stored as text", ViewKind::Hex, nullptr, 10, {'z', CyrA}, 10, {'z', CyrA}, 12},
      {"hex: a non-digit in 1251", ViewKind::Hex, &Cp1251Encoding, 10, {'z', CyrA}, 10, {'z', 0xC0}, 12},
      {"hex: a non-digit in UTF-16 takes two bytes", ViewKind::Hex, &UnicodeEncoding, 10, {CyrA, 'z'}, 10,
       {0x10, 0x04, 'z', 0x00}, 14},
      {"hex: UTF-16 on the last byte stores nothing", ViewKind::Hex, &UnicodeEncoding, 511, {CyrA}, 510,
       {Stamp(0, 510), Stamp(0, 511)}, 511},
      {"hex: UTF-16 on the last two bytes", ViewKind::Hex, &UnicodeEncoding, 510, {CyrYa}, 510, {0x4F, 0x04}, 510},
      {"text in DOS", ViewKind::Text, nullptr, 10, {'a', '5', CyrA}, 10, {'a', '5', CyrA}, 13},
      {"text in 1251", ViewKind::Text, &Cp1251Encoding, 10, {'a', CyrA, CyrYa}, 10, {'a', 0xC0, 0xFF}, 13},
      {"text in UTF-16", ViewKind::Text, &UnicodeEncoding, 5, {'a', CyrA}, 10, {'a', 0, 0x10, 0x04}, 7},
      {"text in UTF-16, the last character", ViewKind::Text, &UnicodeEncoding, 255, {CyrYa, 'b'}, 510, {'b', 0},
       255},
  };
  // The encoding is set before the view is made, since the layout and the meaning of the start
  // item depend on it. Each case gets a fresh view of record 0.
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetCurrentEncoding(c.encoding);
    HexTextView* v = Make(80, c.kind, 0, c.item);
    ASSERT_NE(v, nullptr);
    EditMode(v);
    for (uint8_t k : c.keys) EXPECT_TRUE(Type(v, k));
    EXPECT_EQ(Loaded(v, c.offset, int32_t(c.bytes.size())), c.bytes);
    EXPECT_EQ(v->Descriptor.CursorItem, c.item_after);
    EXPECT_EQ(v->Descriptor.CursorRecord, 0);
    // The record is marked for the save, unless nothing was stored.
    const bool stored = std::strcmp(c.name, "hex: UTF-16 on the last byte stores nothing") != 0;
    // The expectation hangs on the case's name, compared as a string above. Rename that case in
    // both places, or it will be expected to mark the record.
    EXPECT_EQ(v->Descriptor.Modified, stored ? 1 : 0);
    EXPECT_EQ(CommandEnabled(CmdWriteChanges), stored);
    DisposeView(v);
    // The view just disposed is the last in the list; its pointer must not stay there.
    views.pop_back();
  }
}

// The result of Type tells whether the view took the key, not whether it stored something: outside
// edit mode a plain letter is taken without effect, while a Ctrl or Alt letter in edit mode is
// left over for the owner.
TEST_F(HexTextViewEditTest, CtrlAndAltLettersAndReadOnlyModeTypeNothing) {
  for (ViewKind kind : {ViewKind::Hex, ViewKind::Text}) {
    HexTextView* v = Make(80, kind, 0, 10);
    ASSERT_NE(v, nullptr);
    const std::vector<uint8_t> before = Loaded(v, 0, 512);
    // Outside edit mode a character is taken but stores nothing.
    EXPECT_TRUE(Type(v, 'a'));
    EditMode(v);
    // The keyboard gives Ctrl and Alt letters their letter: they stay
    // commands and go to the owner.
    for (uint8_t ch : {'a', 'c', 'z', '1'}) {
      EXPECT_FALSE(Type(v, ch, KbCtrlBit)) << ch;
      EXPECT_FALSE(Type(v, ch, KbAltBit)) << ch;
    }
    // Control codes are no characters either; Tab and Esc are the owner's.
    EXPECT_FALSE(Handle(v, KeyEvent(0x1C03, 13)));  // Shift+Enter
    EXPECT_FALSE(Handle(v, KeyEvent(KbTab, 9)));
    EXPECT_FALSE(Handle(v, KeyEvent(KbEsc, 27)));
    // The whole sector is compared, so a byte stored at an unexpected place shows too. The letters
    // 'a' and 'c' and the digit '1' would be valid nibbles in Hex if the modifier were ignored.
    EXPECT_EQ(Loaded(v, 0, 512), before);
    EXPECT_EQ(v->Descriptor.Modified, 0);
    EXPECT_EQ(v->Descriptor.CursorItem, 10);
  }
}

// Backspace first restores the item under the cursor and then steps back, so it does not undo the
// last typed character at once. After 'x' and 'y' at 10 and 11 the cursor is on 12: the first
// press restores the untouched byte 12, the second byte 11, the third byte 10.
TEST_F(HexTextViewEditTest, BackspaceRestoresTheItemAtTheCursorAndMovesBack) {
  HexTextView* v = Make(80, ViewKind::Text, 0, 10);
  ASSERT_NE(v, nullptr);
  // Outside edit mode nothing happens.
  EXPECT_TRUE(Handle(v, KeyEvent(KbBack, 8)));
  EXPECT_EQ(v->Descriptor.CursorItem, 10);
  EditMode(v);
  Type(v, 'x');
  Type(v, 'y');
  EXPECT_EQ(Loaded(v, 10, 3), (std::vector<uint8_t>{'x', 'y', Stamp(0, 12)}));
  EXPECT_EQ(v->Descriptor.CursorItem, 12);
  EXPECT_TRUE(Handle(v, KeyEvent(KbBack, 8)));  // byte 12 was not typed
  EXPECT_EQ(v->Descriptor.CursorItem, 11);
  Handle(v, KeyEvent(KbBack, 8));
  EXPECT_EQ(Loaded(v, 10, 3), (std::vector<uint8_t>{'x', Stamp(0, 11), Stamp(0, 12)}));
  EXPECT_EQ(v->Descriptor.CursorItem, 10);
  Handle(v, KeyEvent(KbBack, 8));
  EXPECT_EQ(Loaded(v, 10, 1), (std::vector<uint8_t>{Stamp(0, 10)}));
  EXPECT_EQ(v->Descriptor.CursorItem, 9);
  EXPECT_EQ(v->Descriptor.Modified, 1) << "Backspace does not clear the mark";
  // At item 0 the byte is restored and the cursor stays.
  v->SetPosition(0, 0, 0, true);
  Type(v, 'q');
  // Typing 'q' moved the cursor to item 1; it has to be on item 0 again for Backspace to restore
  // that byte.
  v->SetPosition(0, 0, 0, true);
  Handle(v, KeyEvent(KbBack, 8));
  EXPECT_EQ(Loaded(v, 0, 1), (std::vector<uint8_t>{Stamp(0, 0)}));
  EXPECT_EQ(v->Descriptor.CursorItem, 0);
}

// Item 20 covers bytes 40 and 41. The typed character puts 10h 04h there, and one Backspace must
// bring back 8Ch 8Dh, the stamps 140 and 141.
TEST_F(HexTextViewEditTest, BackspaceInUtf16RestoresBothBytesOfTheCharacter) {
  SetCurrentEncoding(&UnicodeEncoding);
  HexTextView* v = Make(80, ViewKind::Text, 0, 20);
  ASSERT_NE(v, nullptr);
  EditMode(v);
  Type(v, CyrA);
  // Typing advanced the cursor to item 21, and Backspace works on the item under it.
  v->SetPosition(0, 20, 0, true);
  Handle(v, KeyEvent(KbBack, 8));
  EXPECT_EQ(Loaded(v, 40, 2), (std::vector<uint8_t>{Stamp(0, 40), Stamp(0, 41)}));
  EXPECT_EQ(v->Descriptor.CursorItem, 19);
}

TEST_F(HexTextViewEditTest, BackspaceWithoutMemoryForTheReadKeepsTheTypedByte) {
  HexTextView* v = Make(80, ViewKind::Hex, 0, 30);
  ASSERT_NE(v, nullptr);
  EditMode(v);
  // 'k' is no hex digit, so it is stored as a whole character and the cursor goes on to byte 31;
  // it is set back to 30 below.
  Type(v, 'k');
  v->SetPosition(0, 30, 0, true);
  {
    // The block limits the shortage to the Backspace. The checks after it build vectors and need
    // the heap again.
    HeapSqueeze squeeze(0);
    Handle(v, KeyEvent(KbBack, 8));
  }
  EXPECT_EQ(Loaded(v, 30, 1), (std::vector<uint8_t>{'k'})) << "not zero";
  // The cursor steps back even though the stored byte could not be fetched.
  EXPECT_EQ(v->Descriptor.CursorItem, 29);
}

// The top row is converted through its first byte: row 2 of 64 bytes starts at 128, which is row 8
// of 16. The cursor byte 200 falls in row 12, column 8 of Hex, and in row 3, column 8 of Text.
TEST_F(HexTextViewEditTest, F2AndF3SwitchInPlaceKeepingTheTopByteAndTheCursorByte) {
  HexTextView* v = Make(80, ViewKind::Text, 3, 200);
  ASSERT_NE(v, nullptr);
  v->TopRecord = 3;
  v->TopRow = 2;  // bytes 128 to 191
  EXPECT_TRUE(Handle(v, CommandEvent(EvCommand, CmdViewHex)));
  EXPECT_EQ(DefaultViewKind, ViewKind::Hex);
  EXPECT_EQ(v->Descriptor.ViewKind, ViewKind::Hex);
  EXPECT_EQ(v->ItemsPerRow, 16);
  EXPECT_EQ(v->TopRecord, 3);
  EXPECT_EQ(v->TopRow, 8);
  EXPECT_EQ(v->Descriptor.CursorItem, 200);
  EXPECT_EQ(v->CursorRow, 12);
  EXPECT_EQ(v->CursorColumn, 8);
  EXPECT_EQ(v->Cursor.x, 7 + 3 * 8);
  EXPECT_TRUE(Handle(v, CommandEvent(EvCommand, CmdViewText)));
  EXPECT_EQ(DefaultViewKind, ViewKind::Text);
  EXPECT_EQ(v->ItemsPerRow, 64);
  EXPECT_EQ(v->TopRow, 2);
  EXPECT_EQ(v->CursorRow, 3);
  EXPECT_EQ(v->CursorColumn, 8);
  // A record line at the top stays there.
  v->TopRow = -1;
  Handle(v, CommandEvent(EvCommand, CmdViewHex));
  EXPECT_EQ(v->TopRow, -1);
}

// Under UTF-16 the item numbers change with the kind while the byte stays: character 200 is byte
// 400, and switching back halves it again. The top row is rounded down, so byte 160 ends up inside
// the top row, not at its start.
TEST_F(HexTextViewEditTest, F2AndF3UnderUtf16KeepTheTopByte) {
  SetCurrentEncoding(&UnicodeEncoding);
  HexTextView* v = Make(80, ViewKind::Text, 3, 200);
  ASSERT_NE(v, nullptr);
  v->TopRecord = 3;
  v->TopRow = 3;  // 128 bytes a row: bytes 384 to 511
  EXPECT_TRUE(Handle(v, CommandEvent(EvCommand, CmdViewHex)));
  EXPECT_EQ(v->TopRow, 24) << "byte 384 in rows of 16";
  EXPECT_EQ(v->Descriptor.CursorItem, 400) << "the cursor's byte";
  v->TopRow = 10;  // byte 160
  EXPECT_TRUE(Handle(v, CommandEvent(EvCommand, CmdViewText)));
  EXPECT_EQ(v->TopRow, 1) << "byte 160 lies in the second row of 128";
  EXPECT_EQ(v->Descriptor.CursorItem, 200);
}

// A change of encoding rounds down to whole characters and rows, so going there and back is not
// exact. Byte 201 becomes character 100, at byte 200, and returns as item 200; top row 3 becomes
// row 1, at byte 128, and returns as row 2.
TEST_F(HexTextViewEditTest, AnEncodingChangeRelaysTheTextViewAndPassesTheBroadcastOn) {
  HexTextView* v = Make(80, ViewKind::Text, 3, 201);
  HexTextView* hex = Make(80, ViewKind::Hex, 3, 201);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(hex, nullptr);
  v->TopRecord = 3;
  v->TopRow = 3;  // bytes 192 to 255
  SetCurrentEncoding(&UnicodeEncoding);
  Event e = CommandEvent(EvBroadcast, CmdEncodingChanged);
  v->HandleEvent(e);
  // The event must stay uncleared for other views to see it; the same event is then handed to the
  // Hex view.
  EXPECT_EQ(e.what, EvBroadcast);
  EXPECT_EQ(v->TopRow, 1) << "128 bytes a row: byte 192 is in row 1";
  EXPECT_EQ(v->Descriptor.CursorItem, 100);
  EXPECT_EQ(v->Descriptor.CursorOffset, 200);
  EXPECT_EQ(v->ItemCountOf(3), 256);
  hex->HandleEvent(e);
  EXPECT_EQ(hex->Descriptor.CursorItem, 201) << "hex items stay bytes";
  EXPECT_EQ(hex->ItemsPerRow, 16);
  SetCurrentEncoding(nullptr);
  e = CommandEvent(EvBroadcast, CmdEncodingChanged);
  v->HandleEvent(e);
  EXPECT_EQ(v->TopRow, 2);
  EXPECT_EQ(v->Descriptor.CursorItem, 200);
}

// Row 4 of 16 bytes starts at byte 64, which is row 8 of 8. Item 100 lies in row 12 of the narrow
// layout, column 4, since 12 * 8 + 4 = 100.
TEST_F(HexTextViewEditTest, AResizeKeepsTheTopByteAndTheCursorItem) {
  HexTextView* v = Make(80, ViewKind::Hex, 1, 100);
  ASSERT_NE(v, nullptr);
  v->TopRecord = 1;
  v->TopRow = 4;  // byte 64
  v->SetBoundsAndRelayout(Rect(0, 0, 40, 60));
  EXPECT_EQ(v->ItemsPerRow, 8);
  EXPECT_EQ(v->FirstItemColumn, 6);
  EXPECT_EQ(v->TopRow, 8);
  EXPECT_EQ(v->Descriptor.CursorItem, 100);
  EXPECT_EQ(v->CursorRow, 12);
  EXPECT_EQ(v->CursorColumn, 4);
  EXPECT_EQ(v->Cursor.x, 6 + 3 * 4);
}

TEST_F(HexTextViewEditTest, ItemsInEachKind) {
  HexTextView* v = Make(80, ViewKind::Text);
  ASSERT_NE(v, nullptr);
  SetCurrentEncoding(&UnicodeEncoding);
  Event changed = CommandEvent(EvBroadcast, CmdEncodingChanged);
  v->HandleEvent(changed);
  // An odd record has a last byte that is no character.
  EXPECT_EQ(v->ItemCount(0, nullptr, 5), 2);
  EXPECT_EQ(v->OffsetOfItem(0, 2), 4);
  EXPECT_EQ(v->ItemOfOffset(0, 3), 1);
  // A negative offset stays -1; plain division by two would turn it into item 0.
  EXPECT_EQ(v->ItemOfOffset(0, -1), -1);
  // The kind is set directly, without a new layout, so these calls must follow the descriptor's
  // kind as it is now. A kind other than Hex and Text has one item per record, at offset 0.
  v->Descriptor.ViewKind = ViewKind::Hex;
  EXPECT_EQ(v->ItemCount(0, nullptr, 5), 5);
  EXPECT_EQ(v->ItemOfOffset(0, 3), 3);
  v->Descriptor.ViewKind = ViewKind::PartitionTable;
  EXPECT_EQ(v->ItemCount(0, nullptr, 5), 1);
  EXPECT_EQ(v->OffsetOfItem(0, 3), 0);
}

// A stream of three records, each filled with a byte of its own.
class TestStream : public FakeStream<TestStream, 3> {
 public:
  // The bounds of the meaningful bytes are left as the caller set them.
  ObjectStatus ReadRecord(int32_t r, uint8_t* b, uint16_t size, uint16_t&, uint16_t&) override {
    std::memset(b, 0x30 + r, size);
    return StatusOk;
  }
};

class HexTextViewStreamTest : public HexTextViewEditTest {
 protected:
  // The slot is used twice: the view is built from it, and later the view puts there the object it
  // hands to the window. The cursor starts on record 1 so that a copied position can be told from
  // a zeroed one.
  HexTextView* MakeStream() {
    InitDescriptor(slot, nullptr, Disk(), ObjectKind::Stream);
    slot.Stream = new TestStream;
    slot.ViewKind = ViewKind::Hex;
    auto* v = new HexTextView(Rect(0, 0, 80, 30), slot);
    if (v) views.push_back(v);
    Root().Insert(v);
    v->Select();
    v->SetPosition(1, 5, 0, true);
    return v;
  }
  // The opener is global and would carry over into later tests, one of which begins by expecting
  // none. The slot belongs to the fixture and may still hold a handed-over object, such as a
  // copied stream.
  void TearDown() override {
    FreeDescriptor(slot);
    SetRecordRefOpener(nullptr);
    HexTextViewEditTest::TearDown();
  }
  ObjectDescriptor slot;  // the window's descriptor slot
};

// Stands in for the opener that finds a stream's record. Setting a view kind marks the slot as
// filled, and true tells the view to post it.
bool OpensRecord(const ObjectDescriptor& stream, ObjectDescriptor& into) {
  InitDescriptor(into, nullptr, stream.Disk, ObjectKind::SectorRange);
  into.ViewKind = ViewKind::MftRecord;
  return true;
}
bool OpensNothing(const ObjectDescriptor&, ObjectDescriptor&) { return false; }

TEST_F(HexTextViewStreamTest, EnterOnAStreamPostsItsMftRecordFromTheSlot) {
  HexTextView* v = MakeStream();
  ASSERT_NE(v, nullptr);
  Posted();
  // Without an opener, or when it fails, nothing is posted.
  EXPECT_TRUE(Handle(v, KeyEvent(KbEnter, 13)));
  SetRecordRefOpener(OpensNothing);
  EXPECT_TRUE(Handle(v, KeyEvent(KbEnter, 13)));
  EXPECT_TRUE(Posted().empty());
  SetRecordRefOpener(OpensRecord);
  EXPECT_TRUE(Handle(v, KeyEvent(KbEnter, 13)));
  std::vector<Event> posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].command, CmdShowLinkedObject);
  // The command carries the address of the slot, not a copy, so the slot must stay filled until
  // the window takes the object.
  EXPECT_EQ(posted[0].info, reinterpret_cast<intptr_t>(&slot));
  EXPECT_EQ(slot.ViewKind, ViewKind::MftRecord);
  // A slot the window has not emptied yet is not filled again.
  Handle(v, KeyEvent(KbEnter, 13));
  EXPECT_TRUE(Posted().empty());
}

TEST_F(HexTextViewStreamTest, CtrlUCopiesTheStreamIntoTheSlotAndPostsTheRecovery) {
  HexTextView* v = MakeStream();
  ASSERT_NE(v, nullptr);
  Posted();
  EXPECT_TRUE(Handle(v, CommandEvent(EvCommand, CmdRecoveryFile)));
  std::vector<Event> posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].command, CmdRecoverObject);
  EXPECT_EQ(posted[0].info, reinterpret_cast<intptr_t>(&slot));
  EXPECT_EQ(slot.Kind, ObjectKind::Stream);
  EXPECT_EQ(slot.ViewKind, ViewKind::Hex);
  ASSERT_NE(slot.Stream, nullptr);
  EXPECT_NE(slot.Stream, v->Descriptor.Stream) << "an independent copy";
  // The copy keeps the cursor's record but carries no loaded record of its own.
  EXPECT_EQ(slot.CursorRecord, 1);
  EXPECT_EQ(slot.Loaded, 0);
  // Again before the window took it: the slot is left as it is.
  StreamContext* held = slot.Stream;
  EXPECT_TRUE(Handle(v, CommandEvent(EvCommand, CmdRecoveryFile)));
  EXPECT_TRUE(Posted().empty());
  // The same pointer shows that the waiting copy was not replaced by a second one.
  EXPECT_EQ(slot.Stream, held);
}

TEST_F(HexTextViewStreamTest, HelpContextAndRecoveryByKind) {
  HexTextView* stream = MakeStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->CanRecover());
  EXPECT_EQ(stream->GetHelpCtx(), 0xC121);
  EXPECT_TRUE(CommandEnabled(CmdRecoveryFile));
  HexTextView* range = Make(80, ViewKind::Hex);
  ASSERT_NE(range, nullptr);
  EXPECT_FALSE(range->CanRecover());
  EXPECT_EQ(range->GetHelpCtx(), 0x4000);
  // The command was enabled while the stream view was the current one; making the range view turns
  // it off.
  EXPECT_FALSE(CommandEnabled(CmdRecoveryFile));
  // Ctrl+U on a sector range is taken and does nothing.
  Posted();
  EXPECT_TRUE(Handle(range, CommandEvent(EvCommand, CmdRecoveryFile)));
  EXPECT_TRUE(Posted().empty());
  SetRecordRefOpener(OpensRecord);
  Handle(range, KeyEvent(KbEnter, 13));
  EXPECT_TRUE(Posted().empty()) << "Enter on a sector range goes nowhere";
  // The buffer starts non-empty, so the empty title below proves that GetTitle wrote to it.
  char title[8] = "x";
  range->GetTitle(title, sizeof title - 1);
  EXPECT_STREQ(title, "");
}

// The search itself is tested on its own; here it runs from a hex view and
// a UTF-16 text view, whose items it positions the cursor by.
TEST_F(HexTextViewEditTest, SearchFromTheViewFindsAcrossJoinsAndInTheLastSectorAndStopsOnEsc) {
  // "Needle" has three bytes at the end of sector 3 and three at the start of sector 4, so a
  // search sector by sector would miss it. "LastOne" takes bytes 505 to 511 and ends on the very
  // last byte of the range.
  Plant(3, 509, "Needle");
  Plant(Count - 1, 505, "LastOne");
  SearchCaseSensitive = 0;
  HexTextView* v = Make(80, ViewKind::Hex);
  ASSERT_NE(v, nullptr);
  // The search upper-cases its text in place when case is ignored, so SearchText is filled anew
  // before each call.
  std::strcpy(SearchText, "needle");
  ASSERT_TRUE(SearchInObject(SearchText, *v));
  EXPECT_STREQ(SearchText, "NEEDLE");
  EXPECT_EQ(v->Descriptor.CursorRecord, 3);
  EXPECT_EQ(v->Descriptor.CursorOffset, 509);
  EXPECT_EQ(v->CursorColumn, 509 % 16);
  std::strcpy(SearchText, "lastone");
  ASSERT_TRUE(SearchInObject(SearchText, *v));
  EXPECT_EQ(v->Descriptor.CursorRecord, Count - 1);
  EXPECT_EQ(v->Descriptor.CursorOffset, 505);

  SetCurrentEncoding(&UnicodeEncoding);
  HexTextView* t = Make(80, ViewKind::Text);
  ASSERT_NE(t, nullptr);
  std::strcpy(SearchText, "needle");
  ASSERT_TRUE(SearchInObject(SearchText, *t));
  EXPECT_EQ(t->Descriptor.CursorRecord, 3);
  // The planted text is single bytes and starts at an odd offset, yet the UTF-16 view finds it;
  // 509 / 2 gives character 254, which begins at byte 508.
  EXPECT_EQ(t->Descriptor.CursorItem, 254) << "the character that holds byte 509";

  t->SetPosition(0, 0, 0, true);
  // Esc is queued beforehand because the search runs to its end within the call and polls the
  // keyboard on its way.
  QueueEvent(KeyEvent(KbEsc));
  std::strcpy(SearchText, "absent text");
  EXPECT_FALSE(SearchInObject(SearchText, *t));
  EXPECT_EQ(t->Descriptor.CursorRecord, 0);
  // rfind from position 0 tests for a prefix; the sector number after it is left open.
  EXPECT_EQ(std::string(MessageLine.text).rfind(" Search cancelled at object sector ", 0), 0u) << MessageLine.text;
  Event left;
  EXPECT_FALSE(PollEvent(left, EvKeyDown)) << "the search took the Esc";
}

}  // namespace
}  // namespace viewer_rig
