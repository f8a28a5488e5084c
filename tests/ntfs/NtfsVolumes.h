// NTFS volumes of the image kit for the tests: the kit images whose name
// starts with "ntfs" and the sample disk, made during the test run by
// tools/images/make, and the volumes found on them; their MFT read out by
// sleuthkit's icat, so that what the engine reads can be checked against an
// independent reader.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "NtfsRecords.h"
#include "Shell.h"
#include "tests/ntfs/Utf16Text.h"

namespace ntfs_test {

inline std::string SourceDir() { return BRINDEMAR_SOURCE_DIR; }
inline std::string ImageDir() {
  const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
  const std::string dir = std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/images";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// The kit images that hold NTFS volumes.
inline std::vector<std::string> NtfsKitImages() {
  std::vector<std::string> names;
  std::istringstream list(Shell(SourceDir() + "/tools/images/make --list"));
  std::string line;
  while (std::getline(list, line)) {
    const std::string name = line.substr(0, line.find(':'));
    if (name.rfind("ntfs", 0) == 0 || name == "sample") names.push_back(name);
  }
  return names;
}

struct NtfsVolume {
  std::string image;
  uint64_t start = 0;  // in 512-byte units, as mmls and istat -o count
  uint16_t bytesPerSector = 0;
  uint32_t bytesPerCluster = 0;
  uint32_t recordSize = 0;
  uint32_t indexBlockSize = 0;
  uint64_t totalSectors = 0;

  std::string Where() const { return image + " at " + std::to_string(start); }
};

inline bool ReadBoot(const std::string& image, uint64_t start, NtfsVolume& v) {
  Bytes boot(512);
  FILE* f = std::fopen(image.c_str(), "rb");
  if (!f) return false;
  const bool read = std::fseek(f, long(start * 512), SEEK_SET) == 0 && std::fread(boot.data(), 1, 512, f) == 512;
  std::fclose(f);
  if (!read || std::string(reinterpret_cast<const char*>(boot.data()) + 3, 8) != "NTFS    ") return false;
  v.image = image;
  v.start = start;
  v.bytesPerSector = uint16_t(GetLe(boot, 0x0B, 2));
  const uint32_t spc = uint32_t(GetLe(boot, 0x0D, 1));
  v.bytesPerCluster = v.bytesPerSector * (spc > 0x80 ? 1u << (256 - spc) : spc);
  const auto size = [&](std::size_t at) {
    const int8_t n = int8_t(GetLe(boot, at, 1));
    return n > 0 ? uint32_t(n) * v.bytesPerCluster : 1u << -n;
  };
  v.recordSize = size(0x40);
  v.indexBlockSize = size(0x44);
  v.totalSectors = GetLe(boot, 0x28, 8);
  return true;
}

// The NTFS volumes of an image: each partition that mmls lists and that
// holds an NTFS boot sector, or the whole image when it is a bare volume.
inline std::vector<NtfsVolume> VolumesOf(const std::string& image) {
  std::vector<NtfsVolume> volumes;
  bool ok = false;
  std::istringstream table(Shell("mmls '" + image + "' 2>/dev/null", &ok));
  std::string line;
  const std::regex row(R"(^\d+:\s+\S+\s+(\d+)\s+\d+\s+\d+\s+.*$)");
  while (ok && std::getline(table, line)) {
    std::smatch m;
    NtfsVolume v;
    if (std::regex_match(line, m, row) && ReadBoot(image, std::stoull(m[1]), v)) volumes.push_back(v);
  }
  NtfsVolume bare;
  if (volumes.empty() && ReadBoot(image, 0, bare)) volumes.push_back(bare);
  return volumes;
}

// The $MFT's data as icat reads it: every record as it lies on the disk.
inline Bytes ReadMft(const NtfsVolume& v) {
  const std::string data = Shell("icat -f ntfs -o " + std::to_string(v.start) + " '" + v.image + "' 0");
  Bytes mft(data.size());
  std::memcpy(mft.data(), data.data(), data.size());
  return mft;
}

}  // namespace ntfs_test
