// The keyboard driver from raw scan-code bytes: bytes in, key events out.
#include <gtest/gtest.h>

#include <vector>

#include "tests/core/EventRig.h"

namespace {

// In the expected strings D and U mean key down and up; the high byte of the code is the scan
// code, the low byte the shift state (03 Shift, 04 Ctrl, 08 Alt), and the character follows.
class KeyboardTest : public EventRig {
 protected:
  static void Bytes(std::vector<uint8_t> bytes) { host::SendBytes(bytes); }
};

// A modifier's own event carries the state from before its byte: Ctrl goes down as 1D00 and comes
// up as 1D04. Shift going down gives no event. The prefix E0h has the release bit set, so it
// appears as a key-up of scan 60h.
TEST_F(KeyboardTest, ByteScriptsGiveKeyEvents) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* events;
  } cases[] = {
      {"A", {0x1E, 0x9E}, "D 1E00 61, U 1E00 61"},
      {"right Shift+A", {0x36, 0x1E, 0x9E, 0xB6}, "D 1E03 41, U 1E03 41, U 3603 00"},
      {"left Shift+1", {0x2A, 0x02, 0x82, 0xAA}, "D 0203 21, U 0203 21, U 2A03 00"},
      {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, "U 6000 00, D 4800 00, U 6000 00, U 4800 00"},
      {"Ctrl+P", {0x1D, 0x19, 0x99, 0x9D}, "D 1D00 00, D 1904 70, U 1904 70, U 1D04 00"},
      {"Alt+X", {0x38, 0x2D, 0xAD, 0xB8}, "D 3800 00, D 2D08 78, U 2D08 78, U 3808 00"},
      {"right Ctrl+Left", {0xE0, 0x1D, 0xE0, 0x4B}, "U 6000 00, D 1D00 00, U 6004 00, D 4B04 00"},
  };
  for (const Case& c : cases) {
    Bytes(c.bytes);
    EXPECT_EQ(Drain(), c.events) << c.name;
    // A fresh start for each row, so a key left down, like the Ctrl of the last row, cannot reach
    // another row.
    Stop();
    Start();
  }
}

TEST_F(KeyboardTest, CapsLockShiftsLettersAndDigitsAndLightsItsLed) {
  // The rig turns acknowledgements off; here they are wanted, to show that they pass through the
  // driver without harm to the lock state.
  host::SetKeyboardAcks(true);
  Bytes({0x3A, 0xBA});
  // The keyboard's two acknowledgements come as key-ups of scan 7Ah.
  EXPECT_EQ(Drain(), "D 3A00 00, U 3A00 00, U 7A00 00, U 7A00 00");
  EXPECT_EQ(ShiftState & SsCapsLock, SsCapsLock);
  EXPECT_EQ(host::KeyboardLeds(), 0x04);
  EXPECT_EQ(host::LedCommandBytes(), (std::vector<uint8_t>{0xED, 0x04}));
  // Caps Lock inverts Shift for digits too: Shift+A gives 61h, a small a, and 1 without Shift
  // gives 21h. The key code still shows only the real Shift.
  Bytes({0x2A, 0x1E, 0x9E, 0xAA, 0x02, 0x82});
  EXPECT_EQ(Drain(), "D 1E03 61, U 1E03 61, U 2A03 00, D 0200 21, U 0200 21");
}

// The layout changes when Shift is released while Ctrl is down: the right Shift selects Russian,
// the left one Latin. The key 10h then gives A9h or 71h.
TEST_F(KeyboardTest, CtrlShiftSwitchesLayout) {
  Bytes({0x1D, 0x36, 0xB6, 0x9D, 0x10, 0x90});
  EXPECT_EQ(Drain(), "D 1D00 00, U 3607 00, U 1D04 00, D 1000 A9, U 1000 A9");
  EXPECT_TRUE(KeyFlags & KfRussian);
  Bytes({0x1D, 0x2A, 0xAA, 0x9D, 0x10, 0x90});
  EXPECT_EQ(Drain(), "D 1D00 00, U 2A07 00, U 1D04 00, D 1000 71, U 1000 71");
  EXPECT_FALSE(KeyFlags & KfRussian);
  // Shift alone, or Ctrl alone, switches nothing.
  Bytes({0x36, 0xB6, 0x1D, 0x9D});
  Drain();
  EXPECT_FALSE(KeyFlags & KfRussian);
}

// A held key repeats its down byte without a release. Only the first may toggle; the release makes
// the next press count again.
TEST_F(KeyboardTest, NumLockHeldThroughRepeatsTogglesOnce) {
  Bytes({0x45, 0x45, 0x45, 0xC5});
  Drain();
  EXPECT_EQ(ShiftState & SsNumLock, SsNumLock);
  Bytes({0x45, 0xC5});
  Drain();
  EXPECT_EQ(ShiftState & SsNumLock, 0);
}

