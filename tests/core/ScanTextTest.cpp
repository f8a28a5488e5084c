/*
 * Scans texts by a format and checks both the result and what lands in the argument block. Numbers
 * and %c characters are written into the block itself, while %S writes through a reference stored
 * there. The blocks are filled with known values beforehand, so a field that was not scanned can
 * be told from one that was. Later tests send FormatText's output back through ScanText with the
 * same format and try random mixes of input and format.
 */
#include "core/ScanText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/FormatText.h"

namespace {

TEST(ScanText, NumbersAndResults) {
  struct Case {
    const char* input;
    const char* format;
    // 0 means the whole format was met, even with input left over. Otherwise it is the number of
    // fields stored before the stop, or -1 if there were none: "12-34" with "%hu:%hu" stores 12,
    // fails at the colon and gives 1.
    int expected;               // the result
    // A value of all 0xAA bytes marks a slot that must still hold its first filling.
    std::vector<uint64_t> values;  // the 16-bit slots expected (or 32/64 as named by size)
    std::size_t size;           // bytes per value
  } cases[] = {
      {"12", "%lu", 0, {12}, 4},
      {"12 34", "%hu %hu", 0, {12, 34}, 2},
      {"12", "%hu %hu", 1, {12, 0xAAAA}, 2},
      {"70000", "%hu", -1, {0xAAAA}, 2},
      {"abc", "%hu", -1, {0xAAAA}, 2},
      {"", "%hu", -1, {0xAAAA}, 2},
      {"65535", "%hu", 0, {65535}, 2},
      {"65536", "%hu", -1, {0xAAAA}, 2},
      {"4294967295", "%lu", 0, {4294967295}, 4},
      {"4294967296", "%lu", -1, {0xAAAAAAAA}, 4},
      {"9223372002495037439", "%Iu", 0, {9223372002495037439ull}, 8},
      {"9223372002495037440", "%Iu", -1, {0xAAAAAAAAAAAAAAAAull}, 8},
      {"12abc  34", "%hu %hu", 0, {12, 34}, 2},
      {"1234", "%2hu", 0, {12}, 2},
      {"1234", "%2hu%hu", 0, {12, 34}, 2},
      {"1'234'567", "%'lu", 0, {1234567}, 4},
      {"1,234", "%,lu", 0, {1234}, 4},
      {"1,234", "%lu", 0, {1}, 4},
      {"12-3x4", "%?lu", 0, {1234}, 4},
      {"12 345", "% lu", 0, {12345}, 4},
      {"12:34", "%hu:%hu", 0, {12, 34}, 2},
      {"12-34", "%hu:%hu", 1, {12, 0xAAAA}, 2},
      {"1:2:x", "%hu:%hu:%hu", 2, {1, 2, 0xAAAA}, 2},
      {"5", " %hu", 0, {5}, 2},
      {"abc:5", "*:%hu", 0, {5}, 2},
      {"x7", "?%hu", 0, {7}, 2},
      {"1 2", "%hu %o", 1, {1, 0xAAAA}, 2},
      {"1 2", "%hu %hb", 1, {1, 0xAAAA}, 2},
      {"12 rest", "%hu", 0, {12}, 2},
      // hexadecimal
      {"FFFF", "%hx", 0, {0xFFFF}, 2},
      {"0000ffff", "%hx", 0, {0xFFFF}, 2},
      {"10000", "%hx", -1, {0xAAAA}, 2},
      {"deadBEEF", "%lx", 0, {0xDEADBEEF}, 4},
      {"100000000", "%lx", -1, {0xAAAAAAAA}, 4},
      {"FFFFFFFFFFFFFFFF", "%Ix", 0, {~0ull}, 8},
      {"1Fh", "%hxh", 0, {0x1F}, 2},
      {"0x1A2B", "0x%lx", 0, {0x1A2B}, 4},
      {"g1", "%hx", -1, {0xAAAA}, 2},
      {"00AB:00CD", "%04hx:%04hx", 0, {0xAB, 0xCD}, 2},
  };
  for (const Case& c : cases) {
    FormatArgs args;
    // Eight bytes for each value are enough for any size tested; the fields themselves lie packed,
    // at i times their own size.
    for (std::size_t i = 0; i < c.values.size(); ++i) args.Push64(0xAAAAAAAAAAAAAAAAull);
    EXPECT_EQ(ScanText(c.input, c.format, args), c.expected) << c.format << " <- " << c.input;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      uint64_t got = c.size == 2 ? args.Get16(i * 2) : c.size == 4 ? args.Get32(i * 4) : args.Get64(i * 8);
      EXPECT_EQ(got, c.values[i]) << c.format << " <- " << c.input << " value " << i;
    }
  }
}

