/*
 * Checks the formatter by comparing its text, its returned end pointer and the closing NUL with
 * known answers. Arguments go into a raw block in the order the format takes them, so each push
 * must have the size its conversion reads; a wrong size would shift the values after it. One table
 * fixes the formatter's own rules, the C library serves as reference where the two agree, and
 * random formats probe the limit of the buffer. The number, percentage and size helpers have their
 * own edge values.
 */
#include "core/FormatText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// The fill of Z makes a missing terminator visible, since *end would then not read as 0. maxLen
// leaves out the NUL, so a caller can pass at most 511 here. Building the result up to end, not up
// to the first NUL, also exposes a NUL written too early.
std::string Fmt(const char* format, ArgView args, uint16_t maxLen = 200) {
  char buf[512];
  std::memset(buf, 'Z', sizeof buf);
  char* end = FormatText(buf, format, args, maxLen);
  EXPECT_EQ(*end, 0);
  EXPECT_LE(end - buf, maxLen);
  return std::string(buf, std::size_t(end - buf));
}

// Sixty different characters, so a result shows which end was cut: a precision of 48 keeps the 45
// characters from index 15 on, behind three dots.
const std::string kSixty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";

// maxLen stands last and has a default, so a row names it only to test a small room.
struct Case {
  const char* format;
  FormatArgs args;
  std::string expected;
  uint16_t maxLen = 200;
};