// Pause sends the scan codes of Ctrl and Num Lock behind E1h, and neither may be taken for the
// real key.
TEST_F(KeyboardTest, PauseKeyTogglesNoLockAndHoldsNoCtrl) {
  Bytes({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
  Drain();
  EXPECT_EQ(ShiftState, 0);
  EXPECT_EQ(KeyFlags, 0);
  EXPECT_TRUE(host::LedCommandBytes().empty());
}

// The A, the Ctrl press and the first prefix were queued before the break and are gone; the queue
// starts again with the break key itself.
TEST_F(KeyboardTest, CtrlBreakEmptiesTheQueueAndSetsTheFlag) {
  Bytes({0x1E, 0x9E, 0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});
  EXPECT_TRUE(BreakPressed());
  EXPECT_EQ(Drain(), "D 4604 00, U 6004 00, U 4604 00, U 1D04 00");
  ClearBreakPressed();
  EXPECT_FALSE(BreakPressed());
}

TEST_F(KeyboardTest, FullQueueDropsBytesButFollowsShiftState) {
  std::vector<uint8_t> bytes;
  // Forty bytes with no poll between them; the test relies on KeyQueueSize being no larger than
  // the events they give.
  for (int i = 0; i < 20; ++i) bytes.insert(bytes.end(), {0x1E, 0x9E});
  bytes.push_back(0x2A);
  Bytes(bytes);
  host::ServiceWindow();
  EXPECT_EQ(KeyQueue.count, KeyQueueSize);
  EXPECT_EQ(ShiftState & SsLeftShift, SsLeftShift);
}

TEST_F(KeyboardTest, BiosKeysComeDownThenUp) {
  DoneEvents();
  // Pushed while the driver is down, so that InitEvents finds it waiting. The one BIOS word, scan
  // code above character, becomes two events.
  ASSERT_TRUE(host::PushBiosKey(0x1F73));  // 's'
  host::BdaByte(host::bda::KeyboardFlags) = 0;
  InitEvents();
  EXPECT_EQ(Drain(), "D 1F00 73, U 1F00 73");
}

// Case makes no difference, and a character on no key gives 0. So does character 0, which events
// of keys without a character carry.
TEST_F(KeyboardTest, CharToScanCodeSearchesEveryLayout) {
  EXPECT_EQ(CharToScanCode('x'), 0x2D);
  EXPECT_EQ(CharToScanCode('X'), 0x2D);
  EXPECT_EQ(CharToScanCode(0xE7), 0x2D);  // ч
  EXPECT_EQ(CharToScanCode(0xFC), 0x04);  // №
  EXPECT_EQ(CharToScanCode('.'), 0x34);   // Latin before Russian
  EXPECT_EQ(CharToScanCode(0), 0);
  EXPECT_EQ(CharToScanCode(0xB0), 0);
}

}  // namespace

namespace {

TEST_F(KeyboardTest, RandomBytesKeepShiftStateAndQueueConsistent) {
  uint32_t seed = 12345;
  auto next = [&] {
    // Unsigned arithmetic wraps, so the sequence is the same everywhere. The byte comes from bits
    // 16 to 23 because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (int i = 0; i < 20000; ++i) {
    uint8_t b = next();
    if ((b & 0x7F) == 0x53) continue;  // Ctrl+Alt+Del would end the run
    host::SendBytes(std::vector<uint8_t>{b});
    host::ServiceWindow();
    // The common Ctrl bit must be set exactly while at least one of the two Ctrl keys is down;
    // releasing one may not clear it for the other. The same holds for Alt.
    ASSERT_EQ((ShiftState & SsCtrl) != 0, (KeyFlags & (KfLeftCtrl | KfRightCtrl)) != 0);
    ASSERT_EQ((ShiftState & SsAlt) != 0, (KeyFlags & (KfLeftAlt | KfRightAlt)) != 0);
    ASSERT_LE(KeyQueue.count, KeyQueueSize);
    // Reads after about one byte in six, so the queue also runs full and the dropping of bytes is
    // tested.
    if (next() < 40) {
      Event e;
      GetKeyEvent(e);
      if (e.what) {
        ASSERT_TRUE(e.what == EvKeyDown || e.what == EvKeyUp);
        // Either Shift key sets both bits in a key code, so one bit alone would be an error.
        if (e.keyCode & KbShiftBits) {
          ASSERT_EQ(e.keyCode & KbShiftBits, KbShiftBits);
        }
      }
    }
  }
}

}  // namespace
