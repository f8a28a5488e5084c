// The FAT directory view's fields: an entry's values decoded and encoded
// back (two-digit years, the creation time's 10-ms byte, a long-name
// piece's characters and its end), and the marks of values that contradict
// each other, on entries made by hand in one sector of a disk.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fat/DosDateTime.h"
#include "fatui/FatDirectoryView.h"
#include "fatui/FatDirectoryViewLayout.h"
#include "tests/shell/SectorToolsRig.h"

namespace sector_rig {
namespace {

using namespace fat_dir_view;
using Bytes32 = std::array<uint8_t, 32>;

// Entry words are little-endian: the byte at the lower offset is the low one. The overload below
// reads the view's value image in the same order, so expected numbers can be compared directly.
uint16_t U16(const Bytes32& e, std::size_t at) { return uint16_t(e[at] | e[at + 1] << 8); }
uint16_t U16(const FieldImage& v, std::size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }
void Set16(Bytes32& e, std::size_t at, uint16_t v) {
  e[at] = uint8_t(v);
  e[at + 1] = uint8_t(v >> 8);
}
void Set16(FieldImage& v, std::size_t at, uint16_t value) {
  v[at] = uint8_t(value);
  v[at + 1] = uint8_t(value >> 8);
}
// The low word goes first, so a size of 9000 (2328h) is stored as 28 23 00 00.
void Set32(Bytes32& e, std::size_t at, uint32_t v) {
  Set16(e, at, uint16_t(v));
  Set16(e, at + 2, uint16_t(v >> 16));
}

// The array parameter accepts only literals of exactly 11 characters plus the NUL, so names must
// be padded with blanks; the NUL is not copied. Every byte not set here stays zero, the time
// stamps included.
Bytes32 ShortEntry(const char (&name)[12], uint8_t attributes, uint32_t cluster, uint32_t size) {
  Bytes32 e{};
  std::memcpy(e.data(), name, 11);
  e[11] = attributes;
  // The cluster number is split over two words that are not adjacent: 12345h puts 1 at offset 20
  // and 2345h at offset 26.
  Set16(e, 20, uint16_t(cluster >> 16));
  Set16(e, 26, uint16_t(cluster));
  Set32(e, 28, size);
  return e;
}

// Builds one long-name slot from exactly 13 UTF-16 units. The caller supplies the ending NUL and
// the FFFFh padding itself, so a test can also make pieces that are padded wrongly.
Bytes32 Piece(uint8_t sequence, const char16_t (&units)[13], uint8_t checksum) {
  Bytes32 e{};
  e[0] = sequence;
  e[11] = 0x0F;
  e[13] = checksum;
  // The units lie in three runs of 5, 6 and 2, around the attribute, type and checksum bytes (11
  // to 13) and the cluster word (26), which stays zero in a regular piece.
  const std::size_t at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int i = 0; i < 13; ++i) Set16(e, at[i], uint16_t(units[i]));
  return e;
}

TEST(FatDirectoryFieldsTest, TimeStampsRoundTripThroughTheirTwoDigitYears) {
  Bytes32 e = ShortEntry("REPORT  DOC", 0x20, 0x12345, 9000);
  // Modified 2024-01-02 03:04:06, created 1999-12-31 23:59:58 + 1.37 s.
  DateTimeRec modified{2024, 1, 2, 3, 4, 6, 0};
  const uint32_t m = PackDosDateTime(modified);
  // The packed stamp has the time in its low word and the date in its high word; the entry keeps
  // the time first, at 22, and the date at 24.
  Set16(e, 22, uint16_t(m));
  Set16(e, 24, uint16_t(m >> 16));
  DateTimeRec created{1999, 12, 31, 23, 59, 58, 0};
  const uint32_t c = PackDosDateTime(created);
  Set16(e, 14, uint16_t(c));
  Set16(e, 16, uint16_t(c >> 16));
  // 137 hundredths are one whole second and 37 more: the seconds field must show 58 + 1 = 59 and
  // the hundredths field 37.
  e[13] = 137;
  FieldImage v{};
  DecodeFatDirEntry(e, v);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data()), 8), "REPORT  ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data() + ValExtension), 3), "DOC");
  EXPECT_EQ(U16(v, ValCluster), 0x2345);
  EXPECT_EQ(U16(v, ValCluster + 2), 1);
  // The value words run day, month, year, hour, minute, second, the year as two digits.
  const std::vector<uint16_t> shownModified = {U16(v, 52), U16(v, 54), U16(v, 56), U16(v, 58), U16(v, 60), U16(v, 62)};
  EXPECT_EQ(shownModified, (std::vector<uint16_t>{2, 1, 24, 3, 4, 6}));
  const std::vector<uint16_t> shownCreated = {U16(v, 64), U16(v, 66), U16(v, 68), U16(v, 70), U16(v, 72), U16(v, 74)};
  EXPECT_EQ(shownCreated, (std::vector<uint16_t>{31, 12, 99, 23, 59, 59}));
  EXPECT_EQ(v[ValHundredths], 37);

  // Unchanged values give the same bytes back.
  Bytes32 back = e;
  // The encoder gets the old entry as well as the values, because some stored bytes cannot be
  // rebuilt from what is shown; the buffer must therefore hold the entry before the call.
  EncodeFatDirEntry(v, back);
  EXPECT_EQ(back, e);

  // Years typed as two digits: 79 is 2079, 80 is 1980.
  const struct {
    uint16_t shown;
    uint16_t year;
  } years[] = {{79, 2079}, {80, 1980}, {0, 2000}, {99, 1999}};
  for (const auto& y : years) {
    FieldImage edited = v;
    Set16(edited, 56, y.shown);
    Bytes32 out = e;
    EncodeFatDirEntry(edited, out);
    DateTimeRec rec;
    // Date and time are joined again in the packed order, date high, to read back the full year
    // that the two digits became.
    UnpackDosDateTime(uint32_t(U16(out, 24)) << 16 | U16(out, 22), rec);
    EXPECT_EQ(rec.Year, y.year) << y.shown;
  }

  // An odd creation second lives in the 10-ms byte; the time keeps the even one.
  FieldImage edited = v;
  // The time word counts in steps of two seconds, so 41 is stored as 20 steps (40 s); the second
  // left over becomes 100 in the 10-ms byte, plus the 5 hundredths: 105.
  Set16(edited, 74, 41);
  edited[ValHundredths] = 5;
  Bytes32 out = e;
  EncodeFatDirEntry(edited, out);
  EXPECT_EQ(out[13], 105);
  EXPECT_EQ(U16(out, 14) & 0x1F, 20);
}

