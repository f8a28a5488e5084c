#include "host/Launcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "host/Disk.h"
#include "tests/host/DiskImages.h"

using namespace host;
namespace img = disk_images;

namespace {

LaunchSetup Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "brindemar-ntfs");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseCommandLine(int(argv.size()), argv.data());
}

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
  LaunchSetup s = Parse({"--floppy", image + ":ro", image + ":noext"});
  ASSERT_EQ(s.disks.size(), 2u);
  EXPECT_TRUE(s.disks[0].floppy);
  EXPECT_EQ(s.disks[0].path, image);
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