TEST(FormatText, Conversions) {
  const char* abc = "abc";
  // A counted text for %s: the first byte is the length and no NUL follows, so reading must stop
  // by the count. With "ab" in front it is left out whole at a room of 5 and written at 6.
  uint8_t lenText[] = {3, 'x', 'y', 'z'};
  // Two of the small rooms traced: %34S of "abc" pads with 31 blanks, so a room of 33 has places
  // left for "ab" only. %.48S of the sixty characters keeps those from index 12 on and puts dots
  // over the first three; a room of 2 is too small for dots, so "cd" from indexes 12 and 13
  // appears instead.
  const Case cases[] = {
      // sizes and signs
      {"%lu", FormatArgs().Push32(0xFFFFFFFF), "4294967295"},
      {"%ld", FormatArgs().Push32(0xFFFFFFFF), "-1"},
      {"%5d", FormatArgs().Push16(0xFFFF), "65535"},
      {"%d", FormatArgs().Push16(0x8000), "32768"},
      {"%hd", FormatArgs().Push16(0xFFFF), "65535"},
      {"%Id", FormatArgs().Push64(uint64_t(-5)), "-5"},
      {"%Id", FormatArgs().Push64(0x8000000000000000), "-9223372036854775808"},
      {"%Iu", FormatArgs().Push64(~0ull), "18446744073709551615"},
      {"%Iu", FormatArgs().Push64(10000000000000000000ull), "10000000000000000000"},
      {"%Iu", FormatArgs().PushQuad(Quad::of(1234567890123ull)), "1234567890123"},
      {"%i", FormatArgs().Push16(0), "0"},
      // hexadecimal, binary
      {"%016Ix", FormatArgs().Push64(0x12), "0000000000000012"},
      {"%Ix", FormatArgs().Push64(0x100000000), "100000000"},
      {"%x", FormatArgs().Push16(0), "0"},
      {"%lx", FormatArgs().Push32(0xDEADBEEF), "DEADBEEF"},
      {"%Ix", FormatArgs().Push64(0x123456789ABCDEF0), "123456789ABCDEF0"},
      {"%hxh", FormatArgs().Push16(0x1F), "1Fh"},
      {"%016hbb", FormatArgs().Push16(0x12), "0000000000010010b"},
      {"%032lbb", FormatArgs().Push32(5), "00000000000000000000000000000101b"},
      {"%b", FormatArgs().Push16(0), "0"},
      {"%Ib", FormatArgs().Push64(0x100000001), "100000000000000000000000000000001"},
      {"%o", FormatArgs().Push16(8), "10"},
      // width, justification, cutting from the left
      {"%02hu", FormatArgs().Push16(123), "23"},
      {"%02hu", FormatArgs().Push16(2006), "06"},
      {"%02hu", FormatArgs().Push16(7), "07"},
      {"%4hu|", FormatArgs().Push16(7), "   7|"},
      {"%-5d|", FormatArgs().Push16(42), "42   |"},
      {"%-05d|", FormatArgs().Push16(42), "42   |"},
      {"%05ld", FormatArgs().Push32(uint32_t(-42)), "-0042"},
      {"%6ld", FormatArgs().Push32(uint32_t(-42)), "   -42"},
      // grouping
      {"%'lu", FormatArgs().Push32(1234567), "1'234'567"},
      {"%,ld", FormatArgs().Push32(uint32_t(-1234567)), "-1,234,567"},
      {"%,ld", FormatArgs().Push32(uint32_t(-123456)), "-123,456"},
      {"% lu", FormatArgs().Push32(123456), "123 456"},
      {"%'lu", FormatArgs().Push32(123), "123"},
      {"%'Iu", FormatArgs().Push64(~0ull), "18'446'744'073'709'551'615"},
      {"%'12lu|", FormatArgs().Push32(1234567), "   1'234'567|"},
      {"%'Ib", FormatArgs().Push64(~0ull),
       "1'111'111'111'111'111'111'111'111'111'111'111'111'111'111'111'111'111'111'111'111'111"},
      // texts
      {"%-7S|", FormatArgs().PushText(abc), "abc    |"},
      {"%36S", FormatArgs().PushText(abc), std::string(33, ' ') + "abc"},
      {"%2S", FormatArgs().PushText(abc), "abc"},
      {"%.48S", FormatArgs().PushText(kSixty.c_str()), "..." + kSixty.substr(15)},
      {"%-.24S", FormatArgs().PushText(kSixty.c_str()), kSixty.substr(0, 21) + "..."},
      {"%.5S", FormatArgs().PushText(abc), "abc"},
      {"%S|", FormatArgs().PushText(nullptr), "|"},
      {"%4S|", FormatArgs().PushText(nullptr), "    |"},
      {"%s", FormatArgs().PushRef(lenText), "xyz"},
      // stars: the width, then the precision, after the value
      {"%*hu|%hu", FormatArgs().Push16(42).PushStar(5).Push16(7), "   42|7"},
      {"%.*S", FormatArgs().PushText(kSixty.c_str()).PushStar(6), "...VWX"},
      {"%-*.*S|%hu", FormatArgs().PushText(kSixty.c_str()).PushStar(8).PushStar(5).Push16(9),
       "01..." "|9"},
      {"%*S|", FormatArgs().PushText(abc).PushStar(5), "  abc|"},
      // raw bytes
      {"%c%c", FormatArgs().Push16('A').Push16('B'), "AB"},
      {"%-8c|", FormatArgs().PushBytes("NAME    ", 8), "NAME    |"},
      // no conversion letters, plain text
      {"%q%-5z", FormatArgs(), "qz"},
      {"%lX", FormatArgs().Push32(5), "5X"},
      {"%hS", FormatArgs().Push16(65535), "65535S"},
      {"%IQ", FormatArgs().Push64(uint64_t(-2)), "-2Q"},
      {"100%%", FormatArgs(), "100%"},
      {"abc%", FormatArgs(), "abc"},
      {"abc%-0", FormatArgs(), "abc"},
      {"%ld%%", FormatArgs().Push32(50), "50%"},
      // values past the block read as zero
      {"%lu %S|", FormatArgs(), "0 |"},
      // the room: numbers that do not fit are left out, texts are cut
      {"%lu ok", FormatArgs().Push32(12345), " ok", 3},
      {"ab%lu", FormatArgs().Push32(12345), "ab", 6},
      {"abcdef", FormatArgs(), "abc", 3},
      {"%-7S|", FormatArgs().PushText(abc), "abc  ", 5},
      {"%36S", FormatArgs().PushText(abc), std::string(10, ' '), 10},
      {"%34S", FormatArgs().PushText(abc), std::string(31, ' ') + "ab", 33},
      {"%.48S", FormatArgs().PushText(kSixty.c_str()), "..." + kSixty.substr(15, 7), 10},
      {"%-.24S", FormatArgs().PushText(kSixty.c_str()), "01...", 5},
      {"%.48S", FormatArgs().PushText(kSixty.c_str()), "cd", 2},
      {"ab%8c", FormatArgs().PushBytes("12345678", 8), "ab", 6},
      {"ab%s", FormatArgs().PushRef(lenText), "ab", 5},
      {"ab%s", FormatArgs().PushRef(lenText), "abxyz", 6},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.args, c.maxLen), c.expected) << c.format;
}