TEST(ScanText, TextsAndBytes) {
  // A width keeps the end of the text and a negative one its beginning: "abcdefgh" gives "defgh"
  // for 5 and "abcde" for -5.
  struct Case {
    const char* input;
    const char* format;
    int expected;
    const char* text;
  } cases[] = {
      {"hello world", "%S", 0, "hello world"},
      {"hello world", "% S", 0, "hello"},
      {"abcdefgh", "%5S", 0, "defgh"},
      {"abcdefgh", "%-5S", 0, "abcde"},
      {"abcdefgh", "%3S:", 1, "abc"},
      // a literal after the text ends it at its last occurrence
      {"\"NAME.001\"", "\"%S\"", 0, "NAME.001"},
      {"\"A\"B\"", "\"%S\"", 0, "A\"B"},
      {"\"NAME", "\"%S\"", 1, "NAME"},
      {"NAME", "\"%S\"", -1, "old"},
      {"a.b.c", "%S.c", 0, "a.b"},
  };
  for (const Case& c : cases) {
    // Still reads "old" when the scan stops before it gets to the text.
    char dest[32] = "old";
    FormatArgs args;
    args.PushRef(dest);
    EXPECT_EQ(ScanText(c.input, c.format, args), c.expected) << c.format << " <- " << c.input;
    EXPECT_STREQ(dest, c.text) << c.format << " <- " << c.input;
  }

  FormatArgs nil;
  // A nil destination stops the scan before anything is stored.
  nil.PushRef(nullptr);
  EXPECT_EQ(ScanText("abc", "%S", nil), -1);

  FormatArgs bytes;
  // %8c fills these 8 bytes in place, padded with blanks on the left, or on the right for -8, and
  // adds no terminator.
  bytes.PushBytes("........", 8);
  EXPECT_EQ(ScanText("abc", "%8c", bytes), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ArgView(bytes).data()), 8), "     abc");
  EXPECT_EQ(ScanText("abc", "%-8c", bytes), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ArgView(bytes).data()), 8), "abc     ");
  // Each %c takes a 16-bit slot, so the second character is at byte 2.
  EXPECT_EQ(ScanText("xy", "%c%c", bytes), 0);
  EXPECT_EQ(bytes.Get16(0) & 0xFF, 'x');
  EXPECT_EQ(bytes.Get16(2) & 0xFF, 'y');
}

TEST(ScanText, ArgumentSkipAndShortBlocks) {
  FormatArgs args;
  args.Push64(0);
  // The number before # is a byte offset from the start of the block, not a distance from the last
  // field: 7 goes to byte 6, and then 9 back to byte 2.
  EXPECT_EQ(ScanText("7 9", "%6#%hu %2#%hu", args), 0);
  EXPECT_EQ(args.Get16(6), 7);
  EXPECT_EQ(args.Get16(2), 9);
  // A field past the end of the block stops the scan.
  EXPECT_EQ(ScanText("1 2", "%hu %6#%lu", args), 1);
  FormatArgs empty;
  EXPECT_EQ(ScanText("12", "%hu", empty), -1);
  EXPECT_EQ(ScanText("abc", "%8c", empty), -1);
}

