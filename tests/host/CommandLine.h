// The launcher's parse of a command line given as words after the program's
// name, for the launcher and attached-data tests.
#pragma once

#include <string>
#include <vector>

#include "host/Launcher.h"

namespace command_line {

inline host::LaunchSetup Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "brindemar-ntfs");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return host::ParseCommandLine(int(argv.size()), argv.data());
}

}  // namespace command_line
