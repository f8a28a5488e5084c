// The FAT volumes of the image kit for the tests, made during the test run
// by tools/images/make under $BRINDEMAR_BINARY_DIR/images (once, then
// shared), and what the independent readers say about them: fsstat's
// layout, fls's listing with istat's sizes and clusters, mdir's names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"

namespace fat_test {

using test_support::KitImage;

// The output of a shell command with the format tools on the PATH, a
// UTF-8 locale (for mtools' names) and UTC times; `ok` tells whether it
// exited with 0.
inline std::string Shell(const std::string& command, bool* ok = nullptr) {
  int status = -1;
  std::string out = test_support::CommandOutput(
      "PATH=\"$PATH:/sbin:/usr/sbin\" LC_ALL=C.UTF-8 TZ=UTC MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 " + command, &status);
  if (ok) *ok = status == 0;
  return out;
}

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string Tool() {
  const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
  return std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/tests/fat/brindemar-fatread";
}

// The kit images with FAT volumes; a test checks that every "fat..." image
// of the kit is here.
inline const std::vector<std::string>& FatKitImages() {
  static const std::vector<std::string> names = {
      "fat12-names", "fat12-full", "fat16-s2048", "fat32-s1024", "fat32-names", "fat-clusters",
      "fat-folder9000", "fat-loop", "fat-lost", "fat-partitioned", "fat32-huge", "fat32-at-63", "floppy", "sample"};
  return names;
}

// A FAT volume of a kit image.
struct KitVolume {
  std::string name;    // the image's, with the volume's start when it is in a partition
  std::string image;   // path
  uint32_t sectorSize = 512;
  uint64_t start = 0;  // in the image's sectors
  // The arguments of brindemar-fatread before its verb, and the "-o N"
  // and "-i IMAGE@@BYTES" of sleuthkit and mtools.
  std::string ToolArgs() const {
    return Quote(image + (sectorSize != 512 ? ":ss=" + std::to_string(sectorSize) : "")) + " " + std::to_string(start);
  }
  std::string Sleuth() const { return "-o " + std::to_string(start) + " " + Quote(image); }
  std::string Mtools() const { return "-i " + Quote(image + "@@" + std::to_string(start * sectorSize)); }
};

// The FAT volumes of a kit image: its FAT partitions as mmls lists them,
// or the image itself as one volume, its sector size from its boot sector.
inline std::vector<KitVolume> VolumesOf(const std::string& name) {
  std::vector<KitVolume> volumes;
  const std::string image = KitImage(name);
  if (image.empty()) return volumes;
  bool ok = false;
  std::istringstream table(Shell("mmls " + Quote(image) + " 2>/dev/null", &ok));
  const std::regex row(R"(^\d+:\s+\d+:\d+\s+(\d+)\s+\d+\s+\d+\s+.*FAT(12|16|32).*$)");
  std::string line;
  while (ok && std::getline(table, line)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) volumes.push_back({name + "@" + std::string(m[1]), image, 512, std::stoull(m[1])});
  }
  if (!ok) {
    std::ifstream in(image, std::ios::binary);
    unsigned char boot[13] = {};
    in.read(reinterpret_cast<char*>(boot), sizeof boot);
    volumes.push_back({name, image, uint32_t(boot[11] | boot[12] << 8), 0});
  }
  return volumes;
}

// A line of fls -l: one entry of a folder.
struct FlsEntry {
  bool folder = false;
  bool deleted = false;
  uint64_t inode = 0;
  std::string parent;  // "" for the root, else "DOCS/Sub folder"
  std::string name;    // cut after 247 characters by fls
  uint64_t size = 0;   // in bytes, as fls -l gives it
};

// Every entry of the volume as fls -l lists it (deleted ones too), folder by
// folder from the root down, less labels and sleuthkit's own virtual files;
// in folder order within each folder. (Each folder is listed apart: fls -r
// searches the whole table for orphans, which takes seconds on a large one.)
inline std::vector<FlsEntry> FlsEntries(const KitVolume& v) {
  std::vector<FlsEntry> entries;
  const std::regex line(R"(^([-rdvV])/([-rdvV]) (\* )?(\d+):\t(.*)$)");
  auto list = [&](const std::string& folder, const std::string& inode) {
    std::istringstream listing(Shell("fls -l " + v.Sleuth() + " " + inode));
    std::string text;
    while (std::getline(listing, text)) {
      std::smatch m;
      if (!std::regex_match(text, m, line) || m[1] == "v" || m[1] == "V") continue;
      // The name, then four times, the size, uid and gid (no FAT name holds a tab).
      std::vector<std::string> fields;
      std::istringstream columns(m[5]);
      for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
      if (fields.size() < 6 || fields[0].find("(Volume Label Entry)") != std::string::npos) continue;
      entries.push_back({m[2] == "d", m[3].matched, std::stoull(m[4]), folder, fields[0], std::stoull(fields[5])});
    }
  };
  list("", "");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].folder) continue;
    const FlsEntry e = entries[i];
    list(e.parent.empty() ? e.name : e.parent + "/" + e.name, std::to_string(e.inode));
  }
  return entries;
}

// What istat says of an entry: its size and the first sector of its data
// (-1 when it lists none), in the volume's sectors.
struct IstatFacts {
  uint64_t size = 0;
  int64_t firstSector = -1;
};
inline IstatFacts Istat(const KitVolume& v, uint64_t inode) {
  const std::string out = Shell("istat " + v.Sleuth() + " " + std::to_string(inode));
  IstatFacts f;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(\nSize: (\d+))"))) f.size = std::stoull(m[1]);
  if (std::regex_search(out, m, std::regex(R"(Sectors:\n(\d+))"))) f.firstSector = std::stoll(m[1]);
  return f;
}

// A field of fsstat's output: the first group of `pattern`, or "?".
inline std::string Field(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? std::string(m[1]) : "?";
}

}  // namespace fat_test
