// The launcher: the machine's set-up from the command line (drives to attach,
// --help), then the program's main block, then the exit chain.
#pragma once

namespace host {

using ProgramMain = void (*)();

// Parses the command line, sets up the machine, runs `programMain` and ends
// the process through the exit chain. `programName` is used by --help.
[[noreturn]] void Launch(int argc, char** argv, const char* programName, ProgramMain programMain);

}  // namespace host
