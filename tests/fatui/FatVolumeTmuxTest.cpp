// Mounted FAT volumes in the real brindemar-fat under tmux, tried as a new
// user would: on the kit's partitioned disk (FAT12, FAT16 and a FAT32 at an
// odd sector) each volume from its row of the Partitions dialog through the
// "Mount FAT disk" form, against fsstat; the root folder's rows against
// mdir and mshowfat; Enter on a file, the volume's clusters and sectors
// (Alt+C, Alt+S) against dd and fsstat with the record line's regions; the
// recovery (Ctrl+U) of a fragmented file against icat, and of a deleted
// FAT32 file that lost its high cluster word as it was written; a volume of
// 2048-byte sectors from F7 on its boot sector; a new empty volume without
// a question. No image changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fatui/FatOracle.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using fat_oracle::Fsstat;
using tmuxsession::Tmux;

std::string Tool(const std::string& command) { return test_support::CommandOutput(command + " 2>&1"); }
std::string Sha256(const std::string& path) { return Tool("sha256sum '" + path + "' | cut -d' ' -f1"); }

class FatVolumeTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmuxsession::HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(std::filesystem::exists(tmuxsession::BuiltProgram("brindemar-fat")));
  }
  static std::unique_ptr<Tmux> Start(const std::string& name, const std::string& drive) {
    auto tmux = std::make_unique<Tmux>(
        name,
        tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + tmuxsession::BuiltProgram("brindemar-fat") + " " +
                          drive),
        80, 25);
    EXPECT_TRUE(tmux->WaitFor("Select drive")) << tmux->Screen();
    tmux->Keys("Enter");
    return tmux;
  }
  // The value the form shows after a label.
  static std::string FormValue(const std::string& screen, const std::string& label) {
    const size_t at = screen.find(label);
    if (at == std::string::npos) return "<none>";
    const size_t from = screen.find_first_not_of(' ', at + label.size());
    return screen.substr(from, screen.find_first_of(" \n", from) - from);
  }
  // The form as fsstat reads the volume at `start`.
  static void ExpectForm(const std::string& form, const Fsstat& fs, int64_t start) {
    EXPECT_EQ(FormValue(form, "Bytes per Sector:"), std::to_string(fs.sectorSize));
    EXPECT_EQ(FormValue(form, "Sectors per Cluster:"), std::to_string(fs.sectorsPerCluster));
    EXPECT_EQ(FormValue(form, "Reserved Sectors Number:"), std::to_string(fs.reserved));
    EXPECT_EQ(FormValue(form, "Number of FATs:"), std::to_string(fs.fatCount));
    EXPECT_EQ(FormValue(form, "Total Sectors Number:"), std::to_string(fs.totalSectors));
    EXPECT_EQ(FormValue(form, "Sectors per FAT:"), std::to_string(fs.sectorsPerFat));
    EXPECT_EQ(FormValue(form, "FAT12/FAT16/FAT32(0/1/2):"), std::to_string(fs.type));
    EXPECT_EQ(FormValue(form, "Start Sector:"), std::to_string(start));
    if (fs.type != 2) {
      const int64_t rootSectors = fs.clusterAreaStart - fs.rootStart;
      EXPECT_EQ(FormValue(form, "Root Dir Entries Number:"), std::to_string(rootSectors * fs.sectorSize / 32));
    }
  }
  // The program on the partitioned disk, the volume at `start` (`downs`
  // rows below the disk's) mounted from the Partitions dialog; recovered
  // files go to `temp`.
  static std::unique_ptr<Tmux> MountRow(const std::string& name, const std::string& image, int downs,
                                        int64_t start, const std::string& temp) {
    auto tmux = std::make_unique<Tmux>(
        name,
        tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 TEMP=" + temp + " " +
                          tmuxsession::BuiltProgram("brindemar-fat") + " " + image + ":ro"),
        80, 25);
    EXPECT_TRUE(tmux->WaitFor("Select drive")) << tmux->Screen();
    tmux->Keys("Enter");
    EXPECT_TRUE(tmux->WaitFor("FSystem")) << tmux->Screen();
    for (int i = 0; i < downs; ++i) tmux->Keys("Down");
    EXPECT_TRUE(tmux->WaitFor("phys.sec:" + std::to_string(start) + " ")) << tmux->Screen();
    tmux->Keys("M-m");
    EXPECT_TRUE(tmux->WaitFor("Mount FAT disk")) << tmux->Screen();
    tmux->Keys("Enter");
    EXPECT_TRUE(tmux->WaitFor(" FAT directory")) << tmux->Screen();
    ClosePanel(*tmux);
    return tmux;
  }
  // The first 16 bytes of an absolute sector as the bottom view shows them.
  static std::string HexRow(const std::string& image, int64_t sector) {
    std::string row = Tool("dd if='" + image + "' bs=512 skip=" + std::to_string(sector) +
                           " count=1 2>/dev/null | xxd -u -c 16 -l 16 -g 1");
    return "0000: " + row.substr(row.find(':') + 2, 47);
  }
  // Alt+letter, then a number typed over the prompt's value, Enter.
  static void Prompt(const Tmux& tmux, const std::string& key, const std::string& prompt, int64_t value) {
    tmux.Keys(key);
    EXPECT_TRUE(tmux.WaitFor(prompt)) << tmux.Screen();
    tmux.Keys("End BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace");
    tmux.Keys(std::to_string(value) + " Enter");
    EXPECT_TRUE(tmux.WaitFor(prompt, false)) << tmux.Screen();
  }
  // The screen row (from the top) that starts with `text`, -1 when none.
  static int RowStarting(const std::string& screen, const std::string& text) {
    std::istringstream lines(screen);
    int y = 0;
    for (std::string line; std::getline(lines, line); ++y)
      if (line.rfind(text, 0) == 0) return y;
    return -1;
  }
  // The cursor from the directory view's first entry down to its row `y`
  // of the screen (its first entry is on row 4), then Ctrl+U and the
  // proposal taken.
  static void RecoverRow(const Tmux& tmux, int y, const std::string& proposal) {
    for (int i = 4; i < y; ++i) tmux.Keys("Down");
    tmux.Keys("C-u");
    EXPECT_TRUE(tmux.WaitFor(proposal)) << tmux.Screen();
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("Done: ")) << tmux.Screen();
  }
  // A mount opens the file panel beside the root folder's view: Ctrl+F1
  // closes it, and the view takes the whole window.
  static void ClosePanel(const Tmux& tmux) {
    EXPECT_TRUE(tmux.WaitFor("$$\\Deleted_files\\")) << tmux.Screen();
    tmux.Keys("C-F1");
    EXPECT_TRUE(tmux.WaitFor("$$\\Deleted_files\\", false)) << tmux.Screen();
  }
  static void Quit(const Tmux& tmux) {
    tmux.Keys("M-x");
    EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  }
};