// Where the two agree (unsigned and 32-bit signed numbers, widths, zero
// padding, left justification), the C library is an independent reference.
TEST(FormatText, AgreesWithSnprintf) {
  // The fixed seed repeats the same values on each run of a build, so a failure can be reproduced.
  std::mt19937 rng(7);
  // size is the number of bytes to push and must match the size letter in ours. The two formats
  // differ because h and l mean 16 and 32 bits here, and x prints capital digits.
  struct Pair {
    const char* ours;
    const char* c;
    int size;
  } pairs[] = {
      {"%lu", "%u", 4},       {"%ld", "%d", 4},         {"%lx", "%X", 4},     {"%08lx", "%08X", 4},
      {"%-11ld|", "%-11d|", 4}, {"%12ld", "%12d", 4},   {"%hu", "%u", 2},     {"%6hu", "%6u", 2},
      {"%04hx", "%04X", 2},   {"%Iu", "%llu", 8},       {"%Id", "%lld", 8},   {"%Ix", "%llX", 8},
      {"%021Iu", "%021llu", 8}, {"%-20Ix|", "%-20llX|", 8},
  };
  for (int round = 0; round < 200; ++round) {
    // The shift by 0 to 63 bits spreads the values over all lengths; without it nearly all would
    // have 17 or more digits and the padding would hardly be tried.
    const uint64_t value = (uint64_t(rng()) << 32 | rng()) >> (rng() % 64);
    for (const Pair& p : pairs) {
      FormatArgs args;
      char expected[64];
      if (p.size == 2) {
        args.Push16(uint16_t(value));
        std::snprintf(expected, sizeof expected, p.c, unsigned(uint16_t(value)));
      } else if (p.size == 4) {
        args.Push32(uint32_t(value));
        std::snprintf(expected, sizeof expected, p.c, uint32_t(value));
      } else {
        args.Push64(value);
        // The cast gives %llu exactly the type it expects, as uint64_t may be plain unsigned long.
        std::snprintf(expected, sizeof expected, p.c, (unsigned long long)value);
      }
      EXPECT_EQ(Fmt(p.ours, args), expected) << p.ours << " " << value;
    }
  }
}

// The fields are all 16 bits wide, so the record has no gaps and can be read as an argument block
// as it stands.
TEST(FormatText, ArgumentSkipInAnExistingRecord) {
  struct Stamp {
    uint16_t day, month, year, hour, minute, second;
  } stamp{25, 12, 2026, 9, 5, 7};
  EXPECT_EQ(Fmt(" %02hu.%02hu.%04hu %6#%02hu:%02hu:%02hu", RecordArgs(stamp)),
            " 25.12.2026 09:05:07");
  // The number before # is a byte offset from the start of the record, not a distance from the
  // current place: 6 reaches hour, the fourth field, and 0 goes back to day.
  EXPECT_EQ(Fmt("%6#%hu %0#%hu", RecordArgs(stamp)), "9 25");
}

// The span overload takes its limit from the array and keeps one place for the NUL. "x123y" fills
// the remaining five exactly.
TEST(FormatText, BufferOverloadAndReturnValue) {
  char buf[6];
  char* end = FormatText(std::span<char>(buf), "%lu", FormatArgs().Push32(123456));
  EXPECT_EQ(end, buf);  // six digits do not fit in five characters
  end = FormatText(std::span<char>(buf), "x%luy", FormatArgs().Push32(123));
  EXPECT_EQ(std::string(buf), "x123y");
  EXPECT_EQ(end, buf + 5);
}

// Random conversions (flags, widths, stars, sizes) with matching arguments
// and small rooms: the output always stays inside maxLen and ends in a NUL.
TEST(FormatText, RandomFormatsStayInsideTheBuffer) {
  std::mt19937 rng(1234);
  const char* text = "some text of a few words";
  // strlen leaves out the set's own NUL, which would otherwise end the format early.
  auto pick = [&rng](const char* set) { return set[rng() % std::strlen(set)]; };
  for (int round = 0; round < 3000; ++round) {
    std::string format;
    FormatArgs args;
    for (int conv = 0; conv < 4; ++conv) {
      if (rng() % 3 == 0) format += pick("ab q:");
      format += '%';
      const char letter = pick("diuxboSc");
      if (letter == 'c') {  // a width would make it a field of raw bytes
        format += 'c';
        args.Push16(uint16_t('A' + rng() % 26));
        continue;
      }
      if (rng() % 3 == 0) format += pick(" ',");
      if (rng() % 3 == 0) format += pick("-0");
      bool widthStar = false, precStar = false;
      // A star is only noted here; its value has to follow the converted value in the block, so it
      // is pushed further down.
      if (rng() % 4 == 0) {
        format += '*';
        widthStar = true;
      } else if (rng() % 2 == 0) {
        format += std::to_string(rng() % 50);
      }
      if (rng() % 4 == 0) {
        format += '.';
        if (rng() % 2 == 0) {
          format += '*';
          precStar = true;
        } else {
          format += std::to_string(rng() % 50);
        }
      }
      if (letter == 'S') {
        format += 'S';
        args.PushText(rng() % 5 == 0 ? nullptr : text);
      } else {
        // '-' stands for no size letter and is not written; such a conversion reads 16 bits, as
        // with h.
        const char size = pick("-hlI");
        if (size != '-') format += size;
        format += letter;
        const uint64_t value = (uint64_t(rng()) << 32) | rng();
        if (size == 'l') args.Push32(uint32_t(value));
        else if (size == 'I') args.Push64(value);
        else args.Push16(uint16_t(value));
      }
      // The width goes in before the precision, the order in which the formatter reads them.
      if (widthStar) args.PushStar(uint16_t(rng() % 60));
      if (precStar) args.PushStar(uint16_t(rng() % 60));
    }
    ASSERT_FALSE(args.Overflowed());
    const uint16_t maxLen = uint16_t(rng() % 60);
    // The buffer is exactly maxLen plus the NUL, so a memory checker can catch a write one byte
    // too far. A maxLen of 0 leaves room for the NUL alone.
    std::vector<char> buf(std::size_t(maxLen) + 1, 'Z');
    char* end = FormatText(buf.data(), format.c_str(), args, maxLen);
    // Both range checks come before *end is read, since a pointer outside the buffer must not be
    // followed.
    ASSERT_GE(end, buf.data());
    ASSERT_LE(end, buf.data() + maxLen) << format;
    ASSERT_EQ(*end, 0);
  }
}