TEST(FatDirectoryFieldsTest, APieceShowsItsCharactersUpToItsEnd) {
  // 42h is number 2 with the 40h bit that marks the last piece of a name. The flag field shows
  // that bit as 07h and the sequence field shows the bare 2.
  const Bytes32 last = Piece(0x42, {u'e', u'x', u't', u'.', u't', u'x', u't', 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0xA7);
  FieldImage v{};
  DecodeFatDirEntry(last, v);
  EXPECT_TRUE(IsLongNamePieceRow(last));
  EXPECT_EQ(v[ValFlag], 0x07);
  EXPECT_EQ(U16(v, ValSequence), 2);
  EXPECT_EQ(v[ValChecksum], 0xA7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data() + ValChars), 13), "ext.txt      ");
  Bytes32 back = last;
  EncodeFatDirEntry(v, back);
  EXPECT_EQ(back, last) << "the NUL after the name and the FFFFh padding come back";

  // Shortened to "ex": a NUL after it, FFFFh to the piece's end.
  v[ValChars + 2] = ' ';
  v[ValChars + 3] = ' ';
  // With the two blanks set above, positions 2 to 12 are now all blank. In a last piece trailing
  // blanks count as the end of the name, so they are not stored as characters.
  std::memset(v.data() + ValChars + 4, ' ', 9);
  EncodeFatDirEntry(v, back);
  EXPECT_EQ(back, Piece(0x42, {u'e', u'x', 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0xA7));

  // A piece that is not the last keeps its blanks; a deleted one shows E5h
  // and no number.
  const Bytes32 middle = Piece(0x01, {u'A', u' ', u'l', u'o', u'n', u'g', u' ', u'f', u'i', u'l', u'e', u' ', u'n'}, 0x11);
  // Without the 40h bit the name goes on in another piece, so a blank here is part of the name and
  // must not turn into a NUL or padding.
  DecodeFatDirEntry(middle, v);
  EXPECT_EQ(v[ValFlag], ' ');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data() + ValChars), 13), "A long file n");
  back = middle;
  EncodeFatDirEntry(v, back);
  EXPECT_EQ(back, middle);
  Bytes32 gone = middle;
  // The deletion mark overwrites the number byte, so the number is lost: the sequence reads 0, and
  // encoding must give E5h back rather than a zero.
  gone[0] = 0xE5;
  DecodeFatDirEntry(gone, v);
  EXPECT_EQ(v[ValFlag], 0xE5);
  EXPECT_EQ(U16(v, ValSequence), 0);
  EncodeFatDirEntry(v, back = gone);
  EXPECT_EQ(back, gone);
}

