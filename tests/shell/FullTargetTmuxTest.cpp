// Write sectors to file onto a file system that fills up, in the real
// program in tmux: the program runs in a mount namespace of its own with a
// 1 MiB tmpfs over the target folder (which needs root or user namespaces;
// without them the test skips saying why). The copy of an 8 MiB disk stops
// with its message, and the file holds a prefix of the disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/DiskImages.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
namespace img = disk_images;
using tmuxsession::Tmux;
using tmuxsession::WaitUntil;

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FullTargetTmux, ACopyOntoAFullFileSystemStopsWithItsMessageAndLeavesAPrefix) {
  ASSERT_TRUE(tmuxsession::HaveTmux());
  const std::string binary = tmuxsession::BuiltProgram("brindemar-ntfs");
  ASSERT_TRUE(fs::exists(binary));
  constexpr uint32_t Sectors = 16384;  // 8 MiB
  const std::string image = img::Stamped(Sectors);
  ASSERT_FALSE(image.empty());
  char folder[] = "/tmp/brindemar-full-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  struct Removed {
    const char* path;
    ~Removed() { fs::remove_all(path); }
  } removed{folder};
  const std::string target = std::string(folder) + "/small";
  fs::create_directories(target);
  // The program in a mount namespace of its own, a small tmpfs over the
  // target folder; what the mount said when it could not be made.
  const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -rm";
  const std::string why = std::string(folder) + "/why";
  Tmux tmux("full-target",
            tmuxsession::Held(unshare + " sh -c \\\"mount -t tmpfs -o size=1m tmpfs " + target + " 2>" + why +
                              " && exec env ASAN_OPTIONS=detect_leaks=0 " + binary + " " + image + "\\\""),
            80, 25);
  ASSERT_TRUE(WaitUntil([&] {
    const std::string screen = tmux.Screen();
    return screen.find("Select drive") != std::string::npos || screen.find("EXIT=") != std::string::npos;
  })) << tmux.Screen();
  if (tmux.Screen().find("EXIT=") != std::string::npos) {
    std::ifstream reason(why);
    GTEST_SKIP() << "no small file system to fill: " << std::string(std::istreambuf_iterator<char>(reason), {});
  }
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("v01.35(ntfs)")) << tmux.Screen();
  if (tmux.Screen().find("FSystem") != std::string::npos) {
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("FSystem", false)) << tmux.Screen();
  }
  // Tools, Write sectors to file: the whole disk from sector 0.
  tmux.Keys("M-t Up Up Up Enter");
  ASSERT_TRUE(tmux.WaitFor("Select physical sectors")) << tmux.Screen();
  tmux.Keys("End BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace " + std::to_string(Sectors) +
            " Enter");
  ASSERT_TRUE(tmux.WaitFor("Write sectors to file")) << tmux.Screen();
  const std::string dump = target + "/dump.bin";
  tmux.Keys("'" + dump + "' Enter");
  ASSERT_TRUE(tmux.WaitFor("Some errors occured while writing file")) << tmux.Screen();

  // The file as the program sees it, in its own mount namespace: through
  // the root of the program's process, below the pane's shells.
  std::string program;
  for (std::vector<std::string> pids{tmux.Format("#{pane_pid}")}; !pids.empty() && program.empty();) {
    const std::string pid = pids.back();
    pids.pop_back();
    std::error_code error;
    if (fs::read_symlink("/proc/" + pid + "/exe", error).filename() == "brindemar-ntfs") program = pid;
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    for (std::string child; children >> child;) pids.push_back(child);
  }
  ASSERT_FALSE(program.empty()) << "the program under the pane's shells";
  const std::string seen = "/proc/" + program + "/root" + dump;
  ASSERT_TRUE(fs::exists(seen)) << "the program's view of " << dump;
  const std::vector<char> held = Bytes(seen);
  const std::vector<char> disk = Bytes(image);
  EXPECT_GT(held.size(), 0u);
  EXPECT_LE(held.size(), uint64_t(1) << 20) << "no more than the file system holds";
  ASSERT_LE(held.size(), disk.size());
  EXPECT_TRUE(std::equal(held.begin(), held.end(), disk.begin())) << "the file is a prefix of the disk";
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Some errors occured", false)) << tmux.Screen();
  tmux.Keys("M-x");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

}  // namespace
