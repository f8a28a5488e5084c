// End to end in a real terminal (tmux): the toolkit demo's menus open with
// Alt+letter and with a mouse click, and its dialog closes with Esc.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/TmuxSession.h"

namespace {

using tmuxsession::HaveTmux;
using tmuxsession::Held;
using tmuxsession::Tmux;

TEST(ToolkitTmux, MenusOpenByKeyAndMouseAndADialogClosesWithEsc) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  Tmux tmux("toolkit", Held(TOOLKIT_DEMO));
  ASSERT_TRUE(tmux.WaitFor("Ready")) << tmux.Screen();

  tmux.Keys("M-o");
  ASSERT_TRUE(tmux.WaitFor("Partitions...   Ctrl+P")) << tmux.Screen();
  tmux.Keys("Escape");  // closes the box; the bar stays active
  ASSERT_TRUE(tmux.WaitFor("Partitions...   Ctrl+P", false)) << tmux.Screen();
  tmux.Keys("Escape");  // leaves the menu
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  tmux.Click(20, 0);  // " Goto "
  ASSERT_TRUE(tmux.WaitFor("Partitions Table")) << tmux.Screen();
  tmux.Keys("Down");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Command 108")) << tmux.Screen();

  tmux.Keys("M-d");
  ASSERT_TRUE(tmux.WaitFor("Controls")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Dialog: Cancel")) << tmux.Screen();

  tmux.Keys("M-x");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

}  // namespace