TEST_F(FatVolumeTmux, EachVolumeOfThePartitionedDiskMountsFromItsRow) {
  const std::string image = test_support::KitImage("fat-partitioned");
  ASSERT_FALSE(image.empty());
  const std::string before = Sha256(image);
  auto tmux = Start("fat-rows", image);
  ASSERT_TRUE(tmux->WaitFor("FSystem")) << tmux->Screen();
  // The rows: the disk, a gap, FAT12, the extended partition, a gap, the
  // logical FAT16, a gap, FAT32.
  const struct {
    int downs;  // from the first row
    int64_t start;
  } volumes[] = {{2, 2048}, {5, 12288}, {7, 45057}};
  bool mounted = false;
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.start);
    const Fsstat fs(image, v.start);
    ASSERT_TRUE(fs.ok) << fs.out;
    if (mounted) {
      // The next volume from the dialog again.
      tmux->Keys("C-p");
      ASSERT_TRUE(tmux->WaitFor("FSystem")) << tmux->Screen();
    }
    tmux->Keys("Home");
    for (int i = 0; i < v.downs; ++i) tmux->Keys("Down");
    ASSERT_TRUE(tmux->WaitFor("phys.sec:" + std::to_string(v.start) + " ")) << tmux->Screen();
    tmux->Keys("M-m");
    if (mounted) {
      ASSERT_TRUE(tmux->WaitFor("Current logical volume will be unmounted.")) << tmux->Screen();
      tmux->Keys("Enter");
    }
    ASSERT_TRUE(tmux->WaitFor("Mount FAT disk")) << tmux->Screen();
    ExpectForm(tmux->Screen(), fs, v.start);
    mounted = true;
    tmux->Keys("Enter");
    ASSERT_TRUE(tmux->WaitFor("Mount FAT disk", false)) << tmux->Screen();
    ClosePanel(*tmux);
    ASSERT_TRUE(tmux->WaitFor("vol.sec:")) << tmux->Screen();
  }
  Quit(*tmux);
  EXPECT_EQ(Sha256(image), before);
}

