// An image file attached through the emulated int 13h as a BIOS drive and
// found again by the drive enumeration, taken as the drive dialog takes it:
// the extended interface for a hard disk, the classic one for a floppy, and
// its logical geometry computed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "disk/DriveTable.h"
#include "host/Disk.h"

namespace drive_rig {

// The drive, or nothing (with a test failure) when the image cannot be
// attached or the enumeration does not find it.
inline std::optional<DriveInfo> AttachImageDrive(uint8_t bios, const std::string& path, const char* options = "") {
  host::DriveOptions o;
  std::string error;
  EXPECT_TRUE(host::ParseDriveOptions(options, o, error)) << error;
  EXPECT_TRUE(host::AttachDisk(bios, path, o, error)) << error;
  DriveTable table;
  EnumerateDrives(table);
  for (int i = 0; i < table.Count; ++i) {
    DriveInfo info = table.Drives[size_t(i)];
    if (info.BiosDrive != bios) continue;
    info.AccessMode = info.IsHardDisk ? 1 : 0;
    ComputeLogicalGeometry(info);
    return info;
  }
  ADD_FAILURE() << "drive " << int(bios) << " not found";
  return std::nullopt;
}

}  // namespace drive_rig
