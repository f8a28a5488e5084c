// The three text encodings against Python's codecs (cp866, cp1251,
// utf-16-le), which are independent of ours, and the look-alikes that the
// codecs have no answer for.
#include "viewer/TextEncoding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/CodePage866.h"
#include "tests/support/CommandOutput.h"

namespace {

// What the codecs say about one byte value b.
struct CodecRow {
  std::array<uint8_t, 2> utf16;     // code page 866 character b in UTF-16LE
  std::optional<uint8_t> oemTo1251;  // code page 866 character b in 1251
  std::optional<uint8_t> cp1251ToOem;  // code page 1251 character b in 866
};

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string RunPython(const std::string& script) {
  int status = -1;
  const std::string out = test_support::CommandOutput("python3 - <<'PY'\n" + script + "\nPY\n", &status);
  return status == 0 ? out : "";
}

const std::vector<CodecRow>& Codecs() {
  static const std::vector<CodecRow> rows = [] {
    const std::string out = RunPython(R"(
def enc(s, cp):
    try:
        return s.encode(cp).hex()
    except UnicodeError:
        return '-'
for b in range(256):
    x = bytes([b])
    oem = x.decode('cp866')
    try:
        other = enc(x.decode('cp1251'), 'cp866')
    except UnicodeError:
        other = '-'
    print(oem.encode('utf-16-le').hex(), enc(oem, 'cp1251'), other)
)");
    std::vector<CodecRow> r;
    std::istringstream in(out);
    std::string u, a, b;
    while (in >> u >> a >> b) {
      CodecRow row{};
      const std::vector<uint8_t> units = Hex(u);
      if (units.size() == 2) row.utf16 = {units[0], units[1]};
      if (a != "-") row.oemTo1251 = Hex(a).at(0);
      if (b != "-") row.cp1251ToOem = Hex(b).at(0);
      r.push_back(row);
    }
    return r;
  }();
  return rows;
}

class EncodingCodecs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Codecs().size(), 256u) << "python3 and its codecs are needed"; }
};

// Code page 1251 bytes that code page 866 lacks, and the characters the
// viewer shows for them; every other such byte shows as "_".
constexpr std::array<std::pair<uint8_t, uint8_t>, 32> k1251LookAlikes = {{
    {0x82, 0x2C}, {0x84, 0x22}, {0x86, 0xC5}, {0x87, 0xD8}, {0x8B, 0x3C}, {0x91, 0x60}, {0x92, 0x27},
    {0x93, 0x22}, {0x94, 0x22}, {0x95, 0xF9}, {0x96, 0x2D}, {0x97, 0xC4}, {0x9B, 0x3E}, {0xA3, 0x4A},
    {0xA5, 0x83}, {0xA6, 0xB3}, {0xA7, 0x15}, {0xA9, 0x63}, {0xAB, 0x3C}, {0xAC, 0xBF}, {0xAD, 0x2D},
    {0xAE, 0x52}, {0xB1, 0x2B}, {0xB2, 0x49}, {0xB3, 0x69}, {0xB4, 0xA3}, {0xB5, 0x75}, {0xB6, 0x14},
    {0xBB, 0x3E}, {0xBC, 0x6A}, {0xBD, 0x53}, {0xBE, 0x73},
}};
constexpr std::array<uint8_t, 19> k1251Underscores = {0x80, 0x81, 0x83, 0x85, 0x88, 0x89, 0x8A,
                                                      0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x99,
                                                      0x9A, 0x9C, 0x9D, 0x9E, 0x9F};
// Code page 866 characters that 1251 lacks and what typing them stores.
constexpr std::array<std::pair<uint8_t, uint8_t>, 6> kOemLookAlikes = {{
    {0xB3, 0xA6}, {0xBF, 0xAC}, {0xC4, 0x97}, {0xC5, 0x86}, {0xD8, 0x87}, {0xF9, 0x95},
}};

uint8_t Decode1251(uint8_t b) {
  uint8_t c;
  DecodeText(&b, &c, 1, &Cp1251Encoding);
  return c;
}
uint8_t Encode1251(uint8_t c) {
  uint8_t b;
  EncodeText(&b, &c, 1, &Cp1251Encoding);
  return b;
}

TEST_F(EncodingCodecs, Cp1251BytesThatBothCodePagesHaveAgreeWithTheCodecs) {
  int mapped = 0;
  for (int b = 0; b < 256; ++b) {
    const CodecRow& row = Codecs()[std::size_t(b)];
    if (row.cp1251ToOem) {
      EXPECT_EQ(Decode1251(uint8_t(b)), *row.cp1251ToOem) << std::hex << "1251 byte " << b;
      ++mapped;
    }
    if (row.oemTo1251) {
      EXPECT_EQ(Encode1251(uint8_t(b)), *row.oemTo1251) << std::hex << "866 character " << b;
      ++mapped;
    }
  }
  EXPECT_GT(mapped, 2 * 128 + 2 * 60);  // ASCII both ways and the letters at least
}