TEST(FormatText, NumberHelpers) {
  EXPECT_STREQ(UInt64ToDec(0).c_str(), "0");
  EXPECT_STREQ(UInt64ToDec(1000).c_str(), "1000");
  EXPECT_STREQ(UInt64ToDec(~0ull).c_str(), "18446744073709551615");
  EXPECT_EQ(UInt64ToDec(Quad::of(99)).view(), "99");
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would give a
  // wider type.
  EXPECT_STREQ(LongToDec(-2147483647 - 1).c_str(), "-2147483648");
  EXPECT_STREQ(LongToDec(0).c_str(), "0");
  EXPECT_STREQ(LongToDec(2147483647).c_str(), "2147483647");
  EXPECT_STREQ(HexWord(0xAB).c_str(), "00AB");
  EXPECT_STREQ(HexWord(0xFFFF).c_str(), "FFFF");
  // The count keeps the lowest digits and drops the upper ones without notice.
  EXPECT_STREQ(HexDigits(0x12345678, 3).c_str(), "678");
  EXPECT_STREQ(HexDigits(0x12345678, 8).c_str(), "12345678");
  char out[100];
  char* end = FormatNumber('u', out, 10, 6, 42, false, true, false, 0);
  EXPECT_STREQ(out, "000042");
  EXPECT_EQ(end, out + 6);
  // Four digits do not fit a room of 3, so nothing is written but the NUL, which also wipes the
  // 000042 left from before.
  end = FormatNumber('x', out, 3, 0, 0xABCD, false, false, false, 0);
  EXPECT_EQ(end, out);
  EXPECT_STREQ(out, "");
}

// A total of 0 counts as 100 percent, and fractions are dropped: 1 of 3 gives 33. The values
// around 21474836 matter because it is the largest number that times 100 still fits a signed
// 32-bit integer.
TEST(FormatText, Percent) {
  struct {
    int32_t part, total, expected;
  } cases[] = {
      {50, 0, 100},          {1, 3, 33},           {100000000, 400000000, 25}, {7, 7, 100},
      {0, 5, 0},             {21474836, 21474836, 100}, {2147483, 21474836, 9},
      {21474836, 21474837, 99}, {2147483647, 2147483646, 99},
  };
  for (const auto& c : cases) EXPECT_EQ(Percent(c.part, c.total), c.expected) << c.part << "/" << c.total;
}

// The result is nine characters wide whatever the size, with fewer decimals as the number grows.
// The product may pass 32 bits, as 0xFFFFFFFF units of 512 show. kiB is the smallest unit, and
// 1023 bytes round up to 1.00 kiB.
TEST(FormatText, FormatSize) {
  struct {
    uint32_t count;
    uint16_t unit;
    const char* expected;
  } cases[] = {
      {2048, 512, " 1.00 MiB"},       {1, 512, " 0.50 kiB"},         {12636, 1, "12.34 kiB"},
      {129394278, 1, "123.4 MiB"},    {2000, 512, " 1000 kiB"},      {0, 512, " 0.00 kiB"},
      {0xFFFFFFFF, 512, " 2048 GiB"}, {0xFFFFFFFF, 0xFFFF, "256.0 TiB"},
      {1023, 1, " 1.00 kiB"},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::memset(buf, 'Z', sizeof buf);
    char* end = FormatSize(buf, c.count, c.unit);
    EXPECT_EQ(end, buf + 9);
    EXPECT_STREQ(buf, c.expected) << c.count << " x " << c.unit;
  }
}

}  // namespace
