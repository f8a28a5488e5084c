// The launcher: the machine's set-up from the command line (drives to attach,
// --help), then the program's main block, then the exit chain.
#pragma once

#include <string>
#include <vector>

namespace host {

using ProgramMain = void (*)();

// Parses the command line, sets up the machine, runs `programMain` and ends
// the process through the exit chain. `programName` is used by --help.
// Bad arguments end the process with a message and exit status 2.
[[noreturn]] void Launch(int argc, char** argv, const char* programName, ProgramMain programMain);

// Adds a line to the --help text (for example the keys a terminal cannot
// send and what stands for them). Call before Launch.
void AddHelpText(const char* line);

// The machine's whole disks, as /dev paths in name order: sd*, vd*, nvme*n*,
// mmcblk* and loop* devices with a backing file, from `sysBlock`.
std::vector<std::string> WholeDisks(const std::string& sysBlock = "/sys/block");

// The result of parsing a command line, for Launch and for tests.
struct LaunchSetup {
  bool help = false;
  std::string error;  // non-empty: bad arguments
  struct Disk {
    std::string path;
    std::string options;
    bool floppy = false;
  };
  std::vector<Disk> disks;
  std::string sysBlock = "/sys/block";  // where the whole disks are listed
};
LaunchSetup ParseCommandLine(int argc, char** argv);

// Attaches what `setup` names, or the whole disks when it names no drive at
// all (floppies included). False, with a message in `error`, when a named
// disk cannot be used, names data attached already, or when no drive is
// named and none of the whole disks can be opened (unless help is asked).
bool AttachFromSetup(const LaunchSetup& setup, std::string& error);

// What the program says on its message line when it starts: the images
// whose last bytes no call reaches (their size is not a whole number of
// sectors). Empty when there is nothing to say.
std::string StartupNotice();

// The --help text, with the map of the drives attached now.
std::string HelpText(const char* programName);

}  // namespace host
