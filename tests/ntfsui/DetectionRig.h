// A disk for the detection tests: an image attached through the emulated
// PC as drive 80h and opened, a detector hung on it, and the scan run to
// its end without the dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/MemBlock.h"
#include "disk/DriveTable.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/StartSectorVoting.h"

namespace detection_rig {

class ScanDisk {
 public:
  // Attaches the image; the test fails when it cannot be opened.
  explicit ScanDisk(const std::string& path) {
    InstallHeapErrorHandler();
    host::DetachAllDisks();
    std::string error;
    host::DriveOptions options;
    if (!host::AttachDisk(0x80, path, options, error)) {
      ADD_FAILURE() << error;
      return;
    }
    static DriveTable table;
    EnumerateDrives(table);
    for (int i = 0; i < table.Count; ++i)
      if (table.Drives[size_t(i)].BiosDrive == 0x80) disk = CreateDisk(table.Drives[size_t(i)]);
    if (!disk) ADD_FAILURE() << "cannot open " << path;
  }
  ~ScanDisk() {
    if (buffer) MemFree(buffer);
    if (disk) {
      FreePartitionList(disk);
      FreeDisk(disk);
    }
    host::DetachAllDisks();
  }

  NtfsDetector* Detector() {
    if (!disk) return nullptr;
    if (!NtfsDetectorOf(disk) && !CreateNtfsDetector(disk)) return nullptr;
    return NtfsDetectorOf(disk);
  }

  // The scan over first..last (the whole disk when first is -1) run to its
  // end; the number of steps it took.
  int ScanToEnd(int32_t first = -1, int32_t last = -1) {
    NtfsDetector* d = Detector();
    if (!d) return 0;
    if (first >= 0) {
      d->RangeFirst = first;
      d->RangeLast = last;
    }
    if (!buffer) buffer = static_cast<std::byte*>(MemAlloc(ScanAreaBytes));
    InitScanOrder(*d);
    VoteKnownStarts(*d, buffer);
    int32_t counter = 0;
    int steps = 0;
    while (ScanStep(*d, buffer, counter)) ++steps;
    return steps;
  }

  PhysicalDisk* disk = nullptr;
  std::byte* buffer = nullptr;
};

// The "key value" lines of a kit image's facts.
inline std::map<std::string, std::string> ReadFacts(const std::string& path) {
  std::map<std::string, std::string> facts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    if (space != std::string::npos) facts[line.substr(0, space)] = line.substr(space + 1);
  }
  return facts;
}

}  // namespace detection_rig
