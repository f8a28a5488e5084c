// Terminal bytes through the decoder, the emulated keyboard controller and
// the program's keyboard driver: bytes in, scan-code groups and events out.
#include <string>

#include "host/Disk.h"
#include "host/MemoryImage.h"
#include "host/TerminalInput.h"
#include "tests/core/EventRig.h"

namespace {

class TerminalKeysTest : public EventRig {
 protected:
  void Type(std::string_view bytes, bool timeout = true) {
    std::vector<host::InputAction> actions;
    decoder.Feed(bytes, actions);
    if (timeout) decoder.Timeout(actions);
    host::ApplyInput(actions);
  }
  host::TerminalDecoder decoder;
};

TEST_F(TerminalKeysTest, TerminalBytesBecomeGroupsAndEvents) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* groups;
    const char* events;
  } cases[] = {
      {"a", "a", "1E | 9E", "D 1E00 61, U 1E00 61"},
      {"A typed with Shift", "A", "2A 1E | 9E AA", "D 1E03 41, U 1E03 41, U 2A03 00"},
      {"Alt+X as ESC prefix", "\x1bx", "38 2D | AD B8", "D 3800 00, D 2D08 78, U 2D08 78, U 3808 00"},
      {"lone Esc after the timeout", "\x1b", "01 | 81", "D 0100 1B, U 0100 1B"},
      {"Enter", "\r", "1C | 9C", "D 1C00 0D, U 1C00 0D"},
      {"Ctrl+S from C0", "\x13", "1D 1F | 9F 9D", "D 1D00 00, D 1F04 73, U 1F04 73, U 1D04 00"},
      {"Ctrl+\\ is Ctrl+Break", "\x1c", "1D E0 46 | E0 C6 9D",
       "D 4604 00, U 6004 00, U 4604 00, U 1D04 00"},
      {"Up", "\x1b[A", "E0 48 | E0 C8", "U 6000 00, D 4800 00, U 6000 00, U 4800 00"},
      {"Ctrl+Right", "\x1b[1;5C", "1D E0 4D | E0 CD 9D",
       "D 1D00 00, U 6004 00, D 4D04 00, U 6004 00, U 4D04 00, U 1D04 00"},
      {"Shift+Tab", "\x1b[Z", "2A 0F | 8F AA", "D 0F03 09, U 0F03 09, U 2A03 00"},
      {"F10", "\x1b[21~", "44 | C4", "D 4400 00, U 4400 00"},
      {"Alt+F4 as ESC before a function key", "\x1b\x1bOS", "38 3E | BE B8",
       "D 3800 00, D 3E08 00, U 3E08 00, U 3808 00"},
      {"Ctrl+Alt+F2 with modifiers", "\x1b[1;7Q", "1D 38 3C | BC B8 9D",
       "D 1D00 00, D 3804 00, D 3C0C 00, U 3C0C 00, U 380C 00, U 1D04 00"},
      {"Ctrl+I by modifyOtherKeys", "\x1b[27;5;105~", "1D 17 | 97 9D",
       "D 1D00 00, D 1704 69, U 1704 69, U 1D04 00"},
      {"Ctrl+M by kitty CSI u", "\x1b[109;5u", "1D 32 | B2 9D",
       "D 1D00 00, D 3204 6D, U 3204 6D, U 1D04 00"},
      {"kitty release is not a second key", "\x1b[97;1:1u\x1b[97;1:3u", "1E | 9E", "D 1E00 61, U 1E00 61"},
      {"Esc by kitty", "\x1b[27u", "01 | 81", "D 0100 1B, U 0100 1B"},
      {"Ctrl+Enter as Ctrl+J", "\n", "1D 1C | 9C 9D", "D 1D00 00, D 1C04 0D, U 1C04 0D, U 1D04 00"},
      {"terminal reports are not keys", "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?62;22c\x1bP>|xterm\x1b\\b",
       "30 | B0", "D 3000 62, U 3000 62"},
      {"Alt+] alone", "\x1b]", "38 1B | 9B B8", "D 3800 00, D 1B08 5D, U 1B08 5D, U 3808 00"},
      {"Del", "\x1b[3~", "E0 53 | E0 D3", "U 6000 00, D 5300 00, U 6000 00, U 5300 00"},
      {"kitty keypad 7 types its digit", "\x1b[57406u", "08 | 88", "D 0800 37, U 0800 37"},
      {"kitty keypad Enter", "\x1b[57414u", "E0 1C | E0 9C", "U 6000 00, D 1C00 0D, U 6000 00, U 1C00 0D"},
      {"kitty keypad Up with Ctrl", "\x1b[57419;5u", "1D 48 | C8 9D", "D 1D00 00, D 4804 00, U 4804 00, U 1D04 00"},
      {"F1 in SS3 form", "\x1bOP", "3B | BB", "D 3B00 00, U 3B00 00"},
      {"keypad Enter in SS3 form", "\x1bOM", "E0 1C | E0 9C", "U 6000 00, D 1C00 0D, U 6000 00, U 1C00 0D"},
      {"Shift+End", "\x1b[1;2F", "2A E0 4F | E0 CF AA",
       "U 6003 00, D 4F03 00, U 6003 00, U 4F03 00, U 2A03 00"},
  };
  for (const Case& c : cases) {
    Type(c.bytes);
    std::string events = Drain();
    EXPECT_EQ(Groups(), c.groups) << c.name;
    EXPECT_EQ(events, c.events) << c.name;
    Stop();
    Start();
  }
}

