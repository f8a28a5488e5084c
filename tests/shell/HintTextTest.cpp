// The hint texts by help context: the back prefix, the table, the recovery
// suffix, and what selects nothing.
#include "shell/HintText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Each call also checks that the returned count equals the length up to the terminating zero, so
// the tests below compare only the text.
std::string Hint(uint16_t context) {
  std::array<char, HintTextRoom> text;
  const uint16_t n = HintText(context, text);
  EXPECT_EQ(n, std::char_traits<char>::length(text.data()));
  return text.data();
}

// The context splits into independent parts: 0xC162 is 0x4000 for the back prefix, 0x8000 for the
// recovery suffix and 0x0162 for the table text between them. A number without a text adds
// nothing, so 0x4100 gives the prefix alone.
TEST(HintText, PrefixTableAndSuffix) {
  const struct {
    uint16_t context;
    const char* text;
  } cases[] = {
      {0x0000, ""},
      {0x0100, ""},
      {0x0999, ""},
      {0x4000, "<Esc> - back  "},
      {0x8000, "<Ctrl+U> - recovery file"},
      {0xC162, "<Esc> - back  <Enter> - enter directory  <Ctrl+U> - recovery file"},
      {0x4100, "<Esc> - back  "},
      {0x0121, "<Enter> - goto MFT record  "},
      {0x0163, "<Enter> - goto MFT record  "},
      {0x0132, "<F7> - view next boot type"},
      {0x0135, "<Enter> - mount NTFS volume  <F7> - view next boot type"},
      {0x0141, "<Enter> - goto boot sector      <Ctrl+P> - partitions dialog"},
      {0x0142, "<Enter> - goto partition table  <Ctrl+P> - partitions dialog"},
      {0x0150, "ntfs volume was not selected"},
      {0x0153, "                                 no details available"},
      {0x0155, "                          <Space> - show/hide details"},
      {0x0164, "<Enter> - upper directory  "},
      {0x0181, "\"Start/Stop\"-search for lost  \"Virtual disk\"-mount selected disk"},
      {0x0190, "<Enter> - enter/open  <Ctrl+Enter> - show  "},
      // Bits 12 and 13 select nothing.
      {0x3161, "<Enter> - goto file data   "},
  };
  for (const auto& c : cases) EXPECT_EQ(Hint(c.context), c.text) << std::hex << c.context;
}

TEST(HintText, TheLongestFitsAndAShortBufferCuts) {
  const std::string longest = Hint(0xC181);
  // Prefix, table text for 0x0181 and suffix: 102 characters, which HintTextRoom must hold along
  // with the terminator.
  EXPECT_EQ(longest.size(), 14u + 64u + 24u);
  std::array<char, 8> small;
  // Eight bytes take seven characters of the 14-character prefix and the terminator, which the
  // count leaves out.
  EXPECT_EQ(HintText(0x4000, small), 7);
  EXPECT_STREQ(small.data(), "<Esc> -");
}

}  // namespace
