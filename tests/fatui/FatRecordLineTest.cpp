// The record line's volume part at every region boundary of the three
// volumes of the partitioned kit disk, against fsstat's layout: the boot
// area, each FAT copy, the FAT12/16 root region, the first and last
// cluster, the volume's tail, and the sectors just outside the volume.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "disk/PhysicalDisk.h"
#include "fat/FatVolume.h"
#include "fatui/FatViewerEdition.h"
#include "tests/fatui/FatOracle.h"
#include "tests/shell/SectorToolsRig.h"

namespace sector_rig {
namespace {

using fat_oracle::Fsstat;

// Parses the boot sector at `start`, validates the result and opens a volume from it. Null when
// validation refuses the parameters; a volume it does return is released by the caller with
// FreeFatVolume.
FatVolume* MountAt(PhysicalDisk* disk, int32_t start) {
  std::array<uint8_t, 512> boot{};
  ReadDiskBytes(disk, start, 0, boot.data(), uint32_t(boot.size()));
  FatVolumeParams params;
  FatParamsFromBootSector(start, boot, params);
  bool corrected = false, rootError = false;
  if (!FatValidateVolumeParams(disk, params, corrected, rootError)) return nullptr;
  return FatOpenVolume(disk, params);
}

// The cases below compute sectors in 64 bits; they are narrowed to the 32-bit disk sector only
// here.
std::string Part(const FatVolume& v, int64_t sector) {
  char text[96];
  FatRecordLineVolumePart(v, int32_t(sector), text);
  return text;
}

// The expected text for a sector `relative` to the volume's start. The number is padded to ten
// columns so that the region begins at a fixed place: 0 becomes "0" and nine blanks, then one more
// blank and the region. Without a region the number stands unpadded, so no trailing blanks are
// expected.
std::string Inside(int64_t relative, const std::string& region) {
  std::string number = std::to_string(relative);
  number.resize(10, ' ');
  return region.empty() ? "vol.sec:" + std::to_string(relative) : "vol.sec:" + number + " " + region;
}

class FatRecordLineTest : public ToolTest {};

TEST_F(FatRecordLineTest, TheRegionsAreWhereFsstatPutsThem) {
  const std::string image = KitImage("fat-partitioned");
  PhysicalDisk* disk = OpenImage(image, "ro");
  ASSERT_NE(disk, nullptr);
  // Each start serves twice: as the offset fsstat reads the layout from and as the boot sector to
  // mount.
  for (int32_t start : {2048, 12288, 45057}) {
    SCOPED_TRACE(start);
    const Fsstat fs(image, start);
    ASSERT_TRUE(fs.ok);
    FatVolume* v = MountAt(disk, start);
    ASSERT_NE(v, nullptr);
    const int64_t spf = fs.sectorsPerFat, spc = fs.sectorsPerCluster, data = fs.clusterAreaStart;
    // Clusters count from 2, so lastCluster - 1 of them exist: with a last cluster of 3 and 4
    // sectors each, the end is data + 8.
    const int64_t lastClusterEnd = data + (int64_t(fs.lastCluster) - 1) * spc;  // past the last cluster
    // The first member is a sector of the disk, while Inside takes it relative to the volume.
    // Outside the volume the disk sector itself is expected between dashes: "-2047-" just before
    // start 2048.
    std::vector<std::pair<int64_t, std::string>> cases = {
        {start - 1, "-" + std::to_string(start - 1) + "-"},
        {start, Inside(0, "BOOT sec:0")},
        {start + fs.reserved - 1, Inside(fs.reserved - 1, "BOOT sec:" + std::to_string(fs.reserved - 1))},
        {start + fs.reserved, Inside(fs.reserved, "FAT1 sec:0")},
        {start + fs.reserved + spf - 1, Inside(fs.reserved + spf - 1, "FAT1 sec:" + std::to_string(spf - 1))},
        {start + fs.fat1Start, Inside(fs.fat1Start, "FAT2 sec:0")},
        {start + fs.fat1Start + spf - 1, Inside(fs.fat1Start + spf - 1, "FAT2 sec:" + std::to_string(spf - 1))},
        {start + data, Inside(data, "CLUS:2 sec:0")},
        {start + data + spc - 1, Inside(data + spc - 1, "CLUS:2 sec:" + std::to_string(spc - 1))},
        {start + lastClusterEnd - 1,
         Inside(lastClusterEnd - 1, "CLUS:" + std::to_string(fs.lastCluster) + " sec:" + std::to_string(spc - 1))},
        {start + fs.totalSectors, "-" + std::to_string(start + fs.totalSectors) + "-"},
    };
    // Where a root region exists it ends right before cluster 2, so data - 1 is its last sector.
    if (fs.type != 2) {
      const int64_t root = fs.rootStart;
      cases.push_back({start + root, Inside(root, "ROOT sec:0")});
      cases.push_back({start + data - 1, Inside(data - 1, "ROOT sec:" + std::to_string(data - 1 - root))});
    }
    // Sectors after the last whole cluster belong to no region.
    if (lastClusterEnd < fs.totalSectors) cases.push_back({start + lastClusterEnd, Inside(lastClusterEnd, "")});
    // EXPECT rather than ASSERT, so one mismatch neither hides the later boundaries nor skips the
    // release below.
    for (const auto& [sector, expected] : cases) EXPECT_EQ(Part(*v, sector), expected) << sector;
    FreeFatVolume(v);
  }
}

}  // namespace
}  // namespace sector_rig