TEST_F(TerminalKeysTest, TextGoesThroughTheProgramsLayout) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* groups;
  } cases[] = {
      // Cyrillic while the program is Latin: its own switch first.
      {"й from Latin", "й", "1D 36 | B6 9D | 10 | 90"},
      {"Й from Latin", "Й", "1D 36 | B6 9D | 2A 10 | 90 AA"},
      {"Alt+ч goes by position", "\x1bч", "38 2D | AD B8"},
      {"q after й switches back", "йq", "1D 36 | B6 9D | 10 | 90 | 1D 2A | AA 9D | 10 | 90"},
      {"digits exist in both layouts", "1", "02 | 82"},
      {"№ only in the Russian shifted table", "№", "1D 36 | B6 9D | 2A 04 | 84 AA"},
      {"a comma stays in the Russian layout", "й,", "1D 36 | B6 9D | 10 | 90 | 2A 35 | B5 AA"},
  };
  for (const Case& c : cases) {
    Type(c.bytes);
    Drain();
    EXPECT_EQ(Groups(), c.groups) << c.name;
    Stop();
    Start();
  }
}

TEST_F(TerminalKeysTest, CapsLockOnPressesShiftForLowerCase) {
  host::SendBytes(std::vector<uint8_t>{0x3A, 0xBA});
  Drain();
  groups().clear();
  Type("aA");
  EXPECT_EQ(Drain(), "D 1E03 61, U 1E03 61, U 2A03 00, D 1E00 41, U 1E00 41");
  EXPECT_EQ(Groups(), "2A 1E | 9E AA | 1E | 9E");
}

TEST_F(TerminalKeysTest, NextGroupWaitsUntilTheKeyQueueIsEmpty) {
  Type("\x1bx");
  Event e;
  ASSERT_TRUE(PollEvent(e, EvKeyboard));  // Alt down; the X make is queued
  EXPECT_EQ(e.keyCode, 0x3800);
  EXPECT_EQ(Groups(), "38 2D");
  // While the view handles Alt+X, Alt is still down.
  ASSERT_TRUE(PollEvent(e, EvKeyboard));
  EXPECT_EQ(e.keyCode, 0x2D08);
  EXPECT_TRUE(ShiftState & SsAlt);
  ASSERT_TRUE(PollEvent(e, EvKeyboard));
  EXPECT_EQ(e.what, EvKeyUp);
}

