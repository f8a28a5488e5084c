// brindemar-ntfs under tmux: from the drive box it opens with to the disk
// window of the first drive, with no Partitions dialog in front.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TmuxSession.h"

namespace disk_window_tmux {

// Enter in the drive box; a hard disk's window may open with the
// Partitions dialog in front (drawn with the window's first frame), which
// Esc closes.
inline void OpenDiskWindow(const tmuxsession::Tmux& tmux) {
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("v01.35(ntfs)")) << tmux.Screen();
  if (tmux.Screen().find("FSystem") != std::string::npos) {
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("FSystem", false)) << tmux.Screen();
  }
}

}  // namespace disk_window_tmux
