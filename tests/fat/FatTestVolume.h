// Mounting a FAT volume of an image file for the engine's tests, the
// brindemar-fatread tool, the benchmarks and the fuzz target: the image is
// attached as BIOS drive 80h with the drive options given ("ss=1024" for
// other sector sizes), the parameters come from the boot sector and pass
// the mount check round after round, as the mount dialog would take them,
// and the volume opens.
#pragma once

#include <cstdint>
#include <string>

#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatVolume.h"
#include "fat/FatVolumeParams.h"
#include "host/Disk.h"
#include "tests/support/ImageDisk.h"

namespace fat_test {

inline constexpr uint8_t TestDrive = 0x80;

struct MountedImage {
  PhysicalDisk* disk = nullptr;
  FatVolume* volume = nullptr;
  FatVolumeParams params;
  std::string error;  // why the mount failed
};

inline void Unmount(MountedImage& m) {
  FreeFatVolume(m.volume);
  if (m.disk) FreeDisk(m.disk);
  m.disk = nullptr;
  host::DetachAllDisks();
}

// Attaches and opens the disk; false with `m.error` set on failure.
inline bool AttachImage(const std::string& path, const std::string& options, MountedImage& m) {
  host::DriveOptions o;
  if (!host::ParseDriveOptions(options, o, m.error)) return false;
  m.disk = test_support::OpenImageDisk(TestDrive, path, o, m.error);
  return m.disk != nullptr;
}

// Takes the parameters from the boot sector at `first` and checks them as
// the mount dialog would: a corrected value is taken and checked again.
inline bool CheckParams(MountedImage& m, int32_t first) {
  static uint8_t boot[4096];
  if (ReadDiskBytes(m.disk, first, 0, boot, m.disk->SectorSize) != 0) {
    m.error = "cannot read the boot sector";
    return false;
  }
  FatParamsFromBootSector(first, std::span(boot, m.disk->SectorSize), m.params);
  for (int round = 0; round < 10; ++round) {
    bool corrected = false, rootError = false;
    if (FatValidateVolumeParams(m.disk, m.params, corrected, rootError)) return true;
    if (!corrected) break;
  }
  m.error = MessageLine.text;
  return false;
}

// Mounts the volume whose boot sector is at sector `first` of the image.
inline bool MountImage(const std::string& path, const std::string& options, int32_t first, MountedImage& m) {
  if (!AttachImage(path, options, m)) return false;
  if (!CheckParams(m, first)) {
    Unmount(m);
    return false;
  }
  m.volume = FatOpenVolume(m.disk, m.params);
  if (m.volume) return true;
  m.error = "Out of memory";
  Unmount(m);
  return false;
}

}  // namespace fat_test