TEST_F(EncodingCodecs, Cp1251BytesThatCodePage866LacksShowTheirLookAlikeOrUnderscore) {
  std::array<int, 256> expected{};
  expected.fill(-1);
  for (auto [b, c] : k1251LookAlikes) expected[b] = c;
  for (uint8_t b : k1251Underscores) expected[b] = 0x5F;
  for (int b = 0; b < 256; ++b) {
    // The listed bytes are exactly those the codecs cannot map.
    EXPECT_EQ(expected[std::size_t(b)] != -1, !Codecs()[std::size_t(b)].cp1251ToOem.has_value())
        << std::hex << b;
    if (expected[std::size_t(b)] != -1) {
      EXPECT_EQ(Decode1251(uint8_t(b)), expected[std::size_t(b)]) << std::hex << b;
    }
  }
}

TEST_F(EncodingCodecs, CodePage866CharactersThat1251LacksStoreTheirLookAlikeOrUnderscore) {
  std::array<int, 256> expected{};
  expected.fill(-1);
  for (auto [c, b] : kOemLookAlikes) expected[c] = b;
  for (int c = 0x80; c < 0x100; ++c) {
    if (Codecs()[std::size_t(c)].oemTo1251) continue;
    const int want = expected[std::size_t(c)] != -1 ? expected[std::size_t(c)] : 0x5F;
    EXPECT_EQ(Encode1251(uint8_t(c)), want) << std::hex << c;
  }
  // The box and block characters that have no look-alike, the square root
  // and the black square are among the underscores.
  for (uint8_t c : {0xB0, 0xC9, 0xDB, 0xDF, 0xFB, 0xFE}) EXPECT_EQ(Encode1251(c), 0x5F) << std::hex << int(c);
}

TEST_F(EncodingCodecs, TheUnicodeTableIsThePublishedCodePage866Mapping) {
  for (int i = 0; i < 128; ++i) {
    const auto& u = Codecs()[std::size_t(0x80 + i)].utf16;
    EXPECT_EQ(UnicodeEncoding.Units[std::size_t(i)], char16_t(u[0] | u[1] << 8)) << std::hex << 0x80 + i;
  }
  EXPECT_EQ(UnicodeEncoding.Units[0x80 - 0x80], u'\u0410');
  EXPECT_EQ(UnicodeEncoding.Units[0xFB - 0x80], u'\u221A');
  EXPECT_EQ(UnicodeEncoding.Units[0xFF - 0x80], u'\u00A0');
}

TEST_F(EncodingCodecs, TypedCharactersInUnicodeAreTheirLittleEndianUnits) {
  std::array<uint8_t, 256> typed;
  for (int c = 0; c < 256; ++c) typed[std::size_t(c)] = uint8_t(c);
  std::array<uint8_t, 512> stored{};
  EncodeText(stored.data(), typed.data(), typed.size(), &UnicodeEncoding);
  for (int c = 0; c < 256; ++c) {
    // Below 80h the codec's code page 866 is ASCII with the control codes:
    // zero-extended, as the program stores them.
    EXPECT_EQ(stored[2 * std::size_t(c)], Codecs()[std::size_t(c)].utf16[0]) << std::hex << c;
    EXPECT_EQ(stored[2 * std::size_t(c) + 1], Codecs()[std::size_t(c)].utf16[1]) << std::hex << c;
  }
}

TEST_F(EncodingCodecs, UnicodeTextFromTheCodecDecodesToItsCodePage866Bytes) {
  // A Russian and Ukrainian text with signs, encoded by the codecs; the
  // record data start at an odd address.
  const std::string out = RunPython(R"(
t = 'Съешь же ещё этих мягких французских булок, да выпей чаю! Їжак, Ґ: √ ∙ №5 ■ ╔═╗'
t = t.replace('Ґ', 'Г')
print(t.encode('utf-16-le').hex(), t.encode('cp866').hex())
)");
  std::istringstream in(out);
  std::string units, oem;
  ASSERT_TRUE(in >> units >> oem);
  std::vector<uint8_t> record = Hex("00" + units);
  const std::vector<uint8_t> want = Hex(oem);
  ASSERT_EQ(record.size(), 1 + 2 * want.size());
  std::vector<uint8_t> shown(want.size());
  DecodeText(record.data() + 1, shown.data(), shown.size(), &UnicodeEncoding);
  EXPECT_EQ(shown, want);
  // In place: the characters land over the units they came from.
  DecodeText(record.data() + 1, record.data() + 1, want.size(), &UnicodeEncoding);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 1, record.begin() + 1 + long(want.size())), want);
}