// The FAT16 volume: its root as mdir lists it, a file's data, its clusters
// and sectors where dd and fsstat put them, and a fragmented file copied
// out as icat reads it.
TEST_F(FatVolumeTmux, TheFat16VolumeIsBrowsedAsTheToolsReadIt) {
  const std::string image = test_support::KitImage("fat-partitioned");
  ASSERT_FALSE(image.empty());
  const std::string before = Sha256(image);
  constexpr int64_t Start = 12288;
  const Fsstat fs(image, Start);
  ASSERT_TRUE(fs.ok) << fs.out;
  const std::string temp = test_support::CommandOutput("mktemp -d | tr -d '\\n'");
  auto tmux = MountRow("fat16-browse", image, 5, Start, temp);
  const std::string root = tmux->Screen();
  EXPECT_NE(root.find("vol.sec:" + std::to_string(fs.rootStart) + " "), std::string::npos) << root;
  EXPECT_NE(root.find("ROOT sec:0"), std::string::npos) << root;
  // The rows: name, extension, size and start cluster as mdir and mshowfat give them.
  const std::string mtools = "MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 ";
  const std::string at = " -i '" + image + "@@" + std::to_string(Start * 512) + "' ";
  std::istringstream mdir(Tool(mtools + "mdir" + at + "::/"));
  int rows = 0;
  for (std::string line; std::getline(mdir, line);) {
    if (line.size() < 24 || line[0] == ' ' || line[8] != ' ' || line.find("Directory for") != std::string::npos)
      continue;
    const std::string name = line.substr(0, 8), ext = line.substr(9, 3);
    const bool folder = line.find("<DIR>") != std::string::npos;
    std::string size = "0";
    if (!folder) std::istringstream(line.substr(12, 10)) >> size;
    std::string path = name.substr(0, name.find_last_not_of(' ') + 1);
    if (ext != "   ") path += "." + ext.substr(0, ext.find_last_not_of(' ') + 1);
    const std::string chain = Tool(mtools + "mshowfat" + at + "'::/" + path + "'");
    const size_t open = chain.find('<') + 1;
    const std::string cluster = chain.substr(open, chain.find_first_of("->", open) - open);
    const int y = RowStarting(root, " " + name + " " + ext);
    ASSERT_GE(y, 0) << name << ext << "\n" << root;
    std::istringstream lines(root);
    std::string row;
    for (int i = 0; i <= y; ++i) std::getline(lines, row);
    // After the name: a folder's arrow, the size, the cluster.
    std::istringstream rest(row.substr(13));
    std::string word, shownSize, shownCluster;
    if (folder) rest >> word;
    rest >> shownSize >> shownCluster;
    EXPECT_EQ(shownSize, size) << row;
    EXPECT_EQ(shownCluster, cluster) << row;
    ++rows;
  }
  EXPECT_EQ(rows, 7);

  // Enter on README.TXT: its data, in its cluster.
  const int readme = RowStarting(root, " README   TXT");
  ASSERT_GT(readme, 0);
  for (int i = 4; i < readme; ++i) tmux->Keys("Down");
  tmux->Keys("Enter");
  const int64_t readmeSector = Start + fs.clusterAreaStart + (4 - 2) * fs.sectorsPerCluster;
  EXPECT_TRUE(tmux->WaitFor("phys.sec:" + std::to_string(readmeSector) + " ")) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor("CLUS:4 sec:0")) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor(HexRow(image, readmeSector))) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor("Brindemar FAT disk")) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor("<Esc> - back  <Enter> - dir entry  <Ctrl+U> - recovery file")) << tmux->Screen();

  // A cluster and the volume's regions.
  Prompt(*tmux, "M-c", "Goto Cluster", 21);
  const int64_t c21 = Start + fs.clusterAreaStart + (21 - 2) * fs.sectorsPerCluster;
  EXPECT_TRUE(tmux->WaitFor("phys.sec:" + std::to_string(c21) + " ")) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor("CLUS:21 sec:0")) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor(HexRow(image, c21))) << tmux->Screen();
  const struct {
    int64_t sector;
    std::string region;
  } regions[] = {{0, "BOOT sec:0"}, {fs.fat1Start + 1, "FAT2 sec:1"}, {fs.rootStart + 2, "ROOT sec:2"},
                 {fs.clusterAreaStart + 5, "CLUS:3 sec:1"}};
  for (const auto& r : regions) {
    Prompt(*tmux, "M-s", "Goto volume sector", r.sector);
    EXPECT_TRUE(tmux->WaitFor("phys.sec:" + std::to_string(Start + r.sector) + " ")) << tmux->Screen();
    char part[64];
    std::snprintf(part, sizeof part, "vol.sec:%-10lld %s", static_cast<long long>(r.sector), r.region.c_str());
    EXPECT_TRUE(tmux->WaitFor(part)) << part << "\n" << tmux->Screen();
    EXPECT_TRUE(tmux->WaitFor(HexRow(image, Start + r.sector))) << tmux->Screen();
  }

  // Back to the root, and the fragmented file copied out.
  tmux->Keys("M-r");
  ASSERT_TRUE(tmux->WaitFor(" FAT directory")) << tmux->Screen();
  const int fragmented = RowStarting(tmux->Screen(), " FRAGME~1 BIN");
  ASSERT_GT(fragmented, 0) << tmux->Screen();
  RecoverRow(*tmux, fragmented, temp + "/Fragmented file.bin");
  Quit(*tmux);
  const std::string fls = Tool("fls -o 12288 '" + image + "' | grep 'Fragmented file.bin' | tr -dc '0-9\\n' | head -c 8");
  EXPECT_EQ(Tool("icat -o 12288 '" + image + "' " + fls.substr(0, fls.find('\n')) + " | sha256sum | cut -d' ' -f1"),
            Sha256(temp + "/Fragmented file.bin"));
  EXPECT_EQ(Sha256(image), before);
  Tool("rm -rf '" + temp + "'");
}

