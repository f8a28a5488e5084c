// The data an attached drive stands for: the same data is never attached
// twice, and DOS never creates, truncates or writes a file that lies in it
// (an attached image, a loop device's backing file, a file system on an
// attached disk, one of its partitions or a device built on it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/DataIdentity.h"
#include "host/Disk.h"
#include "host/Dos.h"
#include "host/Launcher.h"
#include "tests/host/CommandLine.h"
#include "tests/host/DiskImages.h"
#include "tests/host/LoopDevice.h"

namespace fs = std::filesystem;
using namespace host;
namespace img = disk_images;

namespace {

using command_line::Parse;

// An int 21h extended open; the DOS error, or 0 when a handle came (closed
// again at once).
uint16_t OpenError(const std::string& name, uint16_t mode, uint16_t action) {
  Regs r;
  r.ax = 0x6C00;
  r.bx = mode;
  // The low digit says what to do with an existing file (1 opens, 2 truncates), the high digit
  // what to do with a missing one (0 fails, 1 creates). So 0x01 only opens, 0x10 only creates, and
  // 0x12 truncates or creates.
  r.dx = action;
  r.name = name.c_str();
  Int21(r);
  // AX holds the error code when carry is set and the new handle otherwise, so carry has to be
  // looked at first.
  if (r.carry) return r.ax;
  Regs c;
  c.ax = 0x3E00;
  c.bx = r.ax;
  Int21(c);
  return 0;
}

// The tag and the process id keep tests running at the same time apart. Whatever an earlier
// process with the same id left there is removed before the directory is made.
class TempDir {
 public:
  explicit TempDir(const std::string& tag)
      : path(fs::temp_directory_path() / ("brindemar-" + tag + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    // The overload with an error code does not report a failed removal by throwing, which would
    // end the program from a destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  fs::path path;
};

void MakeFile(const std::string& path, std::size_t bytes) {
  // The stream is a temporary, so it is flushed and closed when the statement ends, and the file
  // has its full size when the next call looks at it.
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  // EXPECT rather than ASSERT, because ASSERT can only return from a void function. After a
  // failure the caller goes on with the zeroed structure.
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A /sys of its own: sda with the partitions sda1 and sda2, a device-mapper
// device dm-0 built on sda1, a disk sdb, and loop0 over `backing`.
void MakeSysTree(const fs::path& sys, const std::string& backing) {
  // Makes a device's directory with its number in `dev`, and the link by number that leads to it.
  // For 8:1 the link dev/block/8:1 points to ../../devices/sda/sda1, which is resolved from
  // dev/block and so stays inside this tree.
  auto device = [&](const std::string& dir, const std::string& number) {
    fs::create_directories(sys / "devices" / dir);
    std::ofstream(sys / "devices" / dir / "dev") << number << "\n";
    fs::create_directories(sys / "dev/block");
    fs::create_directory_symlink("../../devices/" + dir, sys / "dev/block" / number);
  };
  device("sda", "8:0");
  device("sda/sda1", "8:1");
  device("sda/sda2", "8:2");
  device("dm-0", "253:0");
  device("sdb", "8:16");
  device("loop0", "7:0");
  // In sysfs a `partition` file marks a directory as a partition, and the directory above it is
  // the whole disk.
  std::ofstream(sys / "devices/sda/sda1/partition") << "1\n";
  std::ofstream(sys / "devices/sda/sda2/partition") << "2\n";
  // The link between dm-0 and sda1 is given from both ends, as sysfs does: sda1 lists dm-0 under
  // holders, and dm-0 lists sda1 under slaves.
  fs::create_directories(sys / "devices/sda/sda1/holders");
  fs::create_directory_symlink("../../../dm-0", sys / "devices/sda/sda1/holders/dm-0");
  fs::create_directories(sys / "devices/dm-0/slaves");
  fs::create_directory_symlink("../../sda/sda1", sys / "devices/dm-0/slaves/sda1");
  fs::create_directories(sys / "devices/loop0/loop");
  std::ofstream(sys / "devices/loop0/loop/backing_file") << backing << "\n";
}

struct stat DeviceStat(unsigned major, unsigned minor) {
  struct stat st {};
  st.st_mode = S_IFBLK | 0600;
  // st_rdev is the device the node stands for, while st_dev is only the file system that holds the
  // node. All the nodes share one st_dev, so that field cannot tell them apart.
  st.st_rdev = makedev(major, minor);
  st.st_dev = makedev(0, 5);
  st.st_ino = 1000 + minor + 100 * major;  // a node of its own
  return st;
}

struct stat FileOn(unsigned major, unsigned minor) {
  struct stat st {};
  st.st_mode = S_IFREG | 0644;
  // For a regular file st_dev is the device its file system is on. The inode number is the same
  // for every such file, so only the device number differs.
  st.st_dev = makedev(major, minor);
  st.st_ino = 12;
  return st;
}

TEST(AttachedData, PartitionsHoldersAndLoopBackingFilesFromSys) {
  TempDir dir("sys");
  std::string backing = dir / "backing.img";
  MakeFile(backing, 4096);
  MakeSysTree(dir.path / "sys", backing);
  SystemFiles system{(dir.path / "sys").string(), "/nonexistent"};
  DataIdentity sda = IdentityOf(DeviceStat(8, 0), system);
  DataIdentity sda1 = IdentityOf(DeviceStat(8, 1), system);
  DataIdentity sda2 = IdentityOf(DeviceStat(8, 2), system);
  DataIdentity dm = IdentityOf(DeviceStat(253, 0), system);
  DataIdentity sdb = IdentityOf(DeviceStat(8, 16), system);
  DataIdentity loop = IdentityOf(DeviceStat(7, 0), system);
  DataIdentity file = IdentityOf(StatOf(backing), system);

  // Being the same data means overlapping, not being equal, and it does not carry over: sda
  // overlaps both sda1 and sda2, yet these two do not overlap each other.
  struct Pair {
    const char* name;
    const DataIdentity& a;
    const DataIdentity& b;
    bool same;
  } pairs[] = {
      {"a disk and its partition", sda, sda1, true},
      {"two partitions of one disk", sda1, sda2, false},
      {"a disk and a device built on its partition", dm, sda, true},
      {"a partition and a device built on the other", dm, sda2, false},
      {"two disks", sda, sdb, false},
      {"a loop device and its backing file", file, loop, true},
      {"a loop device and a disk", loop, sda, false},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(SameData(p.a, p.b), p.same) << p.name;
    // The answer must not depend on which of the two was attached first, so both orders are asked.
    EXPECT_EQ(SameData(p.b, p.a), p.same) << p.name;
  }

  // Here the question is where a file's file system lies. A file on 253:0 is on dm-0, which is
  // built on sda1, a part of sda, so it lies in either of them when attached. A file on 8:2 shares
  // only the disk with sda1 and stays outside.
  struct Place {
    const char* name;
    std::vector<DataIdentity> attached;
    struct stat file;
    bool inside;
  } places[] = {
      {"a file on a partition of an attached disk", {sda}, FileOn(8, 1), true},
      {"a file on a device built on an attached disk", {sda}, FileOn(253, 0), true},
      {"a file on an attached partition", {sda1}, FileOn(8, 1), true},
      {"a file on the other partition", {sda1}, FileOn(8, 2), false},
      {"a file on a device built on an attached partition", {sda1}, FileOn(253, 0), true},
      {"a file on another disk", {sda}, FileOn(8, 16), false},
      {"a file inside an attached image mounted through a loop device", {file}, FileOn(7, 0), true},
      {"the backing file of an attached loop device", {loop}, StatOf(backing), true},
      {"a file beside it", {sdb}, StatOf(backing), false},
  };
  for (const Place& p : places) EXPECT_EQ(LiesIn(p.file, p.attached, system), p.inside) << p.name;
}

TEST(AttachedData, TheSameFileIsNotAttachedTwice) {
  TempDir dir("twice");
  std::string a = dir / "a.img", b = dir / "b.img";
  MakeFile(a, 64 * 512);
  MakeFile(b, 64 * 512);
  // The hard link has the same inode as a.img and the symlink leads to it, so these names differ
  // as text but reach the same data.
  ASSERT_EQ(::link(a.c_str(), (dir / "link.img").c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), (dir / "sym.img").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{a, b}, true},
      {{a, a + ":ro"}, false},
      {{a, dir / "link.img"}, false},
      {{dir / "sym.img", a}, false},
      {{"--floppy", a, a}, false},
      {{a, (dir.path / "." / "a.img").string()}, false},
  };
  for (const Case& c : cases) {
    LaunchSetup setup = Parse(c.args);
    // The command line itself must parse, so that a refusal can only come from attaching.
    ASSERT_TRUE(setup.error.empty()) << setup.error;
    std::string error;
    EXPECT_EQ(AttachFromSetup(setup, error), c.ok) << c.args.back();
    if (!c.ok) {
      EXPECT_NE(error.find("the same data as"), std::string::npos) << error;
      // The message must name the refused drive without its options: everything from the first
      // colon is cut, so "a.img:ro" is looked for as "a.img".
      EXPECT_NE(error.find(c.args.back().substr(0, c.args.back().find(':'))), std::string::npos) << error;
    }
    DetachAllDisks();
  }
}

TEST(AttachedData, ALoopDeviceAndItsBackingFileAreNotAttachedTogether) {
  TempDir dir("loopdup");
  std::string file = dir / "disk.img";
  MakeFile(file, 1 << 20);
  // Two loop devices over one file have different device numbers, and only the common backing file
  // shows that they hold the same data.
  loopdevice::Loop loop(file), second(file);
  if (loop.path.empty() || second.path.empty()) GTEST_SKIP() << loop.why << second.why;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {loop.path, file}, {file, loop.path}, {loop.path, second.path}}) {
    std::string error;
    EXPECT_FALSE(AttachFromSetup(Parse(args), error)) << args[0] << " " << args[1];
    // The drive named after "the same data as" is the first argument, the one already attached.
    EXPECT_NE(error.find("the same data as " + args[0]), std::string::npos) << error;
    DetachAllDisks();
  }
}

// The DOS state, the protected files and the drives belong to the process, not to a test object.
// They are cleared on both sides of a test, also when an ASSERT ended it early.
class AttachedDataDos : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDos();
    ClearProtectedFiles();
  }
  void TearDown() override {
    ResetDos();
    ClearProtectedFiles();
    DetachAllDisks();
  }
};

