// Mounted FAT volumes in the real brindemar-fat under tmux, tried as a new
// user would: on the kit's partitioned disk (FAT12, FAT16 and a FAT32 at an
// odd sector) each volume from its row of the Partitions dialog through the
// "Mount FAT disk" form, against fsstat; a volume of 2048-byte sectors from
// F7 on its boot sector; a new empty volume without a question. No image
// changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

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
    ASSERT_TRUE(tmux->WaitFor("vol.sec:")) << tmux->Screen();
  }
  Quit(*tmux);
  EXPECT_EQ(Sha256(image), before);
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
  ASSERT_TRUE(tmux->WaitFor("vol.sec:")) << tmux->Screen();
  EXPECT_EQ(tmux->Screen().find("Press <Ok>"), std::string::npos) << tmux->Screen();
  Quit(*tmux);
  EXPECT_EQ(Sha256(image), before);
}

}  // namespace