// The FAT32 volume at an odd sector: a cluster where dd puts it, and the
// deleted file whose entry lost the high word of its start cluster copied
// out as it was written.
TEST_F(FatVolumeTmux, TheFat32VolumesDeletedFileIsCopiedOutAsItWasWritten) {
  const std::string image = test_support::KitImage("fat-partitioned");
  ASSERT_FALSE(image.empty());
  const std::string before = Sha256(image);
  constexpr int64_t Start = 45057;
  const Fsstat fs(image, Start);
  ASSERT_TRUE(fs.ok) << fs.out;
  std::istringstream files(Tool("cat '" + image.substr(0, image.size() - 4) + ".files'"));
  std::string sha;
  for (std::string line; std::getline(files, line);)
    if (line.rfind("DELETED.BIN ", 0) == 0) sha = line.substr(line.rfind(' ') + 1);
  ASSERT_FALSE(sha.empty());
  const std::string temp = test_support::CommandOutput("mktemp -d | tr -d '\\n'");
  auto tmux = MountRow("fat32-deleted", image, 7, Start, temp);
  EXPECT_TRUE(tmux->WaitFor("CLUS:2 sec:0")) << tmux->Screen();
  Prompt(*tmux, "M-c", "Goto Cluster", 70000);
  const int64_t sector = Start + fs.clusterAreaStart + (70000 - 2) * fs.sectorsPerCluster;
  EXPECT_TRUE(tmux->WaitFor("phys.sec:" + std::to_string(sector) + " ")) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor(HexRow(image, sector))) << tmux->Screen();
  tmux->Keys("M-r");
  ASSERT_TRUE(tmux->WaitFor(" FAT directory")) << tmux->Screen();
  const int deleted = RowStarting(tmux->Screen(), " \u0445ELETED  BIN");
  ASSERT_GT(deleted, 0) << tmux->Screen();
  RecoverRow(*tmux, deleted, temp + "/_ELETED.BIN");
  Quit(*tmux);
  EXPECT_EQ(Sha256(temp + "/_ELETED.BIN"), sha + "\n");
  EXPECT_EQ(Sha256(image), before);
  Tool("rm -rf '" + temp + "'");
}

