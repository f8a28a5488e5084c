#include "host/Launcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/Disk.h"
#include "tests/host/CommandLine.h"
#include "tests/host/DiskImages.h"
#include "tests/host/LoopDevice.h"

using namespace host;
namespace img = disk_images;

namespace {

using command_line::Parse;

TEST(Launcher, CommandLines) {
  std::string image = img::Stamped(64);
  struct Case {
    std::vector<std::string> args;
    bool ok;
    size_t disks;
  } cases[] = {
      {{}, true, 0},
      {{image, image + ":ro,noext"}, true, 2},
      {{"--floppy", image, image}, true, 2},
      {{"--floppy=" + image + ":ro"}, true, 1},
      {{"--help"}, true, 0},
      {{"--", "-odd-name.img"}, true, 1},
      {{"--bogus"}, false, 0},
      {{"--floppy"}, false, 0},
      {{"--floppy", image, "--floppy", image, "--floppy", image}, false, 0},
      {{image + ":rw"}, false, 0},
      {{image + ":chs=1/2"}, false, 0},
      {{":ro"}, false, 0},
  };
  for (const Case& c : cases) {
    LaunchSetup s = Parse(c.args);
    EXPECT_EQ(s.error.empty(), c.ok) << c.args.size() << " " << s.error;
    if (c.ok) {
      EXPECT_EQ(s.disks.size(), c.disks);
    }
  }
  std::string floppy = img::Stamped(2880);
  LaunchSetup s = Parse({"--floppy", floppy + ":ro", image + ":noext"});
  ASSERT_EQ(s.disks.size(), 2u);
  EXPECT_TRUE(s.disks[0].floppy);
  EXPECT_EQ(s.disks[0].path, floppy);
  EXPECT_EQ(s.disks[0].options, "ro");
  EXPECT_EQ(s.disks[1].options, "noext");

  std::string error;
  ASSERT_TRUE(AttachFromSetup(s, error)) << error;
  std::string help = HelpText("brindemar-ntfs");
  EXPECT_NE(help.find("00h"), std::string::npos);
  EXPECT_NE(help.find("80h"), std::string::npos);
  EXPECT_NE(help.find(image), std::string::npos);
  EXPECT_NE(help.find("Ctrl+Break"), std::string::npos);
  AddHelpText("A line of another part of the machine.");
  EXPECT_NE(HelpText("x").find("A line of another part"), std::string::npos);
  DetachAllDisks();

  EXPECT_FALSE(AttachFromSetup(Parse({"/nonexistent.img"}), error));
  EXPECT_NE(error.find("/nonexistent.img"), std::string::npos);
}

TEST(Launcher, WholeDisksFromSysBlock) {
  std::string sys = img::Dir() + "/sysblock-" + std::to_string(::getpid());
  for (const char* name : {"sdb", "sda", "nvme0n1", "nvme0c0n1", "vda", "mmcblk0", "mmcblk0boot0",
                           "loop0", "loop1", "ram0", "zram0", "dm-0", "md0", "sr0", "sda1"}) {
    ASSERT_EQ(std::system(("mkdir -p " + sys + "/" + name).c_str()), 0);
  }
  ASSERT_EQ(std::system(("mkdir -p " + sys + "/loop1/loop && touch " + sys + "/loop1/loop/backing_file").c_str()), 0);
  std::vector<std::string> want = {"/dev/loop1", "/dev/mmcblk0", "/dev/nvme0n1", "/dev/sda",
                                   "/dev/sdb",   "/dev/vda"};
  EXPECT_EQ(WholeDisks(sys), want);
  ASSERT_EQ(std::system(("rm -rf " + sys).c_str()), 0);
}

TEST(Launcher, TheProgramEndsWithStatusTwoOnBadArguments) {
  std::string program = std::string(BRINDEMAR_BINARY_DIR) + "/brindemar-ntfs";
  auto run = [&](const std::string& args) {
    int rc = std::system((program + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  std::string image = img::Stamped(64);
  EXPECT_EQ(run("--bogus"), 2);
  EXPECT_EQ(run("/nonexistent.img"), 2);
  EXPECT_EQ(run(image + ":chs=0/1/1"), 2);
  EXPECT_EQ(run("--help " + image), 0);
}

}  // namespace

namespace {

std::string Program() { return std::string(BRINDEMAR_BINARY_DIR) + "/brindemar-ntfs"; }

// Runs the program without a terminal (setsid: no controlling terminal, no
// input); its standard output and error and the exit status.
struct Ran {
  std::string out, err;
  int status = -1;
};
Ran RunProgram(const std::string& args, const std::string& environment = "") {
  std::string base = img::Dir() + "/run-" + std::to_string(::getpid());
  std::string cmd = (environment.empty() ? "" : "env " + environment + " ") + "setsid -w " + Program() + " " +
                    args + " </dev/null >" + base + ".out 2>" + base + ".err";
  int rc = std::system(cmd.c_str());
  Ran r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  for (auto [path, text] : {std::pair{base + ".out", &r.out}, std::pair{base + ".err", &r.err}}) {
    std::ifstream in(path);
    text->assign(std::istreambuf_iterator<char>(in), {});
    ::unlink(path.c_str());
  }
  return r;
}

TEST(Launcher, AFloppyAloneAttachesOnlyTheFloppy) {
  // As root a loop device with a backing file makes sure the machine has a
  // whole disk that the launcher could take.
  std::string backing = img::Copy(img::Stamped(64), "whole-disk");
  img::Scoped remove(backing);
  loopdevice::Loop loop(backing);
  std::string floppy = img::Stamped(2880);
  std::string error;
  ASSERT_TRUE(AttachFromSetup(Parse({"--floppy", floppy}), error)) << error;
  std::vector<AttachedDrive> drives = AttachedDrives();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].drive, 0x00);
  DetachAllDisks();
  if (loop.path.empty()) return;
  // With no drive named at all the whole disks come, that loop device among them.
  ASSERT_TRUE(AttachFromSetup(Parse({}), error)) << error;
  drives = AttachedDrives();
  EXPECT_TRUE(std::any_of(drives.begin(), drives.end(), [&](const AttachedDrive& d) { return d.path == loop.path; }));
  DetachAllDisks();
}

TEST(Launcher, NoDriveAtAllIsSaidBeforeTheScreenStarts) {
  std::string sys = img::Dir() + "/sysblock-none-" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("mkdir -p " + sys + "/sdzz " + sys + "/vdzz").c_str()), 0);
  LaunchSetup setup = Parse({});
  setup.sysBlock = sys;  // whole disks that cannot be opened
  std::string error;
  EXPECT_FALSE(AttachFromSetup(setup, error));
  EXPECT_NE(error.find("none of the machine's disks could be opened"), std::string::npos) << error;
  EXPECT_TRUE(AttachedDrives().empty());
  setup.help = true;  // the help shows an empty map instead
  EXPECT_TRUE(AttachFromSetup(setup, error));
  ASSERT_EQ(std::system(("rm -rf " + sys).c_str()), 0);
}

