// End to end in a real terminal (tmux): the toolkit demo's long list, input
// box and message boxes, driven by keys and mouse clicks.
#include <gtest/gtest.h>

#include "tests/support/TmuxSession.h"

namespace {

using tmuxsession::HaveTmux;
using tmuxsession::Held;
using tmuxsession::Tmux;

TEST(ListsTmux, LongListInputBoxAndMessageBoxes) {
  ASSERT_TRUE(HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  Tmux tmux("lists", Held(TOOLKIT_DEMO));
  ASSERT_TRUE(tmux.WaitFor("Ready")) << tmux.Screen();

  // The list: End goes to the last of 10,000 items, Enter picks one.
  tmux.Keys("C-p");
  ASSERT_TRUE(tmux.WaitFor("Item 12")) << tmux.Screen();
  tmux.Keys("End");
  ASSERT_TRUE(tmux.WaitFor("Item 9999")) << tmux.Screen();
  tmux.Keys("Up");
  tmux.Keys("Up");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("List: item 9997")) << tmux.Screen();

  // The mouse: a click focuses a row, clicks on the bar's down arrow scroll.
  // The dialog stands at (20, 4); the list's rows start at (22, 6) and its
  // bar's down arrow is at (57, 18).
  tmux.Keys("C-p");
  ASSERT_TRUE(tmux.WaitFor("Item 12")) << tmux.Screen();
  tmux.Click(30, 9);
  tmux.Click(57, 18);
  tmux.Click(57, 18);
  ASSERT_TRUE(tmux.WaitFor("Item 14")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Item 0 ", false)) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("List: item 3")) << tmux.Screen();

  // The thumb: dragged from the track's first cell (57, 7) to its last
  // (57, 17) the list shows its end; released there it stays.
  tmux.Keys("C-p");
  ASSERT_TRUE(tmux.WaitFor("Item 12")) << tmux.Screen();
  tmux.Raw("\x1b[<35;58;8M\x1b[<0;58;8M");
  tmux.Raw("\x1b[<32;58;13M");
  ASSERT_TRUE(tmux.WaitFor("Item 0 ", false)) << tmux.Screen();
  tmux.Raw("\x1b[<32;58;18M");
  ASSERT_TRUE(tmux.WaitFor("Item 9999")) << tmux.Screen();
  tmux.Raw("\x1b[<0;58;18m");
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("List: Cancel")) << tmux.Screen();

  // The input box takes the keys at once.
  tmux.Keys("M-p");
  ASSERT_TRUE(tmux.WaitFor("Sector number:")) << tmux.Screen();
  tmux.Keys("DC");
  tmux.Keys("1 2 3 4");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Sector: 1234 (OK)")) << tmux.Screen();

  // Esc after an edit restores the text; a second Esc cancels the box.
  tmux.Keys("M-p");
  ASSERT_TRUE(tmux.WaitFor("Sector number:")) << tmux.Screen();
  tmux.Keys("End 9");
  ASSERT_TRUE(tmux.WaitFor("12349")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("12349", false)) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Sector number:")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Sector: 1234 (Cancel)")) << tmux.Screen();

  // The save question: Enter answers Yes.
  tmux.Keys("C-w");
  ASSERT_TRUE(tmux.WaitFor("Sector 1234 was modified. Save?")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Answer: Yes")) << tmux.Screen();

  tmux.Keys("C-r");
  ASSERT_TRUE(tmux.WaitFor("Discard the changes?")) << tmux.Screen();
  tmux.Keys("Tab");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Answer: No")) << tmux.Screen();

  tmux.Keys("DC");
  ASSERT_TRUE(tmux.WaitFor("Remove the file?")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Answer: Cancel")) << tmux.Screen();

  tmux.Keys("M-x");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

}  // namespace