// What the rows cannot show exactly keeps its bytes when another field of
// the entry is edited: only the edited field's bytes change.
TEST(FatDirectoryFieldsTest, AnEditChangesOnlyTheEditedFieldsBytes) {
  // Takes the entry by value and returns a changed copy. Both stamps get the same moment, and the
  // 10-ms byte is left alone.
  auto withDate = [](Bytes32 e, uint16_t year) {
    const uint32_t m = PackDosDateTime(DateTimeRec{year, 6, 7, 8, 9, 10, 0});
    Set16(e, 22, uint16_t(m));
    Set16(e, 24, uint16_t(m >> 16));
    Set16(e, 14, uint16_t(m));
    Set16(e, 16, uint16_t(m >> 16));
    return e;
  };
  const Bytes32 plain = withDate(ShortEntry("DATA    BIN", 0x20, 77, 1000), 2001);
  // 2085 is shown as 85, which would encode as 1985; the stored year survives only if an untouched
  // date keeps its bytes.
  Bytes32 late = withDate(plain, 2085);
  Bytes32 tenMs = plain;
  // The 10-ms byte normally ends at 199, that is 1.99 s, so 250 has no regular form as an odd
  // second plus hundredths.
  tenMs[13] = 250;
  Bytes32 highBits = plain;
  // FAT32 cluster numbers have 28 bits; the top four bits of this word are reserved and must
  // outlive an edit of another field.
  Set16(highBits, 20, 0xF001);
  Bytes32 zeroPadded = Piece(0x41, {u'a', u'.', u'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x5C);
  const struct {
    const char* what;
    Bytes32 entry;
    std::size_t at;  // the edited value: a byte of the size, or the checksum
    std::size_t byte;
  } cases[] = {
      {"a year from 2080", late, ValSize, 28},
      {"a 10-ms byte above 199", tenMs, ValSize, 28},
      {"the top bits of the high cluster word", highBits, ValSize, 28},
      {"a character outside the code page", Piece(0x01, {u'\u4E2D', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l'}, 0x5C), ValChecksum, 13},
      {"zeros after a name's end", zeroPadded, ValChecksum, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FieldImage v{};
    DecodeFatDirEntry(c.entry, v);
    // Flipping the lowest bit is an edit that needs no conversion: size and checksum are held in
    // the value image as in the entry, so the same flip in the expected entry is the whole
    // difference. A size of 1000 becomes 1001.
    v[c.at] ^= 0x01;
    Bytes32 out = c.entry;
    EncodeFatDirEntry(v, out);
    Bytes32 expected = c.entry;
    expected[c.byte] ^= 0x01;
    EXPECT_EQ(out, expected);
  }
  // Typed, the year's two digits mean what the rows say: 85 is 1985.
  FieldImage v{};
  DecodeFatDirEntry(late, v);
  ASSERT_EQ(U16(v, 56), 85);
  Set16(v, 56, 85);
  Set16(v, 52, 8);  // the day, so that the date was edited
  Bytes32 out = late;
  // The changed day makes the date count as edited, so it is built anew from the shown digits: 85
  // is not below 80, hence 1985, and the stored 2085 is not kept.
  EncodeFatDirEntry(v, out);
  DateTimeRec rec;
  UnpackDosDateTime(uint32_t(U16(out, 24)) << 16 | U16(out, 22), rec);
  EXPECT_EQ(rec.Year, 1985);
  EXPECT_EQ(rec.Day, 8);
}

class FatDirectoryMarksTest : public ToolTest {};

// Which fields are marked: 0 name, 1 extension, 2 size, 3 cluster, 7 V, 8 D.
TEST_F(FatDirectoryMarksTest, ContradictingValuesAreMarked) {
  Bytes32 claimed = Piece(0x41, {u'a', 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 1);
  // Offset 26 is the cluster word, which a long-name piece has to leave at zero; the 9 is the
  // contradiction to be marked.
  Set16(claimed, 26, 9);
  // The expected fields are listed in ascending order, as the loop below collects them. The E5h
  // and 05h rows differ only in the first byte: 05h stands for a real E5h in a live name, so that
  // entry is checked, while the deleted one gets no marks.
  const struct {
    const char* what;
    Bytes32 entry;
    std::vector<int> marked;
  } cases[] = {
      {"a file", ShortEntry("README  TXT", 0x20, 3, 1200), {}},
      {"an empty file", ShortEntry("EMPTY   TXT", 0x20, 0, 0), {}},
      {"a file of size 0 with a cluster", ShortEntry("ZERO    TXT", 0x20, 5, 0), {2, 3, 8}},
      {"a file with a size and no cluster", ShortEntry("NOCLUS  TXT", 0x20, 0, 100), {2, 3}},
      {"a folder with a size", ShortEntry("DOCS       ", 0x10, 7, 10), {2, 8}},
      {"a label", ShortEntry("LABEL      ", 0x08, 0, 0), {}},
      {"a label with the folder bit", ShortEntry("LABEL      ", 0x18, 0, 0), {7, 8}},
      {"a label with a size and a cluster", ShortEntry("LABEL      ", 0x08, 4, 9), {2, 3, 7}},
      {"a cluster no volume has", ShortEntry("FAR     BIN", 0x20, 0x01000000, 10), {3}},
      {"a deleted file of size 0 with a cluster", ShortEntry("\xe5""ONE    TXT", 0x20, 5, 0), {}},
      {"a live name starting with E5h (05h)", ShortEntry("\x05""ONE    TXT", 0x20, 5, 0), {2, 3, 8}},
      {"a piece with a cluster word", claimed, {3}},
  };
  const std::string image = PrivateStamped(64, "marks");
  std::vector<uint8_t> sector(512, 0);
  // Each case's index is also its row in the sector. The 12 cases fill 384 of the 512 bytes; a
  // sector has room for 16.
  for (std::size_t i = 0; i < std::size(cases); ++i) std::memcpy(sector.data() + 32 * i, cases[i].entry.data(), 32);
  Plant(image, 10 * 512, sector);
  PhysicalDisk* disk = OpenImage(image, "ro");
  ASSERT_NE(disk, nullptr);
  ObjectDescriptor d;
  InitDescriptor(d, nullptr, disk, ObjectKind::SectorRange);
  d.Range.SectorCount = 64;
  // Records are sectors of the range here, so record 10 is the sector planted at 10 * 512.
  d.CursorRecord = 10;
  d.ViewKind = ViewKind::FatDirectory;
  auto* view = static_cast<FatDirectoryView*>(NewFatDirectoryView(Rect(0, 0, 80, 20), d));
  ASSERT_NE(view, nullptr);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    FieldImage value{};
    FieldMarks marks{};
    // The sector is handed over from memory, with the record and row it stands for. The marks
    // start out zeroed for each row, so none carry over from the row before.
    ASSERT_TRUE(view->GetFieldValue(sector.data(), 10, int32_t(i), value, &marks));
    std::vector<int> marked;
    for (int f = 0; f < 23; ++f)
      if (marks[std::size_t(f)] != 0) marked.push_back(f);
    EXPECT_EQ(marked, cases[i].marked);
  }
  // The descriptor is a member of the view, so it has to be released while the view still exists.
  FreeDescriptor(view->Descriptor);
  DestroyView(view);
}

}  // namespace
}  // namespace sector_rig