TEST_F(AttachedDataDos, TheBackingFileOfAnAttachedLoopDeviceIsNeitherWrittenNorTruncated) {
  TempDir dir("backing");
  std::string file = dir / "disk.img";
  MakeFile(file, 1 << 20);
  loopdevice::Loop loop(file);
  if (loop.path.empty()) GTEST_SKIP() << loop.why;
  std::string error;
  ASSERT_TRUE(AttachDisk(0x80, loop.path, DriveOptions{}, error)) << error;
  EXPECT_EQ(OpenError(file, 0, 0x01), 0) << "reading it is fine";
  EXPECT_EQ(OpenError(file, 1, 0x01), doserr::InAttachedData);
  EXPECT_EQ(OpenError(file, 2, 0x01), doserr::InAttachedData);
  // This action would truncate the file if the open went through, so the size is checked
  // afterwards as well as the error.
  EXPECT_EQ(OpenError(file, 2, 0x12), doserr::InAttachedData);
  EXPECT_EQ(fs::file_size(file), 1u << 20) << "not truncated";
}

TEST_F(AttachedDataDos, AFileSystemMountedFromAnAttachedDiskGetsNoNewOrChangedFiles) {
  TempDir dir("mounted");
  std::string file = dir / "ext4.img";
  MakeFile(file, 8 << 20);
  int status = 0;
  std::string out = loopdevice::Run("PATH=$PATH:/sbin:/usr/sbin mkfs.ext4 -q -F '" + file + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  loopdevice::Loop loop(file);
  if (loop.path.empty()) GTEST_SKIP() << loop.why;
  std::string mnt = dir / "mnt";
  loopdevice::Mount mount(loop.path, mnt);
  if (!mount.mounted) GTEST_SKIP() << mount.why;
  // Written straight through the host before a drive is attached, so that there is an existing
  // file to refuse.
  MakeFile(mnt + "/old.txt", 10);
  // Attached as the loop device, or as the image file it is mounted from.
  for (const std::string& drive : {loop.path, file}) {
    SCOPED_TRACE(drive);
    std::string error;
    ASSERT_TRUE(AttachDisk(0x80, drive, DriveOptions{}, error)) << error;
    EXPECT_EQ(OpenError(mnt + "/new.bin", 2, 0x10), doserr::InAttachedData);
    // The error alone would not show whether the file had been created before the open was
    // refused.
    EXPECT_FALSE(fs::exists(mnt + "/new.bin"));
    EXPECT_EQ(OpenError(mnt + "/old.txt", 1, 0x01), doserr::InAttachedData);
    EXPECT_EQ(OpenError(mnt + "/old.txt", 2, 0x12), doserr::InAttachedData);
    EXPECT_EQ(fs::file_size(mnt + "/old.txt"), 10u);
    EXPECT_EQ(OpenError(mnt + "/old.txt", 0, 0x01), 0) << "reading is fine";
    EXPECT_EQ(OpenError(dir / "beside.bin", 2, 0x10), 0) << "outside the disk";
    // Action 0x10 fails on an existing file, so the second pass needs this one gone to create it
    // again.
    fs::remove(dir / "beside.bin");
    DetachAllDisks();
    // Nothing protected for the loop device may remain, or the pass with the image file could
    // succeed because of it.
    ClearProtectedFiles();
  }
}

}  // namespace
