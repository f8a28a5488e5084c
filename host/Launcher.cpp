/*
 * Turns the command line into a set of attached drives, runs the program on them and ends the
 * process through the exit chain. Launch drives the sequence: ParseCommandLine fills a LaunchSetup
 * without attaching a drive, AttachFromSetup gives the entries their BIOS drive numbers, then
 * either the help text is printed or the session starts and the program's main block runs.
 * Failures travel as text in an error string up to Launch, which has them printed and picks the
 * exit status. The help text and the startup notice read the list of attached drives, so they
 * depend on attaching being done first.
 */
#include "host/Launcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string_view>

#include "host/DataIdentity.h"
#include "host/Disk.h"
#include "host/Machine.h"
#include "host/Session.h"
#include "host/Terminal.h"
#include "host/Video.h"

namespace host {
namespace {

// Built on first use, so that AddHelpText also works from the initializer of a static object,
// before main has begun.
std::vector<std::string>& ExtraHelp() {
  static std::vector<std::string> lines = {
      "Keys a terminal cannot send: Ctrl+\\ stands for Ctrl+Break."};
  return lines;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllLetters(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Tells a whole disk from its partitions by the shape of the name alone. "sda" passes, while
// "sda1" fails on its digit; "nvme0n1" splits at the n into "0" and "1", while "nvme0n1p2" leaves
// "1p2", which is not all digits. A bare prefix fails too, because both helpers reject an empty
// string.
bool IsWholeDiskName(std::string_view name) {
  if (name.starts_with("sd") || name.starts_with("vd")) return AllLetters(name.substr(2));
  if (name.starts_with("mmcblk")) return AllDigits(name.substr(6));
  if (name.starts_with("nvme")) {
    std::string_view rest = name.substr(4);
    size_t n = rest.find('n');
    return n != std::string_view::npos && AllDigits(rest.substr(0, n)) &&
           AllDigits(rest.substr(n + 1));
  }
  if (name.starts_with("loop")) return AllDigits(name.substr(4));
  return false;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Divides by 1024 until the value is below 1024 or the units run out: 1474560 bytes become 1440
// KiB and then "1.4 MiB". Plain bytes are printed without a decimal.
std::string SizeText(uint64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  double v = double(bytes);
  int u = 0;
  while (v >= 1024 && u < 5) {
    v /= 1024;
    ++u;
  }
  char text[32];
  std::snprintf(text, sizeof text, u ? "%.1f %s" : "%.0f %s", v, units[u]);
  return text;
}

// Registered by Launch as an exit procedure. The sync has to come first, while the drives are
// still attached.
void CloseDisks() {
  SyncDisks();
  DetachAllDisks();
}

// Ends through Exit, so that drives attached before the error was found are still closed by the
// exit chain.
[[noreturn]] void BadArguments(const char* programName, const std::string& error) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", programName,
               error.c_str(), programName);
  Exit(2);
}

}  // namespace

void AddHelpText(const char* line) { ExtraHelp().push_back(line); }

// A directory that cannot be opened gives an empty list, not an error. The name filter also drops
// the "." and ".." entries.
std::vector<std::string> WholeDisks(const std::string& sysBlock) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(sysBlock.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (!IsWholeDiskName(name)) continue;
      // A loop device with no file bound to it lacks this entry and has no data to offer.
      if (name.starts_with("loop") && !Exists(sysBlock + "/" + name + "/loop/backing_file")) continue;
      names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir promises no order, and drive numbers are handed out in the order of this list. The
  // sort is by text, so nvme10n1 comes before nvme2n1.
  std::sort(names.begin(), names.end());
  for (std::string& n : names) n = "/dev/" + n;
  return names;
}

LaunchSetup ParseCommandLine(int argc, char** argv) {
  LaunchSetup setup;
  bool options = true;
  auto addDisk = [&](std::string_view arg, bool floppy) {
    LaunchSetup::Disk disk;
    disk.floppy = floppy;
    disk.path = std::string(arg);
    // "DISK:opts" unless the whole argument names an existing file.
    size_t colon = arg.rfind(':');
    // The last colon splits, so "a:b.img:ro" gives the path "a:b.img" and the options "ro".
    if (colon != std::string_view::npos && !Exists(disk.path)) {
      disk.path = std::string(arg.substr(0, colon));
      disk.options = std::string(arg.substr(colon + 1));
    }
    // Reached by an argument such as ":ro", and by an empty one.
    if (disk.path.empty()) {
      setup.error = "empty disk name in \"" + std::string(arg) + "\"";
      return;
    }
    setup.disks.push_back(disk);
  };
  // Stops at the first error, so --help takes effect only when it stands before the bad argument;
  // Launch then prints the help as well as the error.
  for (int i = 1; i < argc && setup.error.empty(); ++i) {
    std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      setup.help = true;
    } else if (options && arg == "--floppy") {
      if (i + 1 >= argc) {
        setup.error = "--floppy needs an image file";
        break;
      }
      // The next argument is taken as the image whatever it looks like, even when it starts with a
      // dash.
      addDisk(argv[++i], true);
    } else if (options && arg.starts_with("--floppy=")) {
      addDisk(arg.substr(9), true);
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      setup.error = "unknown option \"" + std::string(arg) + "\"";
    } else {
      // Reached by plain names, by a lone "-" and by whatever follows "--".
      addDisk(arg, false);
    }
  }
  if (setup.error.empty()) {
    // These limits keep the numbers that AttachFromSetup counts up within their ranges: 128 disks
    // fill 80h to FFh, and one more would wrap to 00h in a byte.
    size_t floppies = std::count_if(setup.disks.begin(), setup.disks.end(),
                                    [](const LaunchSetup::Disk& d) { return d.floppy; });
    if (floppies > 2) setup.error = "at most two floppy images (drives 00h and 01h)";
    if (setup.disks.size() - floppies > 128) setup.error = "at most 128 disks (drives 80h to FFh)";
  }
  if (setup.error.empty()) {
    // A trial parse whose values are dropped, so that a bad option is reported before any drive is
    // attached. AttachFromSetup parses the same text again to use it.
    for (const LaunchSetup::Disk& d : setup.disks) {
      DriveOptions o;
      std::string why;
      if (!ParseDriveOptions(d.options, o, why)) {
        setup.error = d.path + ": " + why;
        break;
      }
    }
  }
  return setup;
}

bool AttachFromSetup(const LaunchSetup& setup, std::string& error) {
  uint8_t nextFloppy = 0x00;
  unsigned nextDisk = 0x80;
  // What each drive attached here stands for, so that no data is attached
  // twice: two drives over one disk would each cache it and lose the
  // other's writes.
  std::vector<std::pair<std::string, DataIdentity>> attached;
  // Fills in `id` and returns the path of the attached drive that holds the same data, or null.
  // The pointer leads into `attached`, so it must be used before the next push_back.
  auto sameAs = [&](const std::string& path, DataIdentity& id) -> const std::string* {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return nullptr;  // AttachDisk says why
    id = IdentityOf(st);
    for (const auto& [other, data] : attached)
      if (SameData(id, data)) return &other;
    return nullptr;
  };
  for (const LaunchSetup::Disk& d : setup.disks) {
    DriveOptions o;
    if (!ParseDriveOptions(d.options, o, error)) {
      error = d.path + ": " + error;
      return false;
    }
    DataIdentity id;
    if (const std::string* other = sameAs(d.path, id)) {
      error = d.path + ": the same data as " + *other +
              ", which is attached already (two drives over one disk would lose writes)";
      return false;
    }
    // Floppies and disks are counted separately: "--floppy a.img b.img c.img" gives 00h, 80h and
    // 81h.
    uint8_t number = d.floppy ? nextFloppy++ : uint8_t(nextDisk++);
    // On failure the drives attached earlier in the loop stay attached; under Launch, CloseDisks
    // detaches them at exit.
    if (!AttachDisk(number, d.path, o, error)) return false;
    attached.push_back({d.path, id});
  }
  // Only a command line that names no drive at all gets the machine's disks.
  if (setup.disks.empty()) {
    for (const std::string& path : WholeDisks(setup.sysBlock)) {
      std::string ignored;
      DataIdentity id;
      if (nextDisk > 0xFF) break;
      if (sameAs(path, id)) continue;  // a second loop device over one file
      // The number moves on only after a success, so a disk that cannot be opened leaves no gap:
      // if sda fails and sdb opens, sdb becomes 80h.
      if (!AttachDisk(uint8_t(nextDisk), path, DriveOptions{}, ignored)) continue;
      ++nextDisk;
      attached.push_back({path, id});
    }
    if (attached.empty() && !setup.help) {
      error = "none of the machine's disks could be opened; name an image file or a block "
              "device you may read";
      return false;
    }
  }
  return true;
}

namespace {

// "last N bytes not reached (short of a S-byte sector)": short enough for
// the message line of an 80-column screen.
std::string TailText(const AttachedDrive& d) {
  return "last " + std::to_string(d.tailBytes) + (d.tailBytes == 1 ? " byte" : " bytes") +
         " not reached (short of a " + std::to_string(d.sectorSize) + "-byte sector)";
}

}  // namespace

std::string StartupNotice() {
  std::string text;
  for (const AttachedDrive& d : AttachedDrives()) {
    if (d.tailBytes == 0) continue;
    char drive[16];
    std::snprintf(drive, sizeof drive, "Drive 0x%02x: ", d.drive);
    if (!text.empty()) text += "; ";
    text += drive + TailText(d);
  }
  return text;
}

std::string HelpText(const char* programName) {
  std::string t;
  t += "Usage: " + std::string(programName) + " [OPTIONS] [DISK[:opts]]...\n";
  t += "Disk editor and data-recovery tool. It works on the BIOS drives of its own\n"
       "emulated PC, which this command line sets up.\n\n"
       "Each DISK (an image file or a block device) becomes hard disk 80h, 81h, ...\n"
       "in order. With no drive named at all, the machine's whole disks (from\n"
       "/sys/block: sd*, nvme*n*, vd*, mmcblk*, and loop* with a backing file; not\n"
       "ram, zram, dm-, md or sr) become 80h upwards; those that cannot be opened\n"
       "are skipped. The same data cannot be attached twice.\n\n"
       "Options:\n"
       "  --floppy IMAGE[:opts]  attach a floppy image as drive 00h (a second as 01h)\n"
       "  --help, -h             show this text and the map of attached drives\n"
       "  --                     the arguments after it are all disks\n\n"
       "Drive options, after DISK and a colon, separated by commas (disk.img:ro,noext):\n"
       "  ro          writes fail as write-protected (BIOS status 03h)\n"
       "  noext       no int 13h extensions: classic cylinder/head/sector calls only\n"
       "  chs=C/H/S   the geometry that int 13h function 08h reports: cylinders\n"
       "              1-1024, heads 1-255, sectors per track 1-63\n"
       "  ss=N        bytes per sector of an image file: a power of two from 128\n"
       "              to 2048 (default 512); the program reads no larger sectors\n\n"
       "Every drive is opened read-only; the first write that you confirm in the\n"
       "program reopens that drive read-write. Where the system refuses that,\n"
       "writes fail as write-protected. Files the program creates can never lie\n"
       "in the data of an attached drive.\n\n";
  t += "It needs a terminal of at least " + std::to_string(MinColumns) + " x " + std::to_string(MinRows) +
       " characters (it uses up to " + std::to_string(MaxColumns) +
       " columns).\nWithout a terminal it runs on a script of input: HOST_SCRIPT=FILE (see\n"
       "README.md).\n\n";
  for (const std::string& line : ExtraHelp()) t += line + "\n";
  t += "\nAttached drives:\n";
  std::vector<AttachedDrive> drives = AttachedDrives();
  if (drives.empty()) t += "  (none: name an image file or a block device you may read)\n";
  for (const AttachedDrive& d : drives) {
    char line[160];
    std::snprintf(line, sizeof line, "  %02Xh  %-6s  %-10s  %u-byte sectors  CHS %u/%u/%u%s%s\n",
                  d.drive, d.drive < 0x80 ? "floppy" : d.blockDevice ? "device" : "image",
                  SizeText(d.sectors * d.sectorSize).c_str(), d.sectorSize, d.cylinders, d.heads,
                  d.sectorsPerTrack, d.readOnly ? ", ro" : "", d.noExt ? ", noext" : "");
    t += line;
    // A path can be of any length, so it is appended here instead of being formatted into the
    // fixed buffer above.
    t += "       " + d.path + "\n";
    if (d.tailBytes) t += "       " + TailText(d) + "\n";
  }
  return t;
}

[[noreturn]] void Launch(int argc, char** argv, const char* programName, ProgramMain programMain) {
  LaunchSetup setup = ParseCommandLine(argc, argv);
  if (!setup.error.empty()) {
    if (setup.help) std::fputs(HelpText(programName).c_str(), stdout);
    BadArguments(programName, setup.error);
  }
  // Registered before the first attach, so that a failure halfway still closes what was opened.
  // The chain runs last-added first, so exit procedures added from here on run while the disks are
  // still attached.
  AddExitProc(CloseDisks);
  std::string error;
  bool attached = AttachFromSetup(setup, error);
  if (setup.help) {
    // The help, and after it what was wrong with the drives named.
    std::fputs(HelpText(programName).c_str(), stdout);
    // Pushes the help out before the error line, which matters when both streams go to the same
    // place.
    std::fflush(stdout);
    if (!attached) std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
    Exit(attached ? 0 : 2);
  }
  if (!attached) BadArguments(programName, error);
  // A session that does not start gives status 1 and the program's main block is never entered; a
  // main block that returns gives 0.
  if (!StartSession(programName)) Exit(1);
  programMain();
  Exit(0);
}

}  // namespace host
