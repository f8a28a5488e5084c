// End to end: keys sent by tmux reach the program's keyboard driver as the
// key codes a PC keyboard gives.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TmuxSession.h"

namespace {

using tmuxsession::HaveTmux;
using tmuxsession::Held;
using tmuxsession::Tmux;

TEST(KeysTmux, KeysArriveAsPcKeyCodes) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  // tmux passes the extended forms of keys on only with extended-keys set.
  Tmux tmux("keys", Held(KEY_LOG), 90, 30, "set-option -g extended-keys on");
  ASSERT_TRUE(tmux.WaitFor("keylog ready")) << tmux.Screen();
  struct Case {
    const char* keys;
    const char* code;
  } cases[] = {
      {"M-x", "key 2D08 78"},   {"C-s", "key 1F04 73"},  {"F10", "key 4400 00"},
      {"BTab", "key 0F03 09"},  {"C-Right", "key 4D04 00"}, {"Enter", "key 1C00 0D"},
      {"-l й", "key 1000 A9"},  {"-l q", "key 1000 71"},  {"M-F4", "key 3E08 00"},
      {"C-\\\\", "key 4604 00"},   {"Escape", "key 0100 1B"}, {"-l Й", "key 1003 89"},
  };
  for (const Case& c : cases) {
    tmux.Keys(c.keys);
    EXPECT_TRUE(tmux.WaitFor(c.code)) << c.keys << "\n" << tmux.Screen();
  }
  // Ctrl+\ stops a loop that takes no events, although F2's release that
  // came during it waits in the key queue.
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("busy until Ctrl+Break")) << tmux.Screen();
  tmux.Keys("C-\\\\");
  EXPECT_TRUE(tmux.WaitFor("break seen")) << tmux.Screen();
  tmux.Keys("C-q");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

}  // namespace
