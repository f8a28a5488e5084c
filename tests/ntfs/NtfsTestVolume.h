// Mounting an NTFS volume of an image file for the engine's tests, the
// brindemar-ntfsread tool, the benchmarks and the fuzz target: the image is
// attached as BIOS drive 80h (with the sector size its boot sector names),
// the parameters come from the boot sector and pass the mount check round
// after round, as the mount dialog would take them, and the volume opens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/NtfsVolumeParams.h"
#include "tests/ntfs/Utf16Text.h"
#include "tests/support/ImageDisk.h"

namespace ntfs_test {

inline constexpr uint8_t TestDrive = 0x80;

struct MountedImage {
  PhysicalDisk* disk = nullptr;
  NtfsVolume* volume = nullptr;
  NtfsVolumeParams params;
  std::string error;  // why the mount failed
  // What the parameter check said, round by round, when it corrected a
  // value ("MFT error; will not be used", ...), joined by ". ".
  std::string corrections;
};

// The sector size of the image whose NTFS boot sector lies at sector
// `first`: the size for which the boot sector found there names itself.
inline uint16_t ImageSectorSize(const std::string& path, uint64_t first) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  uint16_t found = 0;
  for (uint32_t size : {512u, 1024u, 2048u, 4096u}) {
    unsigned char boot[16] = {};
    if (std::fseek(f, long(first * size), SEEK_SET) != 0 || std::fread(boot, 1, sizeof boot, f) != sizeof boot) continue;
    if (std::string(reinterpret_cast<char*>(boot) + 3, 8) == "NTFS    " && uint32_t(boot[11] | boot[12] << 8) == size) {
      found = uint16_t(size);
      break;
    }
  }
  std::fclose(f);
  return found;
}

inline void Unmount(MountedImage& m) {
  FreeVolume(m.volume);
  if (m.disk) FreeDisk(m.disk);
  m.disk = nullptr;
  host::DetachAllDisks();
}

// Attaches and opens the disk; false with `m.error` set on failure.
inline bool AttachImage(const std::string& path, uint64_t first, MountedImage& m) {
  const uint16_t sectorSize = ImageSectorSize(path, first);
  if (sectorSize == 0) {
    m.error = "no NTFS boot sector at sector " + std::to_string(first);
    return false;
  }
  host::DriveOptions options;
  options.sectorSize = sectorSize;
  m.disk = test_support::OpenImageDisk(TestDrive, path, options, m.error);
  return m.disk != nullptr;
}

// Takes the parameters from the boot sector and checks them as the mount
// dialog would: a corrected value is taken and checked again.
inline bool CheckParams(MountedImage& m, uint64_t first) {
  unsigned char boot[512];
  if (ReadDiskBytes(m.disk, int32_t(first), 0, boot, sizeof boot) != 0) {
    m.error = "cannot read the boot sector";
    return false;
  }
  ParamsFromBootSector(int32_t(first), std::as_bytes(std::span(boot)), m.params);
  for (int round = 0; round < 10; ++round) {
    bool corrected = false;
    MessageLine.text[0] = 0;
    if (ValidateVolumeParams(m.disk, m.params, corrected)) return true;
    if (!corrected) break;
    m.corrections += (m.corrections.empty() ? "" : ". ") + std::string(MessageLine.text);
  }
  m.error = MessageLine.text;
  return false;
}

// Mounts the volume at sector `first` of the image.
inline bool MountImage(const std::string& path, uint64_t first, MountedImage& m) {
  if (!AttachImage(path, first, m)) return false;
  if (!CheckParams(m, first)) {
    Unmount(m);
    return false;
  }
  MessageLine.text[0] = 0;
  m.volume = OpenVolume(m.disk, m.params);
  if (!m.volume) {
    m.error = "Out of memory";
  } else if (!m.volume->SystemFiles) {
    // The mount's own message, or else why the check left no MFT cluster to
    // read (record 0 bad in both the MFT and its mirror).
    m.error = std::string("the volume has no usable MFT: ") + (MessageLine.text[0] ? MessageLine.text : m.corrections);
  } else {
    return true;
  }
  Unmount(m);
  return false;
}

}  // namespace ntfs_test