TEST(TextEncoding, UnicodeUnitsOutsideTheTableAndBelow100h) {
  // Euro sign: no code page 866 character, shown as ".". Units below 100h
  // give their low byte, so a degree sign shows as the 866 character B0h.
  const uint8_t record[] = {0xAC, 0x20, 0x41, 0x00, 0xB0, 0x00, 0x16, 0x04, 0x00, 0x00};
  uint8_t shown[5];
  DecodeText(record, shown, 5, &UnicodeEncoding);
  EXPECT_EQ(std::vector<uint8_t>(shown, shown + 5), (std::vector<uint8_t>{'.', 'A', 0xB0, 0x86, 0x00}));
}

TEST(TextEncoding, WithoutAnEncodingBytesAreCopied) {
  std::array<uint8_t, 256> bytes, out{};
  for (int i = 0; i < 256; ++i) bytes[std::size_t(i)] = uint8_t(255 - i);
  DecodeText(bytes.data(), out.data(), bytes.size(), nullptr);
  EXPECT_EQ(out, bytes);
  out.fill(0);
  EncodeText(out.data(), bytes.data(), bytes.size(), nullptr);
  EXPECT_EQ(out, bytes);
}

TEST(TextEncoding, EveryByteMapsAndAsciiIsUnchanged) {
  for (int b = 0; b < 256; ++b) {
    const uint8_t shown = Decode1251(uint8_t(b));
    const uint8_t stored = Encode1251(uint8_t(b));
    if (b < 0x80) {
      EXPECT_EQ(shown, b);
      EXPECT_EQ(stored, b);
    }
    // No byte shows as the blank 00h or stores as 00h unless it is one.
    EXPECT_EQ(shown == 0, b == 0) << std::hex << b;
    EXPECT_EQ(stored == 0, b == 0) << std::hex << b;
  }
}

TEST_F(EncodingCodecs, CharactersThatStoreAsThemselvesComeBackUnchanged) {
  // Every letter survives 866 -> 1251 -> 866.
  for (int c = 0x80; c < 0x100; ++c) {
    const bool letter = c <= 0xAF || (c >= 0xE0 && c <= 0xF7);
    const uint8_t stored = Encode1251(uint8_t(c));
    if (letter) {
      EXPECT_NE(stored, 0x5F) << std::hex << c;
    }
    // And so does every character that does not become "_", look-alikes
    // included: the two tables answer each other.
    if (stored != 0x5F) {
      EXPECT_EQ(Decode1251(stored), c) << std::hex << c;
    }
  }
  // 1251 -> 866 -> 1251 holds for every 1251 character that 866 has.
  for (int b = 0x80; b < 0x100; ++b) {
    if (!Codecs()[std::size_t(b)].cp1251ToOem) continue;
    EXPECT_EQ(Encode1251(Decode1251(uint8_t(b))), b) << std::hex << b;
  }
}

TEST(TextEncoding, TypingInPlaceInUnicodeWidensFromTheEnd) {
  uint8_t buffer[6] = {0x80, 'z', 0xFB, 0xEE, 0xEE, 0xEE};
  EncodeText(buffer, buffer, 3, &UnicodeEncoding);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{0x10, 0x04, 'z', 0, 0x1A, 0x22}));
}

TEST(TextEncoding, TheTableAndTheCurrentEncoding) {
  EXPECT_EQ(EncodingTable[0], nullptr);
  EXPECT_EQ(EncodingTable[1], &Cp1251Encoding);
  EXPECT_EQ(EncodingTable[2], &UnicodeEncoding);
  EXPECT_STREQ(Cp1251Encoding.Name, "CP-1251 (Windows russian)");
  EXPECT_STREQ(UnicodeEncoding.Name, "Unicode (Russian)");
  EXPECT_FALSE(Cp1251Encoding.Wide);
  EXPECT_TRUE(UnicodeEncoding.Wide);
  EXPECT_EQ(CurrentEncoding, nullptr);  // DOS at start
  EXPECT_EQ(CurrentEncodingWide, 0);
  SetCurrentEncoding(&UnicodeEncoding);
  EXPECT_EQ(CurrentEncodingWide, 1);
  SetCurrentEncoding(&Cp1251Encoding);
  EXPECT_EQ(CurrentEncodingWide, 0);
  SetCurrentEncoding(nullptr);
  EXPECT_EQ(CurrentEncoding, nullptr);
}

}  // namespace
