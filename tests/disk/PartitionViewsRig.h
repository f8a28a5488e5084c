// What the tests of the partition list and its views share: the partition
// fixture images made afresh by tools/images/partitions-images.bash, opened
// as drive 80h with their list built, and the screen text of code page 866
// lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "disk/BootSector.h"
#include "disk/Partition.h"
#include "host/CodePage866.h"
#include "tests/disk/PartitionTestDisk.h"
#include "tests/support/CommandOutput.h"

namespace partition_views {

inline std::string BinaryDir() {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  return dir ? dir : BRINDEMAR_BINARY_DIR;
}

// The output of a shell command (and its status).
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  return test_support::CommandOutput(command, status);
}

// The fixture image NAME (see the script's header), made into `dir`.
inline std::string PartitionImage(const std::string& name,
                                  const std::string& dir = BinaryDir() + "/images/partitions") {
  int status = 0;
  const std::string log =
      RunCommand("PATH=$PATH:/sbin:/usr/sbin tools/images/partitions-images.bash '" + dir + "' " +
                     name + " 2>&1",
                 &status);
  EXPECT_EQ(status, 0) << log;
  return dir + "/" + name + ".img";
}

// What `sfdisk --dump` prints for the image.
inline std::string SfdiskDump(const std::string& image) {
  return RunCommand("PATH=$PATH:/sbin:/usr/sbin sfdisk --dump '" + image + "'");
}

// One of the four primary entries in a dump, as sfdisk prints it.
struct SfdiskPrimary {
  int number = 0;  // 1 to 4, the entry's place in the MBR plus one
  unsigned long start = 0, size = 0, type = 0;
  std::string line;  // the dump's line
};

// The primary entries of a dump, in the order it lists them.
inline std::vector<SfdiskPrimary> SfdiskPrimaries(const std::string& dump) {
  static const std::regex entry(R"(img(\d) : start=\s*(\d+), size=\s*(\d+), type=([0-9a-f]+))");
  std::vector<SfdiskPrimary> primaries;
  std::istringstream lines(dump);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, entry) || std::stoi(m[1]) > 4) continue;
    primaries.push_back({std::stoi(m[1]), std::stoul(m[2]), std::stoul(m[3]), std::stoul(m[4], nullptr, 16), l});
  }
  return primaries;
}

// A code page 866 text as the screen shows it (UTF-8).
inline std::string ScreenText(std::string_view text) {
  std::string out;
  for (char c : text) {
    char bytes[3];
    out.append(bytes, host::Cp866ToUtf8(uint8_t(c), bytes));
  }
  return out;
}

// An image opened as drive 80h with its partition list built (and the boot
// sector search run once when asked).
struct OpenDisk {
  PhysicalDisk* disk = nullptr;

  bool Open(const std::string& image, bool bootInfo = false) {
    std::string error;
    disk = partition_test::OpenImage(image, error);
    EXPECT_NE(disk, nullptr) << error;
    if (!disk) return false;
    EnsurePartitionList(disk);
    EXPECT_NE(disk->DiskPartitions, nullptr);
    if (!disk->DiskPartitions) return false;
    if (bootInfo) LoadBootInfo(*disk->DiskPartitions);
    return true;
  }
  PartitionList& List() const { return *disk->DiskPartitions; }
  ~OpenDisk() { partition_test::CloseImage(disk); }
};

}  // namespace partition_views
