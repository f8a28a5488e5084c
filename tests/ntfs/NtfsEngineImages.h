// Kit images for the engine's tests, made during the test run by
// tools/images/make under $BRINDEMAR_BINARY_DIR/images, and what sleuthkit
// says about them: the NTFS volumes of an image, the non-resident
// attributes of its records (istat) and their data (icat).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ntfs/Shell.h"
#include "tests/support/KitImage.h"

namespace ntfs_test {

inline std::string ImagesDir() {
  const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
  return std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/images";
}

// The kit images that hold NTFS volumes: the "ntfs..." ones, the sample
// disk, and the volume whose $MFT has an attribute list.
inline std::vector<std::string> NtfsImageNames() {
  std::vector<std::string> names;
  std::istringstream list(RunShell("tools/images/make --list"));
  std::string line;
  while (std::getline(list, line)) {
    const std::string name = line.substr(0, line.find(':'));
    if (name.rfind("ntfs", 0) == 0 || name == "sample" || name == "mftlist") names.push_back(name);
  }
  return names;
}

// Makes a kit image; its path, or "" with a test failure.
using test_support::KitImage;

// The first sectors of the NTFS volumes of an image (in its own sectors):
// the NTFS partitions that mmls lists, or 0 for a bare volume.
inline std::vector<uint64_t> NtfsStarts(const std::string& image) {
  std::vector<uint64_t> starts;
  bool ok = false;
  std::istringstream table(RunShell("mmls '" + image + "' 2>/dev/null", &ok));
  std::string line;
  const std::regex row(R"(^\d+:\s+\d+:\d+\s+(\d+)\s+\d+\s+\d+\s+NTFS.*$)");
  while (ok && std::getline(table, line)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) starts.push_back(std::stoull(m[1]));
  }
  if (starts.empty()) starts.push_back(0);
  return starts;
}

// An NTFS volume of a kit image: the image's name, its path and the
// volume's first sector.
struct ImageVolume {
  std::string name;
  std::string image;
  uint64_t start = 0;
};

// Every NTFS volume of the kit images, the images made when needed (one that
// cannot be made is a test failure and left out).
inline std::vector<ImageVolume> NtfsImageVolumes() {
  std::vector<ImageVolume> volumes;
  for (const std::string& name : NtfsImageNames()) {
    const std::string image = KitImage(name);
    if (image.empty()) continue;
    for (uint64_t start : NtfsStarts(image)) volumes.push_back({name, image, start});
  }
  return volumes;
}

struct OracleAttr {
  uint64_t record = 0;
  uint32_t type = 0;
  uint32_t id = 0;
  std::string name;  // empty: unnamed
  uint64_t size = 0;
};

// The non-resident attributes that istat shows for the records that fls
// lists (and the system records 0 to 15); of a volume with more than
// `most` records listed, an even sample of them.
inline std::vector<OracleAttr> NonResidentAttrs(const std::string& image, uint64_t start, std::size_t most = 300) {
  const std::string where = "-o " + std::to_string(start) + " '" + image + "'";
  std::set<uint64_t> records;
  for (uint64_t r = 0; r < 16; ++r) records.insert(r);
  std::istringstream listing(RunShell("fls -r -p " + where + " 2>/dev/null"));
  std::string line;
  const std::regex entry(R"(^\S+\s+(?:\*\s+)?(\d+)(?:-\d+-\d+)?(?:\(realloc\))?:.*$)");
  while (std::getline(listing, line)) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) records.insert(std::stoull(m[1]));
  }
  if (records.size() > most) {
    std::set<uint64_t> sample;
    std::size_t i = 0;
    const std::size_t step = records.size() / most + 1;
    for (uint64_t r : records)
      if (r < 16 || i++ % step == 0) sample.insert(r);
    records = sample;
  }
  std::vector<OracleAttr> attrs;
  const std::regex attrLine(R"(^Type: \S+ \((\d+)-(\d+)\)\s+Name: (.*?)\s+Non-Resident\s+size: (\d+).*$)");
  for (uint64_t r : records) {
    std::istringstream stat(RunShell("istat " + where + " " + std::to_string(r) + " 2>/dev/null"));
    while (std::getline(stat, line)) {
      std::smatch m;
      if (!std::regex_match(line, m, attrLine)) continue;
      OracleAttr a;
      a.record = r;
      a.type = uint32_t(std::stoul(m[1]));
      a.id = uint32_t(std::stoul(m[2]));
      a.name = m[3] == "N/A" ? "" : std::string(m[3]);
      a.size = std::stoull(m[4]);
      attrs.push_back(a);
    }
  }
  return attrs;
}

// The attribute's data as icat reads it.
inline std::string IcatData(const std::string& image, uint64_t start, const OracleAttr& a) {
  return RunShell("icat -o " + std::to_string(start) + " '" + image + "' " + std::to_string(a.record) + "-" +
                  std::to_string(a.type) + "-" + std::to_string(a.id) + " 2>/dev/null");
}

}  // namespace ntfs_test
