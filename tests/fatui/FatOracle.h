// A FAT volume as sleuthkit's fsstat reads it: its layout in sectors
// relative to the volume's start, its cluster size and its clusters.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/CommandOutput.h"

namespace fat_oracle {

// The number after `label` in `text` (from `from` on), -1 when absent.
inline int64_t NumberAfter(const std::string& text, const std::string& label, size_t from = 0) {
  const size_t at = text.find(label, from);
  return at == std::string::npos ? -1 : std::strtoll(text.c_str() + at + label.size(), nullptr, 10);
}

struct Fsstat {
  Fsstat(const std::string& image, int64_t start, const std::string& options = "") {
    out = test_support::CommandOutput("fsstat " + options + " -o " + std::to_string(start) + " '" + image +
                                      "' 2>&1");
    type = out.find("File System Type: FAT12") != std::string::npos   ? 0
           : out.find("File System Type: FAT16") != std::string::npos ? 1
           : out.find("File System Type: FAT32") != std::string::npos ? 2
                                                                        : -1;
    totalSectors = int32_t(NumberAfter(out, "Total Range: 0 - ") + 1);
    reserved = int32_t(NumberAfter(out, "* Reserved: 0 - ") + 1);
    const int64_t fat0 = NumberAfter(out, "* FAT 0: ");
    const size_t fat0At = out.find("* FAT 0: ");
    sectorsPerFat = int32_t(NumberAfter(out, " - ", fat0At) - fat0 + 1);
    fat1Start = int32_t(NumberAfter(out, "* FAT 1: "));
    fatCount = fat1Start >= 0 ? 2 : 1;
    rootStart = int32_t(NumberAfter(out, "** Root Directory: "));
    clusterAreaStart = int32_t(NumberAfter(out, "** Cluster Area: "));
    sectorSize = int32_t(NumberAfter(out, "Sector Size: "));
    const int64_t clusterSize = NumberAfter(out, "Cluster Size: ");
    sectorsPerCluster = sectorSize > 0 ? int32_t(clusterSize / sectorSize) : 0;
    lastCluster = int32_t(NumberAfter(out, "Total Cluster Range: 2 - "));
    ok = type >= 0 && totalSectors > 0 && reserved > 0 && sectorsPerFat > 0 && clusterAreaStart > 0 &&
         sectorsPerCluster > 0 && lastCluster > 2;
  }
  std::string out;
  bool ok = false;
  int type = -1;
  int32_t totalSectors = 0, reserved = 0, sectorsPerFat = 0, fat1Start = -1, fatCount = 0;
  int32_t rootStart = -1;  // FAT12/16: the root region; FAT32: the root cluster's sector
  int32_t clusterAreaStart = 0, sectorSize = 0, sectorsPerCluster = 0, lastCluster = 0;
};

}  // namespace fat_oracle
