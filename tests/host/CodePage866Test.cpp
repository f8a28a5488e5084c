/*
 * Checks the code page 866 conversions against glibc's iconv and against fixed values. Bytes that
 * iconv would turn into control codes are checked separately, since the screen shows them as
 * pictures. The way back to bytes and the UTF-8 form are tested on top of that.
 */
#include "host/CodePage866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>

namespace {

// Decodes one byte through glibc's own code page 866 converter.
char32_t IconvCp866(uint8_t byte) {
  iconv_t cd = iconv_open("UTF-32LE", "CP866");
  EXPECT_NE(cd, iconv_t(-1));
  char in[1] = {char(byte)};
  char out[8] = {};
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // UTF-32LE writes no byte order mark, so one character takes 4 of the 8 bytes and leaves 4. Any
  // other outcome returns a value outside Unicode, which matches no character.
  if (r == size_t(-1) || ol != 4) return 0xFFFFFFFF;
  char32_t u;
  std::memcpy(&u, out, 4);
  return u;
}

TEST(CodePage866, AgreesWithIconvOutsideThePictures) {
  for (int b = 0x20; b < 256; ++b) {
    // iconv gives the control code DEL here, while the screen table has a picture.
    if (b == 0x7F) continue;
    EXPECT_EQ(host::Cp866ToUnicode(uint8_t(b)), IconvCp866(uint8_t(b))) << "byte " << b;
  }
}

TEST(CodePage866, ControlBytesShowAsPicturesNeverControlCodes) {
  EXPECT_EQ(host::Cp866ToUnicode(0x00), U' ');
  EXPECT_EQ(host::Cp866ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(host::Cp866ToUnicode(0x0A), U'\u25D9');
  EXPECT_EQ(host::Cp866ToUnicode(0x1B), U'\u2190');
  EXPECT_EQ(host::Cp866ToUnicode(0x7F), U'\u2302');
  for (int b = 0; b < 256; ++b) {
    char32_t u = host::Cp866ToUnicode(uint8_t(b));
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "byte " << b;
  }
}

TEST(CodePage866, ReverseMapping) {
  // Byte 0 is left out because it shows as a space, which maps back to 0x20.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(host::UnicodeToCp866(host::Cp866ToUnicode(uint8_t(b))), b) << "byte " << b;
  // Control codes are accepted too, so 0x0D is reached both from its picture and from the carriage
  // return itself.
  EXPECT_EQ(host::UnicodeToCp866(U'\r'), 0x0D);
  EXPECT_EQ(host::UnicodeToCp866(U'\x1B'), 0x1B);
  EXPECT_EQ(host::UnicodeToCp866(U' '), 0x20);
  EXPECT_EQ(host::UnicodeToCp866(U'\u0416'), 0x86);
  EXPECT_EQ(host::UnicodeToCp866(U'\u0451'), 0xF1);
  EXPECT_EQ(host::UnicodeToCp866(U'\u00A0'), 0xFF);
  EXPECT_EQ(host::UnicodeToCp866(U'\u00E9'), -1);
  EXPECT_EQ(host::UnicodeToCp866(U'\U0001F600'), -1);
}

TEST(CodePage866, Utf8OfScreenCharacters) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {{0x41, "A"}, {0x00, " "}, {0xFF, "\xC2\xA0"}, {0x80, "\xD0\x90"},
               {0xC9, "\xE2\x95\x94"}, {0x01, "\xE2\x98\xBA"}};
  for (const Case& c : cases) {
    // Three bytes are enough for the longest form here, as for 0xC9, and no terminator is counted
    // on: the length comes from the return value.
    char out[3];
    std::size_t n = host::Cp866ToUtf8(c.byte, out);
    EXPECT_EQ(std::string(out, n), c.utf8) << int(c.byte);
  }
}

}  // namespace
