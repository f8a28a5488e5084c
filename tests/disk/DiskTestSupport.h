// Shared set-up of the disk tests: an 80x25 screen for the message line,
// drives attached through the emulated int 13h, and the call log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MessageLine.h"
#include "core/Screen.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "host/Video.h"
#include "tests/host/DiskImages.h"

namespace img = disk_images;

class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetVideoMode(132, 25);
    InitVideo();
    ShowMessageLine(nullptr);
    host::ClearDiskCallLog();
  }
  void TearDown() override {
    for (PhysicalDisk* d : disks_) FreeDisk(d);
    host::DetachAllDisks();
    host::ClearDiskCallLog();
  }
  void Attach(uint8_t drive, const std::string& path, const char* options = "") {
    host::DriveOptions o;
    std::string error;
    ASSERT_TRUE(host::ParseDriveOptions(options, o, error)) << error;
    ASSERT_TRUE(host::AttachDisk(drive, path, o, error)) << error;
  }
  // The drive as enumeration finds it.
  DriveInfo Find(uint8_t drive) {
    static DriveTable table;
    EnumerateDrives(table);
    for (int i = 0; i < table.Count; ++i)
      if (table.Drives[size_t(i)].BiosDrive == drive) return table.Drives[size_t(i)];
    ADD_FAILURE() << "drive not found";
    return {};
  }
  // Opens `drive` in the given mode with its enumerated geometry.
  PhysicalDisk* Open(uint8_t drive, uint8_t mode) {
    DriveInfo info = Find(drive);
    info.AccessMode = mode;
    ComputeLogicalGeometry(info);
    PhysicalDisk* d = CreateDisk(info);
    if (d) disks_.push_back(d);
    host::ClearDiskCallLog();
    return d;
  }
  void Close(PhysicalDisk* d) {
    std::erase(disks_, d);
    FreeDisk(d);
  }
  // The functions called since the last clear, in order.
  static std::vector<int> Functions() {
    std::vector<int> f;
    for (const host::DiskCall& c : host::DiskCallLog()) f.push_back(c.function);
    host::ClearDiskCallLog();
    return f;
  }
  static std::string Message() { return MessageLine.text; }

 private:
  std::vector<PhysicalDisk*> disks_;
};
