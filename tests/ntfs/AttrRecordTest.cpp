/*
 * Checks the code that reads NTFS attribute records: whether one record is sound, how a walk steps
 * from record to record, and how names, values and record kinds are told apart. The tests build
 * sound bytes with the shared helpers, damage a field or two of a copy, and compare what comes
 * back with a fixed expectation. Validation is tested on single records first. The walk tests then
 * show what a refused record means inside a FILE record: it is stepped over while its length is
 * usable, otherwise the walk ends there.
 */
#include "ntfs/AttrRecord.h"

#include <gtest/gtest.h>

#include "NtfsRecords.h"
#include "ntfs/RecordBytes.h"

namespace {

using namespace ntfs_test;

// One run in mapping-pairs form: 0x11 announces one length byte and one offset byte, then come 4
// clusters at LCN 0x30, and the 0 ends the list. It covers VCN 0 to 3, which is why the callers
// that describe it truthfully pass lastVcn = 3 and, with 4096-byte clusters, 16384 bytes
// allocated.
Bytes Runs() { return Of({0x11, 0x04, 0x30, 0}); }

// Offsets and lengths must be checked without wrapping. With a value at offset 24, a length of
// 0xFFFFFFFF added in 32 bits gives 23, which would seem to lie inside the record. Offsets that
// lead to no data are exempt: an empty value, a run list with lastVcn -1, or nothing allocated may
// carry 0xFFFF and still be valid.
TEST(ValidateAttrRecord, ChecksEveryLengthAndOffsetAgainstTheRecord) {
  const struct {
    const char* what;
    Bytes attr;
    // Edits a copy of `attr` in place. It may also resize it, so the bytes and the declared length
    // can be made to agree or disagree.
    void (*damage)(Bytes&);
    bool valid;
  } cases[] = {
      {"resident", Resident(AttrData, Of({1, 2, 3})), [](Bytes&) {}, true},
      {"resident, empty value anywhere", Resident(AttrData, {}),
       [](Bytes& a) { Put(a, ResidentAttr::ValueOffset, 0xFFFF); }, true},
      {"length 20", Resident(AttrData, Of({1})), [](Bytes& a) { Put(a, AttrHeader::Length, 20); }, false},
      {"length past the bytes", Resident(AttrData, Of({1})), [](Bytes& a) { Put(a, AttrHeader::Length, 40); }, false},
      {"end marker", Resident(AttrData, Of({1})), [](Bytes& a) { Put(a, AttrHeader::Type, AttrEnd); }, false},
      {"value past the record", Resident(AttrData, Of({1, 2, 3})),
       [](Bytes& a) { Put(a, ResidentAttr::ValueLength, 9); }, false},
      {"value offset at the end", Resident(AttrData, Of({1, 2, 3})),
       [](Bytes& a) { Put(a, ResidentAttr::ValueOffset, a.size()); }, false},
      {"value offset wrapping", Resident(AttrData, Of({1, 2, 3})),
       [](Bytes& a) { Put(a, ResidentAttr::ValueLength, 0xFFFFFFFF); }, false},
      {"named", Resident(AttrData, Of({1}), u"notes"), [](Bytes&) {}, true},
      {"name past the record", Resident(AttrData, Of({1}), u"notes"),
       [](Bytes& a) { Put(a, AttrHeader::NameLength, 13); }, false},
      {"name offset at the end", Resident(AttrData, Of({1}), u"notes"),
       [](Bytes& a) { Put(a, AttrHeader::NameOffset, a.size()); }, false},
      {"non-resident", NonResident({.pairs = Runs(), .lastVcn = 3, .allocated = 16384}), [](Bytes&) {}, true},
      {"non-resident of 56 bytes", NonResident({.pairs = Runs(), .lastVcn = 3, .allocated = 16384}),
       [](Bytes& a) {
         // The length field and the bytes shrink together, so the length still matches what is
         // there. What remains wrong is that 56 bytes cannot hold the 64-byte non-resident header.
         Put(a, AttrHeader::Length, 56);
         a.resize(56);
       },
       false},
      {"pairs outside", NonResident({.pairs = Runs(), .lastVcn = 3, .allocated = 16384}),
       [](Bytes& a) { Put(a, NonResidentAttr::PairsOffset, a.size()); }, false},
      {"no runs, pairs anywhere", NonResident({.pairs = Runs(), .lastVcn = -1, .allocated = 16384}),
       [](Bytes& a) { Put(a, NonResidentAttr::PairsOffset, 0xFFFF); }, true},
      {"nothing allocated, pairs anywhere", NonResident({.pairs = Runs(), .lastVcn = 3}),
       [](Bytes& a) { Put(a, NonResidentAttr::PairsOffset, 0xFFFF); }, true},
      {"compressed", NonResident({.pairs = Runs(), .lastVcn = 3, .allocated = 65536, .compressionUnit = 4}),
       [](Bytes&) {}, true},
      {"compressed in a short header", NonResident({.lastVcn = -1, .allocated = 65536}),
       [](Bytes& a) { Put(a, NonResidentAttr::CompressionUnit, 4); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes a = c.attr;
    c.damage(a);
    EXPECT_EQ(ValidateAttrRecord(a), c.valid);
  }
  // A resident header takes 24 bytes, so one byte less must be refused even though nothing in the
  // record was altered.
  const Bytes empty = Resident(AttrData, {});
  EXPECT_FALSE(ValidateAttrRecord(std::span(empty).first(23)));
}

// Lists the offset of each position the walk stops at and whether it offered a record there. False
// stands both for the end marker and for a record that failed its checks, so the expected lists
// tell the two apart by offset alone.
std::vector<Position> Walk(std::span<const std::byte> record) {
  std::vector<Position> positions;
  for (AttrWalk walk(record); !walk.Done(); walk.Next()) positions.push_back({walk.Offset(), !walk.Record().empty()});
  return positions;
}

// The walk visits every position up to and including the end marker, steps
// over a record that fails its checks when its length is sound, and ends
// where a length would take it out of the record.
TEST(AttrWalk, VisitsEachPositionAndEndsAtTheMarker) {
  // The 24-byte header and 48 bytes of value make 72 bytes, so the second attribute starts at 0x38
  // + 72 = 0x80.
  const Bytes a = Resident(AttrStandardInformation, Bytes(48));
  const Bytes b = Resident(AttrData, Of({1, 2, 3}));
  const Bytes r = FileRecord({.attrs = {a, b}});
  EXPECT_EQ(Walk(r), (std::vector<Position>{{0x38, true}, {0x38 + a.size(), true}, {0x38 + a.size() + b.size(), false}}));

  // A value of 100 bytes runs out of the attribute, but the attribute's length field is untouched.
  // The walk can therefore report the position as false and still find the sound copy of `b`
  // behind it.
  Bytes badValue = b;
  Put(badValue, ResidentAttr::ValueLength, 100);
  const Bytes skipped = FileRecord({.attrs = {a, badValue, b}});
  const std::size_t second = 0x38 + a.size();
  EXPECT_EQ(Walk(skipped), (std::vector<Position>{{0x38, true},
                                                   {second, false},
                                                   {second + b.size(), true},
                                                   {second + 2 * b.size(), false}}));

  // First attribute offset leaving no room for a type: no position at all.
  Bytes noRoom = r;
  Put(noRoom, FileRecordHeader::FirstAttribute, 1020);
  EXPECT_TRUE(Walk(noRoom).empty());
  // A walk over fewer bytes than the record ends inside it.
  EXPECT_EQ(Walk(std::span(r).first(0x38 + a.size() + 20)), (std::vector<Position>{{0x38, true}, {0x38 + a.size(), false}}));
  // Four bytes hold the FILE magic but not the field with the first attribute's offset, so the
  // walk has nowhere to start.
  EXPECT_TRUE(Walk(std::span(r).first(4)).empty());
}

// The length of 30 is wrong only in not being a multiple of 4: it exceeds the 24-byte header, and
// the value ends at 24 + 5 = 29. FirstAttrRecord returns nothing but leaves the cursor open. The
// walk ends when NextAttrRecord has to use that length to step on.
TEST(AttrWalk, FirstRecordLengthMustBeAMultipleOf4) {
  Bytes a = Resident(AttrData, Of({1, 2, 3, 4, 5}));
  ASSERT_EQ(a.size(), 32u);
  Put(a, AttrHeader::Length, 30);
  Bytes r = FileRecord({.attrs = {a}});
  AttrCursor cursor;
  EXPECT_TRUE(FirstAttrRecord(r, cursor).empty());
  EXPECT_FALSE(cursor.Ended);
  EXPECT_TRUE(NextAttrRecord(cursor).empty());
  EXPECT_TRUE(cursor.Ended) << "an odd length ends the walk";
}

// The readers are called here without ValidateAttrRecord, so they must do their own bounds checks.
// A name length of 20 units means 40 bytes, more than this record has after its header, and gives
// an empty name. A non-resident record has no value inside it and also gives an empty result.
TEST(AttrName, IsTheNameInsideTheRecord) {
  const Bytes named = Resident(AttrData, Of({1}), u"notes");
  EXPECT_EQ(CompareNamesExact(AttrName(named), Utf16(u"notes")), 0);
  EXPECT_TRUE(AttrName(Resident(AttrData, Of({1}))).empty());
  Bytes past = named;
  Put(past, AttrHeader::NameLength, 20);
  EXPECT_TRUE(AttrName(past).empty());
  EXPECT_TRUE(ResidentValue(NonResident({.pairs = Runs(), .lastVcn = 3})).empty());
  EXPECT_EQ(ResidentValue(named).size(), 1u);
}

// Each near miss differs from an accepted record in one respect where possible: form, value size,
// name or type. A file name value of 66 bytes has the fixed part but no character. An index root
// of 48 bytes has room for its two 16-byte headers and an end entry, while 40 does not. `$i30`
// shows that letter case counts.
TEST(Recognisers, MatchTypeNameAndForm) {
  const Bytes stdInfo = Resident(AttrStandardInformation, Bytes(72));
  const Bytes fileName = Resident(AttrFileName, FileNameValueOf(5, u"x"));
  const Bytes shortName = Resident(AttrFileName, Bytes(66));
  const Bytes data = NonResident({.pairs = Runs(), .lastVcn = 3, .allocated = 16384});
  const Bytes namedData = Resident(AttrData, Of({1}), u"notes");
  const Bytes root = Resident(AttrIndexRoot, Bytes(48), u"$I30");
  const Bytes smallRoot = Resident(AttrIndexRoot, Bytes(40), u"$I30");
  const Bytes otherRoot = Resident(AttrIndexRoot, Bytes(48), u"$O");
  const Bytes lowerRoot = Resident(AttrIndexRoot, Bytes(48), u"$i30");
  const Bytes alloc = NonResident({.type = AttrIndexAllocation, .pairs = Runs(), .lastVcn = 3, .allocated = 16384, .name = u"$I30"});
  const Bytes list = NonResident({.type = AttrAttributeList, .pairs = Runs(), .lastVcn = 0, .allocated = 4096});
  const Bytes stdInfoNonResident = NonResident({.type = AttrStandardInformation, .pairs = Runs(), .lastVcn = 0, .allocated = 4096});

  using Recogniser = bool (*)(std::span<const std::byte>);
  const struct {
    const char* name;
    Recogniser is;
    // Pointers to the records above, which stay alive for the whole test.
    std::vector<const Bytes*> yes, no;
  } cases[] = {
      {"std info", IsStdInfoRecord, {&stdInfo}, {&stdInfoNonResident, &fileName}},
      {"attr list", IsAttrListRecord, {&list}, {&data}},
      {"file name", IsFileNameRecord, {&fileName}, {&shortName, &stdInfo}},
      {"unnamed data", IsUnnamedDataRecord, {&data}, {&namedData, &alloc}},
      {"index root", IsIndexRootI30Record, {&root}, {&smallRoot, &otherRoot, &lowerRoot, &alloc}},
      {"index allocation", IsIndexAllocI30Record, {&alloc}, {&root, &data}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Bytes* a : c.yes) EXPECT_TRUE(c.is(*a));
    for (const Bytes* a : c.no) EXPECT_FALSE(c.is(*a));
  }
  EXPECT_TRUE(IsAttrRecordOf(namedData, AttrData, Utf16(u"notes")));
  // A name that is only the beginning of the record's name is no match.
  EXPECT_FALSE(IsAttrRecordOf(namedData, AttrData, Utf16(u"note")));
  // The record's own length decides, not the bytes behind it.
  Bytes longer = stdInfo;
  // The record has 24 + 72 = 96 bytes and now claims 104, more than the span holds.
  Put(longer, AttrHeader::Length, stdInfo.size() + 8);
  EXPECT_FALSE(IsStdInfoRecord(longer));
}

// Units compare as unsigned 16-bit numbers, without folding case: `M` (4Dh) sorts before `m`
// (6Dh). U+0401 against `z` would come out reversed if the little-endian bytes were compared in
// turn, and U+FFFF against U+00FF if units were signed. When one name begins the other, the
// shorter sorts first.
TEST(CompareNamesExact, OrdersByUnitsThenLength) {
  const struct {
    std::u16string_view a, b;
    int result;
  } cases[] = {
      {u"$MFT", u"$MFT", 0}, {u"$MFT", u"$mft", -1}, {u"b", u"a", 1},    {u"ab", u"a", 1},
      {u"", u"", 0},         {u"a", u"ab", -1},      {u"\u0401", u"z", 1}, {u"\uFFFF", u"\u00FF", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareNamesExact(Utf16(c.a), Utf16(c.b)), c.result);
}

}  // namespace
