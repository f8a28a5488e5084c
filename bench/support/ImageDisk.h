// An image file opened as the emulated PC's drive 80h for a benchmark.
#pragma once

#include <string>

#include "disk/DriveTable.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"

namespace bench_support {

// Attaches the image as drive 80h, in place of any drive attached before,
// and opens it with the geometry of the extended interface; nil when either
// cannot be done.
inline PhysicalDisk* OpenImageDisk(const std::string& path) {
  host::DetachAllDisks();
  std::string error;
  if (path.empty() || !host::AttachDisk(0x80, path, {}, error)) return nullptr;
  auto* table = new DriveTable;  // too large for a small stack
  EnumerateDrives(*table);
  PhysicalDisk* disk = nullptr;
  for (int i = 0; i < table->Count; ++i) {
    DriveInfo info = table->Drives[size_t(i)];
    if (info.BiosDrive != 0x80) continue;
    info.AccessMode = 1;
    ComputeLogicalGeometry(info);
    disk = CreateDisk(info);
  }
  delete table;
  return disk;
}

}  // namespace bench_support
