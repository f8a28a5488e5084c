// The sample disk (an MBR, its NTFS partition at 2048) in the real program
// under tmux: the walk from the drive box through the Partitions dialog to
// the NTFS row, and the mount from there.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/TmuxSession.h"

namespace sample_tmux {

// From the drive box the program opens with to the Partitions dialog, the
// focus on the NTFS row, whose boot record the window shows; with
// `loadBootInfo`, Load boot inf first.
inline void ToNtfsRow(const tmuxsession::Tmux& tmux, bool loadBootInfo = false) {
  EXPECT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("Enter");
  EXPECT_TRUE(tmux.WaitFor("FSystem")) << tmux.Screen();
  if (loadBootInfo) {
    tmux.Keys("M-l");
    EXPECT_TRUE(tmux.WaitFor("07:NTFS    Pri   TxC")) << tmux.Screen();
  }
  tmux.Keys("Down");
  EXPECT_TRUE(tmux.WaitFor("phys.sec:63 ")) << tmux.Screen();
  tmux.Keys("Down");
  EXPECT_TRUE(tmux.WaitFor(" NTFS boot record")) << tmux.Screen();
}

// ToNtfsRow, then Mount with the form as it stands, until the file panel
// lists the root.
inline void MountNtfsRow(const tmuxsession::Tmux& tmux) {
  ToNtfsRow(tmux);
  tmux.Keys("M-m");
  EXPECT_TRUE(tmux.WaitFor("Mount NTFS disk")) << tmux.Screen();
  tmux.Keys("Enter");
  EXPECT_TRUE(tmux.WaitFor("$$\\Deleted_or_lost_files\\")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitFor(" items")) << tmux.Screen();
}

}  // namespace sample_tmux
