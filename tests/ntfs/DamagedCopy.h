// A copy of a kit volume for one test, damaged in place by
// tests/ntfs/mft-damage.py (which keeps every other byte sound); removed
// with the object.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/NtfsKit.h"

namespace ntfs_test {

class DamagedCopy {
 public:
  DamagedCopy(const std::string& kit, const std::string& tag)
      : kit_(ntfs_kit::Image(kit)), path_(ntfs_kit::BinaryDir() + "/damaged-" + tag + ".img") {
    if (!kit_.empty()) std::filesystem::copy_file(kit_, path_, std::filesystem::copy_options::overwrite_existing);
  }
  ~DamagedCopy() { std::filesystem::remove(path_); }
  DamagedCopy(const DamagedCopy&) = delete;
  DamagedCopy& operator=(const DamagedCopy&) = delete;

  const std::string& kit() const { return kit_; }    // the kit image, sound
  const std::string& path() const { return path_; }  // the copy

  // Runs mft-damage.py KIND on the copy with the arguments that follow its
  // path (words separated by blanks); what it printed, and a test failure
  // when it failed.
  std::string Damage(const std::string& kind, const std::string& arguments) const {
    int status = 0;
    const std::string out = ntfs_kit::Shell("python3 tests/ntfs/mft-damage.py " + kind + " '" + path_ + "' " +
                                                arguments + " 2>&1",
                                            &status);
    EXPECT_EQ(status, 0) << kind << " " << arguments << ": " << out;
    return out;
  }

 private:
  std::string kit_;
  std::string path_;
};

}  // namespace ntfs_test
