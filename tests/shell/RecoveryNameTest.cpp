// Names of recovery files: the continuation names, one table of steps and
// whole sequences (past 1000, and around a first file whose name looks like
// a continuation), and the proposal made from a $FILE_NAME value.
#include "shell/RecoveryName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/FilePath.h"

namespace {

// Forms one name on its own, without the skipping that NextContinuationName does. The function
// edits its argument in place, so the name goes into a full path buffer where it has room to grow.
std::string Formed(const std::string& name, int32_t n) {
  // Zeroed because strncpy writes no terminator when the name fills the whole count; the last byte
  // then still ends the text.
  char text[PathBufferSize] = {};
  std::strncpy(text, name.c_str(), PathBufferSize - 1);
  FormContinuationName(text, n);
  return text;
}

TEST(ContinuationName, OneStep) {
  // With 240 letters the NAME.TEXT path is 251 characters long and 001 replaces its last three,
  // while the AB path has 244 and still takes .001 behind it, 248 in all.
  const std::string dir(240, 'd');
  struct Case {
    std::string name;
    // The number the new name must carry. A name already ending in n - 1 has that number replaced:
    // NAME.009 with 10 gives NAME.010.
    int32_t n;
    std::string next;
  } cases[] = {
      {"NAME", 1, "NAME.001"},
      {"/tmp/out/NAME", 1, "/tmp/out/NAME.001"},
      {"/tmp/out.d/x", 1, "/tmp/out.d/x.001"},  // a dot of the folder is no extension
      {"AB.TXT", 1, "AB.001"},
      {"LONGNAME.TEXT", 1, "LONGNAME.TEXT001"},
      {"REPORT.DOC", 1, "REPORT.DOC001"},  // ten characters: appended
      {"ABCDEFGH", 1, "ABCDEFGH.001"},
      {"ABCDEFGHI", 1, "ABCDEFGHI001"},
      {"NAME.", 1, "NAME..001"},
      {"NAME.001", 2, "NAME.002"},
      {".001", 2, ".002"},
      {"NAME.009", 10, "NAME.010"},
      {"NAME.998", 999, "NAME.999"},
      {"NAME.999", 1000, "NAME.1000"},
      {"NAME.1000", 1001, "NAME.1001"},
      {"LONGNAME.TEXT999", 1000, "LONGNAME.TEXT1000"},
      {"X.TXT", 3, "X.003"},  // the user typed another name
      {"/a/B", 2, "/a/002"},  // a name part shorter than three characters
      {"/" + dir + "/NAME.TEXT", 1, "/" + dir + "/NAME.T001"},  // 255 characters: no room behind
      {"/" + dir + "/AB", 1, "/" + dir + "/AB.001"},
      {"/" + dir + "/LONGERNAME.X9", 1, "/" + dir + "/LONGERNAME001"},
      {"/" + std::string(247, 'd') + "/X", 2, "/" + std::string(247, 'd') + "/002"},
  };
  for (const Case& c : cases) EXPECT_EQ(Formed(c.name, c.n), c.next) << c.name << " " << c.n;
}

TEST(ContinuationName, NeverLongerThanAPath) {
  // 1 + 249 + 9 characters make 259. Putting 1000 in place of 999 would make 260, so the four
  // digits also take the dot's place.
  const std::string full = "/" + std::string(249, 'd') + "/NAME.999";
  ASSERT_EQ(full.size(), 259u);
  const std::string next = Formed(full, 1000);
  EXPECT_EQ(next.size(), 259u);
  EXPECT_EQ(next, "/" + std::string(249, 'd') + "/NAME1000");
  const std::string bare = "/" + std::string(254, 'd') + "/ABC";
  EXPECT_EQ(Formed(bare, 1).size(), 259u);
}

// The names a recovery goes through from its first file.
std::vector<std::string> Sequence(const std::string& first, int parts) {
  char name[PathBufferSize] = {};
  std::strncpy(name, first.c_str(), PathBufferSize - 1);
  std::vector<std::string> names{name};
  // Passed on from call to call together with the name; this loop doesn't advance it, so
  // NextContinuationName has to.
  int32_t n = 0;
  for (int i = 1; i < parts; ++i) {
    // The first name goes along unchanged each time, so that a number which would form it again
    // can be passed over.
    NextContinuationName(name, n, first.c_str());
    names.push_back(name);
  }
  return names;
}

TEST(ContinuationName, ASequenceNeverNamesAnEarlierPart) {
  // The first file has no number, so index k holds number k and index 1000 is the first with four
  // digits.
  const std::vector<std::string> names = Sequence("/out/NAME", 1200);
  EXPECT_EQ(names[1], "/out/NAME.001");
  EXPECT_EQ(names[999], "/out/NAME.999");
  EXPECT_EQ(names[1000], "/out/NAME.1000");
  EXPECT_EQ(names[1001], "/out/NAME.1001");
  EXPECT_EQ(names[1199], "/out/NAME.1199");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

  // A first file named like a continuation would be overwritten by it.
  EXPECT_EQ(Sequence("/out/AR.001", 3), (std::vector<std::string>{"/out/AR.001", "/out/AR.002", "/out/AR.003"}));
  EXPECT_EQ(Sequence("/out/ARCHIVE.001", 3), (std::vector<std::string>{"/out/ARCHIVE.001", "/out/ARCHIVE.001001",
                                                                         "/out/ARCHIVE.001002"}));
  // Number 5 would give X.005, the first file again, so 004 is followed by 006 and six
  // continuations end at 007.
  EXPECT_EQ(Sequence("X.005", 7), (std::vector<std::string>{"X.005", "X.001", "X.002", "X.003", "X.004", "X.006",
                                                             "X.007"}));
  const std::vector<std::string> dots = Sequence(".001", 3);
  EXPECT_EQ(dots, (std::vector<std::string>{".001", ".002", ".003"}));
}

// A $FILE_NAME value: 0x42 bytes of header (the length at 0x40), then the
// name in UTF-16; `read` cuts it to the bytes a read delivered.
std::vector<uint8_t> FileNameValue(const std::u16string& name, uint8_t lengthByte, size_t read = SIZE_MAX) {
  std::vector<uint8_t> value(0x42 + 2 * name.size());
  // Set apart from the name's real size, so a case can declare 200 characters over ten.
  value[0x40] = lengthByte;
  value[0x41] = 1;
  for (size_t i = 0; i < name.size(); ++i) {
    // Low byte first: U+041F is stored as 1F 04.
    value[0x42 + 2 * i] = uint8_t(name[i]);
    value[0x42 + 2 * i + 1] = uint8_t(name[i] >> 8);
  }
  // A cut at 0x42 + 5 leaves two whole characters and half of the third, from which only "ab" may
  // come.
  if (read < value.size()) value.resize(read);
  return value;
}

// The Cyrillic bytes expected are those of code page 866, and a character without a place there
// becomes a dot. Separators, reserved characters and control codes become underscores, as do names
// made only of dots, while "..a" stays.
TEST(RecoveryNameFromFileName, NamesAreMadeSafeAndCutToWhatWasRead) {
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
    // Size of the output including its terminator: room 4 holds "abc".
    size_t room;
    bool ok;
    std::string name;
  } cases[] = {
      {"plain", FileNameValue(u"report.doc", 10), 260, true, "report.doc"},
      {"Cyrillic", FileNameValue(u"\u041f\u0430\u043f\u043a\u0430.txt", 9), 260, true,
       "\x8f\xa0\xaf\xaa\xa0.txt"},
      {"not in the code page", FileNameValue(u"\u4e2d.txt", 5), 260, true, "..txt"},
      {"length beyond the bytes read", FileNameValue(u"abcdefghij", 200), 260, true, "abcdefghij"},
      {"odd byte left over", FileNameValue(u"abc", 3, 0x42 + 5), 260, true, "ab"},
      {"path and drive", FileNameValue(u"../etc/passwd", 13), 260, true, ".._etc_passwd"},
      {"backslash and colon", FileNameValue(u"C:\\x", 4), 260, true, "C__x"},
      {"reserved", FileNameValue(u"a*b?c\"d<e>f|g", 13), 260, true, "a_b_c_d_e_f_g"},
      {"control codes", FileNameValue(std::u16string(u"a\0b\x1f\x7f", 5), 5), 260, true, "a_b__"},
      {"dot", FileNameValue(u".", 1), 260, true, "_"},
      {"dot dot", FileNameValue(u"..", 2), 260, true, "__"},
      {"dots and more", FileNameValue(u"..a", 3), 260, true, "..a"},
      {"room for three", FileNameValue(u"abcdef", 6), 4, true, "abc"},
      {"empty", FileNameValue(u"", 0), 260, false, ""},
      {"length 0", FileNameValue(u"abc", 0), 260, false, ""},
      {"no name bytes", FileNameValue(u"abc", 3, 0x42), 260, false, ""},
      {"header cut", FileNameValue(u"abc", 3, 0x40), 260, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled with x, not zeros, so the terminator must come from the function, even when it
    // returns false and the name has to read as empty.
    std::vector<char> name(c.room, 'x');
    EXPECT_EQ(RecoveryNameFromFileName(c.value, name), c.ok);
    EXPECT_EQ(std::string(name.data()), c.name);
  }
}

}  // namespace
