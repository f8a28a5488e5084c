// A FAT volume of the image kit (or of a scratch copy of a kit image that a
// test patches) mounted for as long as a test holds it: a test failure,
// with the reason, when it does not mount.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/fat/FatKit.h"
#include "tests/fat/FatTestVolume.h"

namespace fat_test {

class MountedVolume {
 public:
  explicit MountedVolume(const KitVolume& v) : MountedVolume(v.image, v.sectorSize, int32_t(v.start)) {}
  // The first volume of kit image `name`.
  explicit MountedVolume(const std::string& name) : MountedVolume(VolumesOf(name).at(0)) {}
  MountedVolume(const std::string& image, uint32_t sectorSize, int32_t start) {
    const std::string options = sectorSize != 512 ? "ss=" + std::to_string(sectorSize) : "";
    ok_ = !image.empty() && MountImage(image, options, start, m_);
    if (!ok_) ADD_FAILURE() << image << ": " << m_.error;
  }
  ~MountedVolume() {
    if (ok_) Unmount(m_);
  }
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;
  bool ok() const { return ok_; }
  FatVolume& operator*() const { return *m_.volume; }
  FatVolume* operator->() const { return m_.volume; }
  PhysicalDisk* disk() const { return m_.disk; }
  const FatVolumeParams& params() const { return m_.params; }

 private:
  MountedImage m_;
  bool ok_ = false;
};

// A sparse copy of a kit image in the build folder, for a test to patch;
// removed at the end.
class ScratchImage {
 public:
  explicit ScratchImage(const std::string& name) {
    const std::string kit = KitImage(name);
    const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
    path_ = std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/images/scratch-" + name + "-" + std::to_string(::getpid()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".img";
    bool ok = false;
    if (!kit.empty()) Shell("cp --sparse=always " + Quote(kit) + " " + Quote(path_), &ok);
    if (!ok) ADD_FAILURE() << "cannot copy " << name;
  }
  ~ScratchImage() { std::remove(path_.c_str()); }
  ScratchImage(const ScratchImage&) = delete;
  ScratchImage& operator=(const ScratchImage&) = delete;
  const std::string& path() const { return path_; }
  // Writes `bytes` at byte `offset` of the image.
  void Patch(uint64_t offset, const std::string& bytes) const {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // Stores a little-endian number of `size` bytes at `offset`.
  void PatchNumber(uint64_t offset, uint64_t value, int size) const {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += char(value >> (8 * i));
    Patch(offset, bytes);
  }

 private:
  std::string path_;
};

}  // namespace fat_test
