// The NTFS volume at the start of an image, mounted for as long as a test
// holds it: a test failure, with the reason, when it does not mount; and a
// file of it, open as long.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/ntfs/NtfsTestVolume.h"

namespace ntfs_test {

class MountedVolume {
 public:
  explicit MountedVolume(const std::string& image) {
    ok_ = !image.empty() && MountImage(image, 0, m_);
    if (!ok_) ADD_FAILURE() << image << ": " << m_.error;
  }
  ~MountedVolume() {
    if (ok_) Unmount(m_);
  }
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;
  bool ok() const { return ok_; }
  ::NtfsVolume* volume() const { return m_.volume; }

 private:
  MountedImage m_;
  bool ok_ = false;
};

// A file of a mounted volume, open for as long as a test holds it.
struct OpenedFile {
  NtfsFile file;
  NtfsResult result;
  OpenedFile(::NtfsVolume* v, uint64_t record) : result(OpenFile(file, v, int32_t(record))) {}
  ~OpenedFile() { CloseFile(file); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
};

}  // namespace ntfs_test