TEST(Launcher, HelpFitsEightyColumnsAndTellsTheLimits) {
  // The images at a long path, as a checkout may lie at one: the lines that
  // name them are as long as they are, the others fit.
  const std::string deep = img::Dir() + "/help-" + std::to_string(::getpid()) + "-" + std::string(100, 'd');
  ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
  const std::string image = deep + "/disk.img", floppy = deep + "/floppy.img";
  ASSERT_EQ(::link(img::Stamped(64).c_str(), image.c_str()), 0);
  ASSERT_EQ(::link(img::Stamped(2880).c_str(), floppy.c_str()), 0);
  Ran r = RunProgram("--help " + image + ":noext,ro --floppy " + floppy);
  std::system(("rm -rf '" + deep + "'").c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // A path is as long as it is: the checkout may lie anywhere.
    if (line.find(image) != std::string::npos || line.find(floppy) != std::string::npos) continue;
    size_t columns = 0;
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
  for (const char* text : {"cylinders\n              1-1024, heads 1-255, sectors per track 1-63",
                           "a power of two from 128\n              to 2048", "at least 80 x 25",
                           "HOST_SCRIPT=FILE", "80h  image", "00h  floppy", ", ro, noext"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

TEST(Launcher, HelpWithABadDiskPrintsTheHelpAndTheError) {
  for (const char* args : {"--help /nonexistent.img", "--help --bogus"}) {
    Ran r = RunProgram(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.out.find("Usage: brindemar-ntfs"), std::string::npos) << args << ": " << r.out;
    EXPECT_NE(r.err.find("brindemar-ntfs: "), std::string::npos) << args << ": " << r.err;
  }
  EXPECT_NE(RunProgram("--help /nonexistent.img").err.find("/nonexistent.img"), std::string::npos);
}

// The views of the open disk live in the program's heap until the process is
// gone: a sanitizer build's leak check at the very end sees what they hold,
// and a quit with a disk open ends with status 0 and no leak report.
TEST(Launcher, AQuitWithADiskOpenLeavesNoLeakReport) {
  std::string script = img::Dir() + "/quit-" + std::to_string(::getpid()) + ".script";
  img::Scoped remove(script);
  std::ofstream(script) << "key Enter\nidle 5\nkey Esc\nidle 5\nkey Alt+X\n";
  Ran r = RunProgram(img::Stamped(2048), "ASAN_OPTIONS=detect_leaks=1 HOST_DUMP=/dev/null HOST_SCRIPT=" + script);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

// What the disk layer cannot serve is said when the program starts: sectors
// above 2048 bytes are refused with the range, and the bytes at the end of
// an image that no whole sector covers are named on the message line.
TEST(Launcher, SectorSizesAndImageTailsAreSaidAtStart) {
  Ran refused = RunProgram(img::Stamped(64, 4096) + ":ss=4096");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("ss= wants a power of two from 128 to 2048"), std::string::npos) << refused.err;

  // 64 sectors and 300 bytes.
  std::string odd = img::Copy(img::Stamped(64), "tail");
  img::Scoped removeOdd(odd);
  {
    std::ofstream(odd, std::ios::app) << std::string(300, 'x');
  }
  std::string script = img::Dir() + "/tail-" + std::to_string(::getpid()) + ".script";
  img::Scoped removeScript(script);
  std::ofstream(script) << "idle 5\nexpect row 24 \"Drive 0x80: last 300 bytes not reached (short of a "
                           "512-byte sector)\"\nkey Esc\nidle 5\n";
  Ran tail = RunProgram(odd, "HOST_DUMP=/dev/null HOST_SCRIPT=" + script);
  EXPECT_EQ(tail.status, 0) << tail.err;
  EXPECT_NE(RunProgram("--help " + odd).out.find("last 300 bytes not reached (short of a 512-byte sector)"),
            std::string::npos);
  // A whole image says nothing.
  std::string error;
  ASSERT_TRUE(AttachFromSetup(Parse({img::Stamped(64)}), error)) << error;
  EXPECT_EQ(StartupNotice(), "");
  DetachAllDisks();

  // A block device of 4096-byte sectors, as a 4Kn disk has them.
  std::string backing = img::Copy(img::Stamped(64, 4096), "four-k");
  img::Scoped removeBacking(backing);
  if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  const std::string loop = loopdevice::Run("PATH=$PATH:/sbin:/usr/sbin losetup -f --show --sector-size 4096 '" +
                                           backing + "' 2>&1");
  if (loop.rfind("/dev/loop", 0) != 0) GTEST_SKIP() << "losetup: " << loop;
  EXPECT_FALSE(AttachFromSetup(Parse({loop}), error));
  EXPECT_EQ(error, loop + ": its sectors are 4096 bytes; the program reads sectors of at most 2048 bytes");
  loopdevice::Run("PATH=$PATH:/sbin:/usr/sbin losetup -d " + loop + " 2>&1");
}

TEST(Launcher, WithoutATerminalTheProgramSaysWhoItIsAndHowToRunHeadless) {
  Ran r = RunProgram(img::Stamped(64));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("brindemar-ntfs: This program needs a terminal.", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("HOST_SCRIPT=FILE"), std::string::npos) << r.err;
}

}  // namespace
