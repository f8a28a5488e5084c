// A copy of a kit volume mounted for writing in this process, for the
// write engine's tests; the copy is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/Disk.h"
#include "ntfs/VolumeWrites.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/support/NtfsKit.h"

namespace ntfs_test {

class WritableVolume {
 public:
  explicit WritableVolume(const std::string& kit) {
    path_ = ntfs_kit::BinaryDir() + "/images/engine-" + std::to_string(getpid()) + "-" + kit + ".img";
    ntfs_kit::Shell("cp --sparse=always '" + ntfs_kit::Image(kit) + "' '" + path_ + "'");
    ok_ = MountImage(path_, 0, m_) && host::ConfirmDiskWrite(TestDrive) && EnableVolumeWrites(*m_.volume);
    if (!ok_) ADD_FAILURE() << kit << ": " << m_.error;
  }
  ~WritableVolume() {
    if (m_.volume) Unmount(m_);
    std::remove(path_.c_str());
  }
  bool ok() const { return ok_; }
  NtfsVolume& vol() { return *m_.volume; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  MountedImage m_;
  bool ok_ = false;
};

}  // namespace ntfs_test