// Every number FormatText prints in the formats the program uses comes back
// unchanged through ScanText, at the edges of each size.
TEST(ScanText, RoundTripsFormattedNumbers) {
  struct Case {
    const char* format;
    std::size_t size;
    std::vector<uint64_t> values;
  } cases[] = {
      {"%hu", 2, {0, 1, 9, 10, 65534, 65535}},
      {"%02hu", 2, {0, 7, 10, 99}},
      {"%lu", 4, {0, 65535, 65536, 4294967294, 4294967295}},
      {"%'lu", 4, {999, 1000, 4294967295}},
      {"%Iu", 8, {0, 4294967295, 4294967296, 999999999999999999ull, 9223372002495037439ull}},
      {"%hx", 2, {0, 0xF, 0x10, 0xFFFF}},
      {"%hxh", 2, {0, 0xFF, 0xFFFF}},
      {"%04hx", 2, {0, 0xAB, 0xFFFF}},
      {"%02hx", 2, {0, 0xFF}},
      {"%lx", 4, {0, 0xFFFF, 0x10000, 0xFFFFFFFF}},
      {"%08lx", 4, {0, 0x12, 0xFFFFFFFF}},
      {"0x%lx", 4, {0, 0x80000000, 0xFFFFFFFF}},
      {"0x%Ix", 8, {0, 0xFFFFFFFF, 0x100000000, ~0ull}},
      {"[%lu:%lu]", 4, {0, 4294967295}},
  };
  for (const Case& c : cases) {
    for (uint64_t v : c.values) {
      FormatArgs out;
      // Pushed twice because one of the formats prints two numbers; the others leave the second
      // unused.
      if (c.size == 2) out.Push16(uint16_t(v)).Push16(uint16_t(v));
      if (c.size == 4) out.Push32(uint32_t(v)).Push32(uint32_t(v));
      if (c.size == 8) out.Push64(v).Push64(v);
      char text[64];
      // The limit of 63 leaves room for the terminator.
      FormatText(text, c.format, out, 63);
      FormatArgs in;
      // Filled with the complement of v, so a slot that was never written can't pass for the right
      // value.
      in.Push64(~v).Push64(~v);
      EXPECT_EQ(ScanText(text, c.format, in), 0) << c.format << " " << text;
      uint64_t got = c.size == 2 ? in.Get16(0) : c.size == 4 ? in.Get32(0) : in.Get64(0);
      EXPECT_EQ(got, v) << c.format << " " << text;
    }
  }
}

TEST(ScanText, RandomInputsStayInsideTheBlock) {
  std::mt19937 rng(99);
  const char* formats[] = {"%hu %hu", "%'lu", "%?Iu", "%lx:%hx", "\"%S\"", "% S %hu", "%-5S",
                           "%8c", "*.%hu", "?%c%c", "%3S %lu"};
  const char alphabet[] = "0123456789abcdefABCDEF ',:.\"?*-xyz\t";
  for (int round = 0; round < 3000; ++round) {
    char input[20];
    // At most 18 characters, so even the whole input fits the 24 bytes of dest with its
    // terminator.
    const int n = int(rng() % 19);
    // The size less one leaves out the alphabet's closing zero, which would cut the input short.
    for (int i = 0; i < n; ++i) input[i] = alphabet[rng() % (sizeof alphabet - 1)];
    input[n] = 0;
    char dest[24] = {};
    FormatArgs args;
    // The reference comes first because the %S formats take it from the start of the block.
    // Formats that start with a number write over it instead.
    args.PushRef(dest).Push64(0);
    // The result doesn't matter here; what is checked is that the text in dest still ends inside
    // its buffer.
    ScanText(input, formats[rng() % std::size(formats)], args);
    ASSERT_LT(std::strlen(dest), sizeof dest);
  }
}

}  // namespace
