// What sleuthkit and ntfs-3g's tools say about the objects of a kit volume:
// the attributes of a record with their runs (istat -r), their data (icat),
// their allocated sizes (ntfsinfo), and the files and folders a volume
// lists (fls). The NTFS stream tests compare the descriptors with these.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ntfs/NtfsEngineImages.h"

namespace objects_test {

using ntfs_test::RunShell;

struct Run {
  int64_t Lcn = -1;  // -1: sparse
  int64_t Length = 0;
};

struct IstatAttr {
  uint32_t Type = 0;
  uint32_t Id = 0;
  std::string Name;  // empty: unnamed
  bool Resident = false;
  uint64_t Size = 0;
  std::vector<Run> Runs;  // istat -r stops them at the data size
};

// A volume of an image: the image itself, or for a volume inside a
// partition table a copy of the partition (ntfsinfo reads bare volumes).
struct Volume {
  std::string Image;
  uint64_t Start = 0;  // in sectors of the image
  std::string Bare;    // the volume alone, for ntfsinfo
  std::string Where() const { return "-o " + std::to_string(Start) + " '" + Image + "'"; }
};

inline std::vector<IstatAttr> IstatAttrs(const Volume& v, uint64_t record) {
  std::vector<IstatAttr> attrs;
  std::istringstream text(RunShell("istat -r " + v.Where() + " " + std::to_string(record) + " 2>/dev/null"));
  const std::regex head(R"(^Type: \S+ \((\d+)-(\d+)\)\s+Name: (.*?)\s+(Resident|Non-Resident).*?\ssize: (\d+).*$)");
  const std::regex run(R"(^\s+Starting address: (\S+), length: (\d+)\s*(Sparse)?\s*$)");
  std::string line;
  while (std::getline(text, line)) {
    std::smatch m;
    if (std::regex_match(line, m, head)) {
      IstatAttr a;
      a.Type = uint32_t(std::stoul(m[1]));
      a.Id = uint32_t(std::stoul(m[2]));
      a.Name = m[3] == "N/A" ? "" : std::string(m[3]);
      a.Resident = m[4] == "Resident";
      a.Size = std::stoull(m[5]);
      attrs.push_back(a);
    } else if (std::regex_match(line, m, run) && !attrs.empty()) {
      Run r;
      r.Lcn = m[3].matched || m[1] == "X" ? -1 : std::stoll(m[1]);
      r.Length = std::stoll(m[2]);
      attrs.back().Runs.push_back(r);
    }
  }
  return attrs;
}

inline const IstatAttr* FindIstat(const std::vector<IstatAttr>& attrs, uint32_t type, const std::string& name = "") {
  for (const IstatAttr& a : attrs)
    if (a.Type == type && a.Name == name) return &a;
  return nullptr;
}

inline std::string Icat(const Volume& v, uint64_t record, const IstatAttr& a) {
  return RunShell("icat " + v.Where() + " " + std::to_string(record) + "-" + std::to_string(a.Type) + "-" +
                  std::to_string(a.Id) + " 2>/dev/null");
}

// ntfsinfo's allocated size of attribute (type, name) of a record; 0 when
// it gives none (resident attributes).
inline uint64_t AllocatedSize(const Volume& v, uint64_t record, uint32_t type, const std::string& name = "") {
  std::istringstream text(RunShell("ntfsinfo -i " + std::to_string(record) + " '" + v.Bare + "' 2>/dev/null"));
  std::string line;
  bool inside = false;
  std::string attrName;
  char typeHex[16];
  std::snprintf(typeHex, sizeof typeHex, "(0x%x)", type);
  const std::regex allocated(R"(^\s*Allocated size:\s+(\d+).*$)");
  const std::regex named(R"(^\s*Attribute name:\s+'(.*)'\s*$)");
  while (std::getline(text, line)) {
    if (line.rfind("Dumping attribute ", 0) == 0) {
      inside = line.find(typeHex) != std::string::npos;
      attrName.clear();
      continue;
    }
    std::smatch m;
    if (inside && std::regex_match(line, m, named)) attrName = m[1];
    if (inside && std::regex_match(line, m, allocated) && attrName == name) return std::stoull(m[1]);
  }
  return 0;
}

// The files and folders fls lists in use: record -> whether a folder. Only
// the unnamed data of files; hard links count once.
inline std::map<uint64_t, bool> ListedObjects(const Volume& v) {
  std::map<uint64_t, bool> objects;
  std::istringstream text(RunShell("fls -r -p " + v.Where() + " 2>/dev/null"));
  const std::regex entry(R"(^(r/r|d/d) (\d+)-(\d+)-\d+:\t([^:]*)$)");
  std::string line;
  while (std::getline(text, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    const uint64_t record = std::stoull(m[2]);
    const bool folder = m[1] == "d/d";
    if ((folder && m[3] != "144") || (!folder && m[3] != "128")) continue;
    objects[record] = folder;
  }
  return objects;
}

// The length in sectors of the partition that mmls lists at `start`.
inline uint64_t PartitionLength(const std::string& image, uint64_t start) {
  std::istringstream table(RunShell("mmls '" + image + "' 2>/dev/null"));
  const std::regex row(R"(^\d+:\s+\S+\s+(\d+)\s+\d+\s+(\d+)\s.*$)");
  std::string line;
  while (std::getline(table, line)) {
    std::smatch m;
    if (std::regex_match(line, m, row) && std::stoull(m[1]) == start) return std::stoull(m[2]);
  }
  return 0;
}

// The absolute sector of byte `byte` of a non-resident attribute with
// runs `runs`, or -1 in a hole or past the runs.
inline int64_t SectorOfByte(const std::vector<Run>& runs, uint64_t byte, uint32_t bytesPerCluster,
                            uint32_t sectorSize, uint64_t start) {
  uint64_t vcn = byte / bytesPerCluster, first = 0;
  for (const Run& r : runs) {
    if (vcn < first + uint64_t(r.Length)) {
      if (r.Lcn < 0) return -1;
      return int64_t(start + (uint64_t(r.Lcn) + vcn - first) * (bytesPerCluster / sectorSize) +
                     byte % bytesPerCluster / sectorSize);
    }
    first += uint64_t(r.Length);
  }
  return -1;
}

}  // namespace objects_test
