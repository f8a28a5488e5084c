// An image file attached as a BIOS drive through the emulated PC and opened
// as a disk, for both file systems' test volumes, read tools, benchmarks
// and fuzz targets (no test framework needed).
#pragma once

#include <cstdint>
#include <string>

#include "core/MemBlock.h"
#include "disk/DriveTable.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"

namespace test_support {

// Attaches the image at `path` as drive `bios` with the options given and
// opens it; nil with `error` set, and every disk detached, on failure
// (among them a disk layer that does not take the options' sector size).
inline PhysicalDisk* OpenImageDisk(uint8_t bios, const std::string& path, const host::DriveOptions& options,
                                   std::string& error) {
  InstallHeapErrorHandler();
  host::DetachAllDisks();
  if (!host::AttachDisk(bios, path, options, error)) return nullptr;
  static DriveTable table;  // too large for a small stack
  EnumerateDrives(table);
  const uint32_t size = options.sectorSize ? options.sectorSize : 512;
  PhysicalDisk* disk = nullptr;
  for (int i = 0; i < table.Count; ++i) {
    if (table.Drives[i].BiosDrive != bios) continue;
    if (table.Drives[i].SectorSize != size) {
      error = "the disk layer does not take " + std::to_string(size) + "-byte sectors";
      host::DetachAllDisks();
      return nullptr;
    }
    disk = CreateDisk(table.Drives[i]);
  }
  if (!disk) {
    error = "cannot open the image as a disk";
    host::DetachAllDisks();
  }
  return disk;
}

}  // namespace test_support