TEST_F(TerminalKeysTest, CtrlBackslashReachesALoopThatOnlyReadsTheDisk) {
  // A long loop (cluster linking) reads the disk and watches only the
  // Ctrl+Break flag; it takes no events, so keys it does not take stay in
  // the program's key queue. Ctrl+\ must set the flag at the next window
  // all the same, and keys typed after it wait for the program.
  host::MemoryImage image;
  std::string error;
  ASSERT_TRUE(image.Valid() && image.Reset(1 << 20));
  ASSERT_TRUE(image.Attach(0x80, {}, error)) << error;
  struct Case {
    const char* name;
    std::string startKey;  // the key whose press started the loop
    std::string before;    // typed during the loop, just before Ctrl+\ ...
    std::string after;     // ... and just after it
    const char* events;    // what the program takes once the loop is over
  } cases[] = {
      {"nothing else typed", "", "", "", "D 4604 00, U 6004 00, U 4604 00, U 1D04 00"},
      {"the release of the key that started it", "\r", "", "", "D 4604 00, U 6004 00, U 4604 00, U 1D04 00"},
      {"keys typed before it are dropped", "\r", "ab\x1b[A", "", "D 4604 00, U 6004 00, U 4604 00, U 1D04 00"},
      {"keys typed after it wait", "\r", "a", "b",
       "D 4604 00, U 6004 00, U 4604 00, U 1D04 00, D 3000 62, U 3000 62"},
  };
  for (const Case& c : cases) {
    Event e;
    if (!c.startKey.empty()) {
      Type(c.startKey);
      ASSERT_TRUE(PollEvent(e, EvKeyboard)) << c.name;
    }
    int stoppedAt = -1;
    for (int i = 0; i < 100 && stoppedAt < 0; ++i) {
      std::array<uint8_t, 512> sector{};
      host::DiskAddressPacket packet;
      packet.count = 1;
      packet.buffer = sector.data();
      packet.lba = uint64_t(i);
      host::Regs r;
      r.ax = 0x4200;
      r.dx = 0x80;
      r.packet = &packet;
      r.bufferSize = sector.size();
      host::Int13(r);
      ASSERT_FALSE(r.carry) << c.name;
      if (i == 10) Type(c.before + "\x1c" + c.after);
      if (BreakPressed()) stoppedAt = i;
    }
    EXPECT_EQ(stoppedAt, 10) << c.name;
    ClearBreakPressed();
    EXPECT_EQ(Drain(), c.events) << c.name;
    EXPECT_EQ(ShiftState & SsCtrl, 0) << c.name;
    Stop();
    Start();
  }
  host::DetachDisk(0x80);
}

TEST_F(TerminalKeysTest, EscWaitsForTheRestOfASequence) {
  std::vector<host::InputAction> actions;
  decoder.Feed("\x1b", actions);
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("[1;5", actions);
  EXPECT_TRUE(actions.empty());
  decoder.Feed("A", actions);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].scan, 0x48);
  EXPECT_EQ(actions[0].mods, host::ModCtrl);
  EXPECT_FALSE(decoder.Pending());
}

TEST_F(TerminalKeysTest, SgrMouseReportsBecomeDriverReports) {
  Stop();
  Start(true);
  std::vector<host::InputAction> actions;
  decoder.Feed("\x1b[<0;11;6M\x1b[<32;12;6M\x1b[<0;12;6m\x1b[<35;13;7M\x1b[<64;1;1M\x1b[<2;1;1M", actions);
  // A button change away from the pointer's last place comes after a move
  // there, so the press lands where the terminal reported it.
  struct Want { int16_t column, row; uint8_t buttons; };
  const Want want[] = {
      {10, 5, 0}, {10, 5, 1},  // move, then the press
      {11, 5, 1},              // drag
      {11, 5, 0},              // release where the drag ended
      {12, 6, 0},              // motion, no button
      {0, 0, 0}, {0, 0, 2},    // move, then the right button (the wheel was ignored)
  };
  ASSERT_EQ(actions.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(actions[i].column, want[i].column) << i;
    EXPECT_EQ(actions[i].row, want[i].row) << i;
    EXPECT_EQ(actions[i].buttons, want[i].buttons) << i;
  }
}

TEST_F(TerminalKeysTest, RandomBytesNeverPileUp) {
  uint32_t seed = 777;
  std::vector<host::InputAction> actions;
  for (int round = 0; round < 2000; ++round) {
    std::string chunk;
    for (int i = 0; i < 16; ++i) {
      seed = seed * 1103515245u + 12345u;
      uint8_t b = uint8_t(seed >> 16);
      // Mostly the bytes sequences are made of.
      static const char kBytes[] = "\x1b[;<?0123456789ABCDFHPQRSZu~mMO\x1b";
      chunk += (b & 1) ? char(b) : kBytes[b % (sizeof kBytes - 1)];
    }
    decoder.Feed(chunk, actions);
    if (round % 7 == 0) decoder.Timeout(actions);
  }
  std::vector<host::InputAction> endless;
  decoder.Timeout(endless);
  decoder.Feed("\x1b[" + std::string(1000, '1'), endless);
  EXPECT_TRUE(endless.empty());
  // The endless sequence ends at the first byte that cannot belong to it.
  decoder.Feed("\r", endless);
  EXPECT_FALSE(decoder.Pending());
  ASSERT_EQ(endless.size(), 1u);
  EXPECT_EQ(endless[0].scan, 0x1C);
}

}  // namespace
