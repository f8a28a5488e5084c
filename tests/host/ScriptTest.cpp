// The headless script player: key names, script lines, and how commands
// feed the emulated keyboard and mouse.
#include <gtest/gtest.h>

#include "host/Clock.h"
#include "host/Keyboard.h"
#include "host/Mouse.h"
#include "host/Script.h"

namespace {

// Modifiers come before the key, joined by plus signs, and some keys bring their own: "?" implies
// Shift, Break implies Ctrl, and the last plus of "Ctrl++" is itself a key, typed with Shift.
TEST(Script, KeyNames) {
  struct Case {
    const char* name;
    bool ok;
    uint8_t scan;
    bool extended;
    uint8_t mods;
  } cases[] = {
      {"Alt+X", true, 0x2D, false, host::ModAlt},
      {"Ctrl+Shift+F5", true, 0x3F, false, host::ModCtrl | host::ModShift},
      {"Enter", true, 0x1C, false, 0},
      {"Up", true, 0x48, true, 0},
      {"RCtrl+Del", true, 0x53, true, host::ModRightCtrl},
      {"Break", true, 0x46, true, host::ModCtrl},
      {"a", true, 0x1E, false, 0},
      {"?", true, 0x35, false, host::ModShift},
      {"Ctrl++", true, 0x0D, false, host::ModCtrl | host::ModShift},
      {"Hyper+X", false, 0, false, 0},
      {"Alt+Nothing", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    uint8_t scan = 0, mods = 0;
    bool ext = false;
    ASSERT_EQ(host::ParseKeyName(c.name, scan, ext, mods), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(scan, c.scan) << c.name;
    EXPECT_EQ(ext, c.extended) << c.name;
    EXPECT_EQ(mods, c.mods) << c.name;
  }
}

TEST(Script, BadLinesAreNamed) {
  host::Script script;
  std::string error;
  // A # inside quotes is text, not the start of a comment, and blank lines are accepted.
  EXPECT_TRUE(script.Load("# comment\n\nkey Esc\ntype \"a # b\"\nmouse down 10 5 right\nbytes E0 48\n", error));
  for (const char* bad : {"key\n", "type text\n", "mouse drag 1 2\n", "bytes 100\n", "tick -1\n", "dance\n"}) {
    // The good first line makes sure that the error counts lines: the bad one is the second. Bytes
    // are hexadecimal, so 100 is 256 and does not fit.
    EXPECT_FALSE(script.Load(std::string("key Esc\n") + bad, error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

// Each Step does at most one piece of work, and the test plays the program's part by emptying the
// input queues between steps.
TEST(Script, StepsFeedTheMachineUntilItRunsOut) {
  host::InstallClock();
  host::ResetKeyboard();
  host::ResetMouseDriver();
  host::Script script;
  std::string error;
  ASSERT_TRUE(script.Load("tick 8\nidle 2\nmouse down 3 4\nmouse up 3 4\nkey F1\n", error)) << error;
  host::UseVirtualClock(true);
  uint64_t start = host::ClockTicks();
  EXPECT_TRUE(script.Step());  // tick
  EXPECT_EQ(host::ClockTicks(), start + 8);
  // "idle 2" uses up two steps without giving any input.
  EXPECT_TRUE(script.Step());  // idle turns
  EXPECT_TRUE(script.Step());
  EXPECT_TRUE(script.Step());  // mouse down
  EXPECT_EQ(host::PendingMouseReports(), 1u);
  // Input not taken yet holds the script back.
  EXPECT_TRUE(script.Step());
  EXPECT_EQ(host::PendingMouseReports(), 1u);
  // The reset drops the pending report as if the program had read it, which lets the script go on
  // to the mouse up.
  host::ResetMouseDriver();
  EXPECT_TRUE(script.Step());  // mouse up
  host::ResetMouseDriver();
  EXPECT_TRUE(script.Step());  // key
  EXPECT_EQ(host::PendingKeyInput(), 1u);
  host::ResetKeyboard();
  // The script is over only when its last key has been taken and no command is left.
  EXPECT_FALSE(script.Step());
  EXPECT_TRUE(script.Finished());
}

}  // namespace

namespace {

// Nothing reads the keyboard here, so Esc stays pending and holds F1 back until the script gives
// up with a failure.
TEST(Script, WatchdogEndsARunThatTakesNoMoreInput) {
  host::InstallClock();
  host::ResetKeyboard();
  host::ResetMouseDriver();
  host::Script script;
  std::string error;
  ASSERT_TRUE(script.Load("key Esc\nkey F1\n", error)) << error;
  host::UseVirtualClock(true);
  int waits = 0;
  while (script.Step() && waits < 1000000) ++waits;
  // The loop's own limit ends the test if the watchdog does not; reaching it counts as a failure.
  EXPECT_LT(waits, 1000000);
  EXPECT_NE(script.Failure().find("takes no more input"), std::string::npos) << script.Failure();
  EXPECT_FALSE(script.Finished());  // F1 was never given
  // Esc is still waiting, and the keyboard state is shared with later tests.
  host::ResetKeyboard();
}

}  // namespace
