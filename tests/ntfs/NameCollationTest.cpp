#include "ntfs/NameCollation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "NtfsRecords.h"
#include "host/CodePage866.h"
#include "host/Heap.h"
#include "ntfs/UpcaseTable.h"
#include "tests/support/NtfsKit.h"

namespace {

using ntfs_test::Bytes;
using ntfs_test::Utf16;

// The simple upper case of U+0000-U+00FF and U+0400-U+04FF as the Unicode
// character database gives it: "code upper" per line, in hexadecimal.
std::vector<std::pair<int, int>> UnicodeSimpleUpper() {
  const std::string out = ntfs_kit::Shell(
      "python3 -c 'import unicodedata\n"
      "for c in list(range(0x100)) + list(range(0x400, 0x500)):\n"
      "    u = chr(c).upper()\n"
      "    print(\"%x %x\" % (c, ord(u) if len(u) == 1 else c))'");
  std::vector<std::pair<int, int>> rows;
  std::istringstream in(out);
  std::string c, u;
  while (in >> c >> u) rows.emplace_back(std::stoi(c, nullptr, 16), std::stoi(u, nullptr, 16));
  return rows;
}

TEST(NameCollation, BuiltInTablesAreUnicodeSimpleUpperCaseWithTheirExceptions) {
  const std::vector<std::pair<int, int>> rows = UnicodeSimpleUpper();
  ASSERT_EQ(rows.size(), 512u);
  // Cyrillic letters the table leaves as they are.
  const std::vector<int> kept = {0x450, 0x45D, 0x48B, 0x48D, 0x48F, 0x4C6, 0x4CA,
                                 0x4CE, 0x4CF, 0x4ED, 0x4F7, 0x4FB, 0x4FD, 0x4FF};
  int differ = 0;
  for (auto [c, upper] : rows) {
    int expected = upper;
    if (c < 0x100 && upper >= 0x100) expected = c;  // µ, ÿ: their capitals lie outside
    if (std::find(kept.begin(), kept.end(), c) != kept.end()) {
      EXPECT_NE(upper, c) << std::hex << c << " has an upper case in Unicode";
      expected = c;
    }
    EXPECT_EQ(UpcaseUtf16(uint16_t(c)), expected) << std::hex << "U+" << c;
    differ += UpcaseUtf16(uint16_t(c)) != c;
  }
  EXPECT_EQ(UpcaseUtf16(0x00DF), 0x00DF);  // ß
  EXPECT_EQ(UpcaseUtf16(0x00FF), 0x00FF);  // ÿ
  EXPECT_EQ(UpcaseUtf16(0x0451), 0x0401);  // ё
  EXPECT_EQ(UpcaseUtf16(0x0101), 0x0101);  // ā: outside both tables
  EXPECT_EQ(UpcaseUtf16(0xFF41), 0xFF41);
  EXPECT_GT(differ, 100);
}

TEST(NameCollation, OemToUtf16UsesTheCodePageAboveAsciiOnly) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[std::size_t(i)] = uint8_t(i);
  Bytes out(512);
  OemToUtf16(out, all);
  for (int i = 0; i < 256; ++i) {
    const uint16_t unit = uint16_t(ntfs_test::GetLe(out, std::size_t(2 * i), 2));
    EXPECT_EQ(unit, i < 0x80 ? i : host::kCp866Unicode[std::size_t(i)]) << i;
  }
  // Small io becomes U+0451 and upper-cases to capital io.
  Bytes io(2);
  OemToUtf16(io, std::vector<uint8_t>{0xF1});
  EXPECT_EQ(io, Utf16(u"\u0451"));
  EXPECT_EQ(UpcaseUtf16(0x0451), 0x0401);
  // A short destination takes whole units only.
  Bytes shortDest(3, std::byte{0x55});
  OemToUtf16(shortDest, std::vector<uint8_t>{'A', 'B'});
  EXPECT_EQ(shortDest, ntfs_test::Of({'A', 0, 0x55}));
}

TEST(NameCollation, ComparesUpperCasedUnitsThenLengths) {
  struct Case {
    std::u16string a, b;
    int noCase, collated;
  };
  const Case cases[] = {
      {u"readme.txt", u"README.TXT", 0, 1},
      {u"README.TXT", u"readme.txt", 0, -1},
      {u"Case.txt", u"case.txt", 0, -1},
      {u"abc", u"abcd", -1, -1},
      {u"ABCD", u"abc", 1, 1},
      {u"", u"", 0, 0},
      {u"", u"a", -1, -1},
      {u"a_", u"A[", 1, 1},                    // '_' 5F after '[' 5B; 'a' upper-cases first
      {u"\u0401lka", u"\u0415zh", -1, -1},     // Ё before Е: by code, not by alphabet
      {u"\u0451lka", u"\u0435zh", -1, -1},     // ё, е: the same after upper-casing
      {u"\u0436uk", u"\u0416UK", 0, 1},        // ж, Ж
      {u"z", u"\u8000", -1, -1},               // unsigned units
      {u"\uFFFF", u"z", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNamesNoCase(Utf16(c.a), Utf16(c.b), nullptr), c.noCase)
        << std::string(c.a.begin(), c.a.end());
    EXPECT_EQ(CollateFileNames(Utf16(c.a), Utf16(c.b), nullptr), c.collated)
        << std::string(c.a.begin(), c.a.end());
  }
}

