// Random damage to the MBR and EBRs of a chained image: every build and
// boot-info run ends and leaves a list of sound structure.
// The sanitizers of the test build report any undefined behaviour.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "disk/BootSector.h"
#include "disk/Partition.h"
#include "tests/disk/PartitionListChecks.h"
#include "tests/disk/PartitionRawImage.h"
#include "tests/disk/PartitionTestDisk.h"

namespace {

using partition_test::RawImage;

// A track-aligned chain: FAT16 primary, extended 05h with three EBRs, a
// FAT32 boot sector in the first logical.
RawImage ChainImage() {
  RawImage image;
  image.Entry(0, 0, 0x06, 63, 945, 0x80).Entry(0, 1, 0x05, 1008, 9072).Sign(0);
  image.Entry(1008, 0, 0x0B, 63, 1953).Entry(1008, 1, 0x05, 2016, 2016).Sign(1008);
  image.Entry(3024, 0, 0x07, 63, 1953).Entry(3024, 1, 0x05, 4032, 3024).Sign(3024);
  image.Entry(5040, 0, 0x83, 63, 2961).Sign(5040);
  auto& boot = image.Sector(1071);
  boot[11] = 0x00, boot[12] = 0x02, boot[13] = 1, boot[16] = 2, boot[66] = 0x29;
  RawImage::Put32(boot.data() + 32, 1953);
  image.Sign(1071);
  return image;
}

void CheckConsistent(const PartitionList& list, const std::string& where) {
  ASSERT_EQ(partition_test::CheckPartitionList(list), "") << where;
}

TEST(PartitionMutation, RandomTableBytesNeverBreakTheList) {
  const RawImage base = ChainImage();
  const int64_t total = 20160;
  const std::string path = base.Write("mutation", total);
  const int64_t tables[] = {0, 1008, 3024, 5040};
  std::mt19937 random(20261225);
  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  for (; runs < 3000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    RawImage image = base;
    const int changes = 1 + int(random() % 12);
    if (random() % 4 == 0) {
      // A link to one of the chain's own EBRs: the chain may loop.
      const uint32_t relatives[] = {0, 2016, 4032};
      image.Entry(tables[1 + random() % 3], 1 + int(random() % 3), random() % 2 ? 0x05 : 0x0F,
                  relatives[random() % 3], 1 + random() % 9072);
    }
    for (int c = 0; c < changes; ++c) {
      auto& sector = image.Sector(tables[random() % 4]);
      // Mostly the table and signature, sometimes anywhere in the sector.
      const std::size_t at = random() % 4 == 0 ? random() % 512 : 446 + random() % 66;
      switch (random() % 4) {
        case 0: sector[at] = uint8_t(random()); break;
        case 1: sector[at] = 0xFF; break;
        case 2: sector[at] ^= uint8_t(1u << (random() % 8)); break;
        default: sector[at] = 0; break;
      }
    }
    for (int64_t t : tables) {
      std::fseek(file, long(t * 512), SEEK_SET);
      std::fwrite(image.Sector(t).data(), 1, 512, file);
    }
    std::fflush(file);
    std::string error;
    PhysicalDisk* disk = partition_test::OpenImage(path, error);
    ASSERT_NE(disk, nullptr) << error;
    EnsurePartitionList(disk);
    ASSERT_NE(disk->DiskPartitions, nullptr);
    const std::string where = "run " + std::to_string(runs);
    CheckConsistent(*disk->DiskPartitions, where + " after the build");
    LoadBootInfo(*disk->DiskPartitions);
    LoadBootInfo(*disk->DiskPartitions);
    CheckConsistent(*disk->DiskPartitions, where + " after boot info");
    partition_test::CloseImage(disk);
    if (HasFailure()) break;
  }
  std::fclose(file);
  EXPECT_GT(runs, 50);
}

}  // namespace