// A bare volume of 2048-byte sectors: F7 on its boot sector, Enter, the form.
TEST_F(FatVolumeTmux, AVolumeOfLargeSectorsMountsFromItsBootSector) {
  const std::string image = test_support::KitImage("fat16-s2048");
  ASSERT_FALSE(image.empty());
  const std::string before = Sha256(image);
  const Fsstat fs(image, 0, "-b 2048");
  ASSERT_TRUE(fs.ok) << fs.out;
  ASSERT_EQ(fs.sectorSize, 2048);
  auto tmux = Start("fat-s2048", image + ":ss=2048,ro");
  // A hard disk: the Partitions dialog opens at once.
  ASSERT_TRUE(tmux->WaitFor("FSystem")) << tmux->Screen();
  tmux->Keys("Escape");
  ASSERT_TRUE(tmux->WaitFor("FSystem", false)) << tmux->Screen();
  tmux->Keys("F7");
  ASSERT_TRUE(tmux->WaitFor(" FAT boot record")) << tmux->Screen();
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("Mount FAT disk")) << tmux->Screen();
  ExpectForm(tmux->Screen(), fs, 0);
  tmux->Keys("Enter");
  ClosePanel(*tmux);
  ASSERT_TRUE(tmux->WaitFor("vol.sec:")) << tmux->Screen();
  EXPECT_EQ(tmux->Screen().find("Press <Ok>"), std::string::npos);
  Quit(*tmux);
  EXPECT_EQ(Sha256(image), before);
}

TEST_F(FatVolumeTmux, ANewEmptyVolumeMountsWithoutAQuestion) {
  const std::string image = test_support::KitImage("floppy");
  ASSERT_FALSE(image.empty());
  const std::string before = Sha256(image);
  auto tmux = Start("fat-empty", "--floppy " + image + ":ro");
  ASSERT_TRUE(tmux->WaitFor(" FAT boot record")) << tmux->Screen();
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("Mount FAT disk")) << tmux->Screen();
  tmux->Keys("Enter");
  ClosePanel(*tmux);
  ASSERT_TRUE(tmux->WaitFor("vol.sec:")) << tmux->Screen();
  EXPECT_EQ(tmux->Screen().find("Press <Ok>"), std::string::npos) << tmux->Screen();
  Quit(*tmux);
  EXPECT_EQ(Sha256(image), before);
}

}  // namespace
