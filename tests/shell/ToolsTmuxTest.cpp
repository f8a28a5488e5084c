// The Tools menu of the real program in tmux, on a private copy of the kit's
// sample disk: the boot-signature search and Search again find the sectors
// sigfind lists; Write sectors to file gives the bytes dd gives; Fill zero
// sectors asks first, a Cancel leaves the image as it was and the drive
// open read-only, and an OK zeroes exactly the sectors chosen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/DiskImages.h"
#include "tests/shell/DiskWindowTmux.h"
#include "tests/shell/RecordOracle.h"
#include "tests/support/NtfsKit.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
using tmuxsession::Repeat;
using tmuxsession::Tmux;
using tmuxsession::WaitUntil;

std::string Binary() { return tmuxsession::BuiltProgram("brindemar-ntfs"); }

// The program on the image, its window open on the hard disk.
class ToolsTmux : public ::testing::Test {
 protected:
  void Start(const std::string& image, const std::string& name) {
    ASSERT_TRUE(tmuxsession::HaveTmux());
    ASSERT_TRUE(fs::exists(Binary()));
    tmux = std::make_unique<Tmux>(
        name, tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + Binary() + " '" + image + "'"), 80, 25);
    disk_window_tmux::OpenDiskWindow(*tmux);
  }
  void Quit() {
    tmux->Keys("M-x");
    EXPECT_TRUE(tmux->WaitFor("EXIT=0")) << tmux->Screen();
  }
  // The Tools menu's item `fromLast` places from its end, and the special
  // sector submenu's.
  void Tools(int fromLast) { tmux->Keys("M-t" + Repeat("Up", fromLast) + " Enter"); }
  void GotoSector(int64_t sector) {
    tmux->Keys("M-p");
    ASSERT_TRUE(tmux->WaitFor("Goto physical sector")) << tmux->Screen();
    tmux->Keys("End" + Repeat("BSpace", 10) + " " + std::to_string(sector) + " Enter");
    ASSERT_TRUE(tmux->WaitFor(" phys.sec:" + std::to_string(sector))) << tmux->Screen();
  }
  // The sector of the hit text on the screen, -1 for "Not found", -2 for
  // neither.
  int64_t HitShown() {
    const std::string screen = tmux->Screen();
    std::smatch m;
    if (std::regex_search(screen, m, std::regex(R"(Phys\. sector: +(\d+) +\d+%  <Ctrl\+G> - search next)")))
      return std::stoll(m[1]);
    return screen.find("Not found") != std::string::npos ? -1 : -2;
  }
  // The program's process: below the pane's shells.
  std::string ProgramPid() {
    std::vector<std::string> pids{tmux->Format("#{pane_pid}")};
    while (!pids.empty()) {
      const std::string pid = pids.back();
      pids.pop_back();
      std::error_code error;
      if (fs::read_symlink("/proc/" + pid + "/exe", error).filename() == "brindemar-ntfs") return pid;
      std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
      for (std::string child; children >> child;) pids.push_back(child);
    }
    return "";
  }
  // Whether the program holds the image open for writing: the access mode
  // of its descriptor of the image.
  bool ImageOpenForWriting(const std::string& image) {
    const std::string pid = ProgramPid();
    EXPECT_FALSE(pid.empty()) << "the program under the pane's shells";
    if (pid.empty()) return false;
    bool writing = false, found = false;
    for (const auto& fd : fs::directory_iterator("/proc/" + pid + "/fd")) {
      std::error_code error;
      if (fs::read_symlink(fd.path(), error) != fs::path(image)) continue;
      found = true;
      std::ifstream info("/proc/" + pid + "/fdinfo/" + fd.path().filename().string());
      std::string key, flags;
      while (info >> key >> flags)
        if (key == "flags:") writing = writing || (std::stoul(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY;
    }
    EXPECT_TRUE(found) << "the image is open";
    return writing;
  }

  std::unique_ptr<Tmux> tmux;
};

TEST_F(ToolsTmux, TheBootSignatureSearchAndSearchAgainFindTheSectorsSigfindLists) {
  const std::string image = ntfs_kit::Image("sample");
  ASSERT_FALSE(image.empty());
  const std::vector<int32_t> sigfind = sector_rig::SigfindBlocks("-o 510 55AA", image);
  ASSERT_GT(sigfind.size(), 5u);
  ASSERT_EQ(sigfind.front(), 0) << "the cursor's sector, where the search starts behind";
  Start(image, "search");
  // Tools, Search special sector, Search boot signature.
  Tools(6);
  tmux->Keys(Repeat("Up", 5) + " Enter");
  std::vector<int64_t> hits;
  for (;;) {
    int64_t shown = -2;
    const int64_t last = hits.empty() ? 0 : hits.back();
    ASSERT_TRUE(WaitUntil([&] {
      shown = HitShown();
      return shown == -1 || shown > last;
    })) << tmux->Screen();
    if (shown == -1) break;
    hits.push_back(shown);
    ASSERT_TRUE(tmux->WaitFor(" phys.sec:" + std::to_string(shown))) << "the view is at the hit\n" << tmux->Screen();
    ASSERT_LT(hits.size(), sigfind.size()) << "more hits than sigfind lists";
    tmux->Keys("C-g");
  }
  EXPECT_EQ(hits, std::vector<int64_t>(sigfind.begin() + 1, sigfind.end()));
  Quit();
}

TEST_F(ToolsTmux, SectorsToFileEqualDdAndFillZeroSectorsAsksAndChangesExactlyThoseSectors) {
  const std::string pristine = ntfs_kit::Image("sample");
  ASSERT_FALSE(pristine.empty());
  disk_images::Scoped copy(disk_images::Copy(pristine, "tmux-tools"));
  char folder[] = "/tmp/brindemar-tools-tmux-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  struct Removed {
    const char* path;
    ~Removed() { fs::remove_all(path); }
  } removed{folder};
  const std::string dump = std::string(folder) + "/dump.bin";
  constexpr int64_t First = 67584;  // the FAT32 volume's boot sector, its FSInfo and what follows
  constexpr int64_t Count = 8;
  Start(copy.path, "tools");

  // Write sectors to file: the range from the cursor, the count typed.
  GotoSector(First);
  Tools(3);
  ASSERT_TRUE(tmux->WaitFor("Select physical sectors")) << tmux->Screen();
  tmux->Keys("End" + Repeat("BSpace", 10) + " " + std::to_string(Count) + " Enter");
  ASSERT_TRUE(tmux->WaitFor("Write sectors to file")) << tmux->Screen();
  tmux->Keys("'" + dump + "' Enter");
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code error;
    return fs::file_size(dump, error) == uint64_t(Count) * 512 && tmux->Screen().find("Write sectors to file") == std::string::npos;
  })) << tmux->Screen();
  const std::string dd = ntfs_kit::Shell("dd if='" + copy.path + "' bs=512 skip=" + std::to_string(First) +
                                         " count=" + std::to_string(Count) + " 2>/dev/null | cmp - '" + dump + "' && echo same");
  EXPECT_EQ(dd, "same\n");

  // Fill zero sectors, Cancel first: the focus starts on Cancel.
  auto fill = [&] {
    Tools(1);
    ASSERT_TRUE(tmux->WaitFor("Select physical sectors")) << tmux->Screen();
    tmux->Keys("End" + Repeat("BSpace", 10) + " 4 Enter");
    ASSERT_TRUE(tmux->WaitFor("4 sector(s) starting from physical")) << tmux->Screen();
    ASSERT_TRUE(tmux->WaitFor("sector " + std::to_string(First) + " will be overwritten.")) << tmux->Screen();
  };
  fill();
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("will be overwritten.", false)) << tmux->Screen();
  EXPECT_EQ(ntfs_kit::Shell("cmp '" + pristine + "' '" + copy.path + "' && echo same"), "same\n");
  EXPECT_FALSE(ImageOpenForWriting(copy.path)) << "Cancel leaves the drive read-only";

  fill();
  tmux->Keys("Tab Enter");  // from Cancel to OK
  ASSERT_TRUE(tmux->WaitFor("will be overwritten.", false)) << tmux->Screen();
  auto zeroed = [&] {
    std::ifstream in(copy.path, std::ios::binary);
    in.seekg(First * 512);
    std::vector<char> bytes(4 * 512);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return in && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
  };
  ASSERT_TRUE(WaitUntil(zeroed)) << tmux->Screen();
  EXPECT_TRUE(ImageOpenForWriting(copy.path));
  std::istringstream cmp(ntfs_kit::Shell("cmp -l '" + pristine + "' '" + copy.path + "'"));
  std::string line;
  int changed = 0;
  while (std::getline(cmp, line)) {
    unsigned long long at = 0;
    int before = 0, after = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%llu %o %o", &at, &before, &after), 3) << line;
    EXPECT_GT(at, uint64_t(First) * 512) << line;  // cmp counts from 1
    EXPECT_LE(at, uint64_t(First + 4) * 512) << line;
    EXPECT_EQ(after, 0) << line;
    ++changed;
  }
  EXPECT_GT(changed, 0);
  Quit();
}

}  // namespace
