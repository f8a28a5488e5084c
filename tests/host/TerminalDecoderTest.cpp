// The terminal decoder on its own: malformed and overlong sequences end at
// the first byte that cannot belong to them, and what comes out never
// depends on how the bytes were split into reads.
#include "host/TerminalInput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/Keyboard.h"

namespace {

using host::InputAction;

// Actions as short text: "K48" a key (E0 keys "KE0 48"), "C61" a character,
// "+A", "+C", "+S" for Alt, Ctrl and Shift; "M10,5/1" a mouse report.
std::string Text(const std::vector<InputAction>& actions) {
  std::string t;
  for (const InputAction& a : actions) {
    char buf[32];
    switch (a.kind) {
      case InputAction::Key: std::snprintf(buf, sizeof buf, "K%s%02X", a.extended ? "E0 " : "", a.scan); break;
      case InputAction::Char: std::snprintf(buf, sizeof buf, "C%02X", a.ch); break;
      case InputAction::Mouse: std::snprintf(buf, sizeof buf, "M%d,%d/%d", a.column, a.row, a.buttons); break;
      case InputAction::KittyAnswer: std::snprintf(buf, sizeof buf, "kitty"); break;
    }
    if (!t.empty()) t += ' ';
    t += buf;
    if (a.mods & host::ModAlt) t += "+A";
    if (a.mods & host::ModCtrl) t += "+C";
    if (a.mods & host::ModShift) t += "+S";
  }
  return t;
}

// Decodes `bytes` cut at `cuts` (offsets), then lets the Esc timeout pass.
std::string Decode(const std::string& bytes, const std::vector<std::size_t>& cuts = {}) {
  host::TerminalDecoder decoder;
  std::vector<InputAction> out;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    decoder.Feed(std::string_view(bytes).substr(at, cut - at), out);
    at = cut;
  }
  decoder.Feed(std::string_view(bytes).substr(at), out);
  decoder.Timeout(out);
  return Text(out);
}

std::string ByteByByte(const std::string& bytes) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
  return Decode(bytes, cuts);
}

TEST(TerminalDecoder, MalformedSequencesEndAtTheFirstByteThatCannotBelong) {
  const std::string digits70(70, '1');
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"Alt+[ then an arrow key", "\x1b[\x1b[A", "C5B+A KE0 48"},
      {"Alt+[ then Enter", "\x1b[\r", "C5B+A K1C"},
      {"Alt+[ then Ctrl+B", "\x1b[\x02", "C5B+A C62+C"},
      {"Alt+[ then Cyrillic", "\x1b[\xd0\x9f", "C5B+A C8F"},
      {"Alt+[ then a mouse report", "\x1b[\x1b[<0;3;4M", "C5B+A M2,3/0 M2,3/1"},
      {"Alt+Shift+O then Up", "\x1bO\x1b[A", "C4F+A KE0 48"},
      {"parameters then Ctrl+A", "\x1b[1;5\x01", "C61+C"},
      {"SS3 modifier then Enter", "\x1bO5\r", "K1C"},
      {"OSC cut by Enter", "\x1b]11;rgb\rx", "K1C C78"},
      {"OSC cut by a key sequence", "\x1b]1\x1b[B", "KE0 50"},
      {"DCS cut by Cyrillic", "\x1bP1$r\xd0\x9f", "C8F"},
      {"DCS cut by a mouse report", "\x1bP>|xterm\x1b[<0;1;1M", "M0,0/1"},
      {"a whole OSC report is no input", "\x1b]11;rgb:0/0/0\x07q", "C71"},
      {"UTF-8 cut by ASCII", "\xd0" "a", "C61"},
      {"UTF-8 three-byte cut by Enter", "\xe2\x94\r", "K1C"},
      {"overlong UTF-8 is no character", "\xc0\xaf", ""},
      {"overlong CSI is dropped whole", "\x1b[" + digits70 + "u", ""},
      {"overlong CSI then a key", "\x1b[" + std::string(500, '9') + "Ab", "C62"},
      {"overlong CSI cut by Enter", "\x1b[" + std::string(500, '9') + "\r", "K1C"},
      {"overlong SS3 then a key", "\x1bO" + std::string(300, '2') + "Pz", "C7A"},
      {"overlong OSC then a key", "\x1b]0;" + std::string(5000, 't') + "\x1b\\z", "C7A"},
      {"overlong OSC cut by a mouse report", "\x1b]0;" + std::string(5000, 't') + "\x1b[<0;2;2M",
       "M1,1/0 M1,1/1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.want) << c.name;
    EXPECT_EQ(ByteByByte(c.bytes), c.want) << c.name << ", byte by byte";
  }
}

// The wheel (codes 64 up) and the extra buttons 8 to 11 (codes 128 up: a
// mouse's back and forward buttons) are no buttons of the PC's mouse: they
// must not click with the left or right one.
TEST(TerminalDecoder, WheelAndExtraButtonsAreNoClicks) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"wheel up", "\x1b[<64;5;5M", ""},
      {"back button pressed and released", "\x1b[<128;5;5M\x1b[<128;5;5m", ""},
      {"forward button with Ctrl", "\x1b[<145;5;5M\x1b[<145;5;5m", ""},
      {"drag with the back button", "\x1b[<160;6;5M", ""},
      {"back button while the left is held", "\x1b[<0;5;5M\x1b[<128;5;5M\x1b[<128;5;5m\x1b[<0;5;5m",
       "M4,4/0 M4,4/1 M4,4/0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.name;
}

// The same bytes in one read, byte by byte and in random cuts give the same
// actions, whatever the mix of sequences, reports and text.
TEST(TerminalDecoder, ResultsDoNotDependOnHowReadsSplitTheBytes) {
  const std::string kPieces[] = {
      "\x1b", "[", "O", "]", "P", "_", "G", "\\", "\x07", ";", ":", "<", "?", "1", "5", "27", "u",
      "~", "A", "M", "m", "$", " ", "\r", "\x01", "\x7f", "\xd0", "\x9f", "\xe2\x94\x80", "x",
      "\x1b[<35;10;5M", "\x1b[1;5C", "\x1b]11;rgb:1/2/3\x1b\\", std::string(80, '3')};
  std::mt19937 rng(13);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    int pieces = 1 + int(rng() % 40);
    for (int i = 0; i < pieces; ++i) bytes += kPieces[rng() % std::size(kPieces)];
    std::string whole = Decode(bytes);
    ASSERT_EQ(ByteByByte(bytes), whole) << testing::PrintToString(bytes);
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < bytes.size(); ++i)
      if (rng() % 4 == 0) cuts.push_back(i);
    ASSERT_EQ(Decode(bytes, cuts), whole) << testing::PrintToString(bytes);
  }
}

}  // namespace
