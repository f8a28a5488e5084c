// Shell commands for the NTFS tests, benchmarks and tools: the oracles
// (sleuthkit, ntfs-3g's tools) and the image kit run through them.
#pragma once

#include <string>

#include "tests/support/CommandOutput.h"

namespace ntfs_test {

// The output of a shell command; `ok` tells whether it exited with 0.
inline std::string Shell(const std::string& command, bool* ok = nullptr) {
  int status = -1;
  std::string out = test_support::CommandOutput(command, &status);
  if (ok) *ok = status == 0;
  return out;
}

// The format tools live in sbin, which a user's PATH may lack.
inline std::string Tools() { return "PATH=\"$PATH:/sbin:/usr/sbin\" "; }

// A command that may use the format tools.
inline std::string RunShell(const std::string& command, bool* ok = nullptr) { return Shell(Tools() + command, ok); }

}  // namespace ntfs_test
