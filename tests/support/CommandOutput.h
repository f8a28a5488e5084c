// What a shell command run by a test writes on its standard output: the
// oracles (sleuthkit, ntfs-3g's tools, sfdisk, mtools), the image kit and
// tmux.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

// Runs `command` through the shell from the working folder. `status`, when
// given, gets its status as pclose gives it (0 when it exited with 0), or -1
// when it could not be started.
inline std::string CommandOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  int rc = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[65536];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    rc = ::pclose(pipe);
  }
  if (status) *status = rc;
  return out;
}

}  // namespace test_support
