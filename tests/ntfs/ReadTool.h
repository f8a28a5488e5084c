// brindemar-ntfsread for the tests: where the test run built it, and the
// SHA-256 of what a command (it, or an oracle such as icat) prints.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/ntfs/Shell.h"

namespace ntfs_test {

inline std::string ReadTool() {
  const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
  return std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/tests/ntfs/brindemar-ntfsread";
}

// The SHA-256 (hex) of what `command` prints on standard output, through a
// file of this process's own; `ok` tells whether the command exited with 0.
inline std::string OutputSha256(const std::string& command, bool* ok = nullptr) {
  const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
  const std::string out = std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/output-" + std::to_string(getpid()) + ".bin";
  const std::string sum = RunShell(command + " 2>/dev/null >'" + out + "'; s=$?; sha256sum <'" + out + "'; rm -f '" +
                                       out + "'; exit $s",
                                   ok);
  return sum.substr(0, sum.find(' '));
}

}  // namespace ntfs_test
