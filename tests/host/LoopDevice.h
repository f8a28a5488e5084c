// Real block devices for the tests that need one: a loop device over a file
// and a file system mounted from it. Both need root (CI runs as root); where
// they cannot be had, `why` says so and the test skips saying it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace loopdevice {

inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class Loop {
 public:
  explicit Loop(const std::string& file) {
    if (::geteuid() != 0) {
      why = "loop devices need root";
      return;
    }
    std::string out = Run("PATH=$PATH:/sbin:/usr/sbin losetup -f --show '" + file + "' 2>&1");
    if (out.rfind("/dev/loop", 0) != 0) {
      why = "losetup: " + out;
      return;
    }
    path = out;
  }
  ~Loop() {
    if (!path.empty()) Run("PATH=$PATH:/sbin:/usr/sbin losetup -d " + path + " 2>&1");
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;
  std::string path;  // /dev/loopN, empty when there is none
  std::string why;
};

class Mount {
 public:
  Mount(const std::string& device, const std::string& dir) : dir_(dir) {
    int status = 0;
    std::string out = Run("mkdir -p '" + dir + "' && mount '" + device + "' '" + dir + "' 2>&1", &status);
    if (status != 0)
      why = "mount: " + out;
    else
      mounted = true;
  }
  ~Mount() {
    if (mounted) Run("umount '" + dir_ + "' 2>&1");
    Run("rmdir '" + dir_ + "' 2>/dev/null");
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted = false;
  std::string why;

 private:
  std::string dir_;
};

}  // namespace loopdevice