// The kit's ntfs-names volume and its $UpCase, read with icat.
struct VolumeUpcase {
  std::string image;
  std::string bytes;
};
const VolumeUpcase& NamesUpcase() {
  static VolumeUpcase v = [] {
    VolumeUpcase u;
    u.image = ntfs_kit::Image("ntfs-names");
    if (!u.image.empty()) u.bytes = ntfs_kit::Shell("icat '" + u.image + "' 10");
    return u;
  }();
  return v;
}

UpcaseTable* TableOf(const std::string& bytes) {
  UpcaseTable* t = NewUpcaseTable();
  if (!t) return nullptr;
  for (int page = 0; page < 256 && bytes.size() >= UpcaseDataSize; ++page) {
    const auto* p = reinterpret_cast<const std::byte*>(bytes.data()) + page * UpcasePageBytes;
    EXPECT_TRUE(SetUpcasePage(*t, uint8_t(page), std::span<const std::byte, UpcasePageBytes>(p, UpcasePageBytes)));
  }
  return t;
}

TEST(UpcaseTable, HoldsEveryUnitOfTheVolumesTable) {
  const VolumeUpcase& v = NamesUpcase();
  ASSERT_EQ(v.bytes.size(), UpcaseDataSize);
  const std::size_t heapFree = host::HeapFreeTotal();
  UpcaseTable* t = TableOf(v.bytes);
  ASSERT_NE(t, nullptr);
  int pages = 0, differ = 0;
  for (uint32_t u = 0; u < UpcaseUnits; ++u) {
    const auto expected = uint16_t(uint8_t(v.bytes[2 * u]) | uint8_t(v.bytes[2 * u + 1]) << 8);
    ASSERT_EQ(UpcaseUnit(t, uint16_t(u)), expected) << std::hex << u;
    differ += UpcaseUtf16(uint16_t(u)) != expected;
  }
  for (const uint16_t* p : t->Pages) pages += p != nullptr;
  // A few pages in use; the built-in tables miss hundreds of the volume's
  // upper cases (ÿ, all of Latin Extended-A, Greek, ...).
  EXPECT_LT(pages, 64);
  EXPECT_GT(differ, 500);
  EXPECT_EQ(UpcaseUnit(t, 0x00FF), 0x0178);  // ÿ
  EXPECT_EQ(UpcaseUnit(t, 0x0142), 0x0141);  // ł
  EXPECT_EQ(UpcaseUnit(t, 0x0101), 0x0100);  // ā
  EXPECT_TRUE(UpcaseTableSound(*t));
  // Pages go back to identity when set so.
  std::array<std::byte, UpcasePageBytes> identity{};
  for (int i = 0; i < 256; ++i) identity[std::size_t(2 * i)] = std::byte(i);
  EXPECT_TRUE(SetUpcasePage(*t, 0, identity));
  EXPECT_EQ(t->Pages[0], nullptr);
  EXPECT_EQ(UpcaseUnit(t, 'a'), 'a');
  EXPECT_FALSE(UpcaseTableSound(*t));
  FreeUpcaseTable(t);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(host::HeapFreeTotal(), heapFree);
}

TEST(UpcaseTable, SortsNonAsciiNamesAsTheVolumesIndexDoesWhereTheBuiltInTablesDoNot) {
  const VolumeUpcase& v = NamesUpcase();
  ASSERT_EQ(v.bytes.size(), UpcaseDataSize);
  UpcaseTable* t = TableOf(v.bytes);
  ASSERT_NE(t, nullptr);
  // The order of the Unicode folder's index on the volume.
  const std::vector<std::u16string> indexed = {u"\u0100b",  u"\u0142aska", u"\u0141ukasz",      u"\u00FFa",
                                               u"\u0451\u0436", u"\u0401\u043B\u043A\u0430",
                                               u"\u0416\u0443\u043A.doc",
                                               u"\u041F\u0440\u0438\u0432\u0435\u0442.txt",
                                               u"\u0449\u0443\u043A\u0430"};
  for (std::size_t i = 0; i + 1 < indexed.size(); ++i)
    EXPECT_LT(CollateFileNames(Utf16(indexed[i]), Utf16(indexed[i + 1]), t), 0) << i;
  // The built-in tables put ÿa first and Āb after łaska.
  EXPECT_GT(CollateFileNames(Utf16(indexed[0]), Utf16(indexed[3]), nullptr), 0);
  EXPECT_LT(CompareNamesNoCase(Utf16(u"\u0142aska"), Utf16(u"\u0141ukasz"), t), 0);
  EXPECT_GT(CompareNamesNoCase(Utf16(u"\u0142aska"), Utf16(u"\u0141ukasz"), nullptr), 0);
  FreeUpcaseTable(t);
}

}  // namespace
