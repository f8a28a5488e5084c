#include "host/DataIdentity.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <fstream>
#include <sstream>
#include <string_view>

namespace host {
namespace {

// Device graphs of a machine are small; the bounds only stop a tree that
// loops (a test's, or a kernel's in a state it should never be in).
constexpr std::size_t kMaxDevices = 256;
constexpr int kMaxLoopDepth = 8;

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// "MAJOR:MINOR" as /sys writes it.
bool ParseDevice(std::string_view text, uint64_t& device) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned major = 0, minor = 0;
  auto [m1, e1] = std::from_chars(text.data(), text.data() + colon, major);
  auto [m2, e2] = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
  if (e1 != std::errc() || e2 != std::errc() || m1 != text.data() + colon) return false;
  device = uint64_t(makedev(major, minor));
  return true;
}

bool DeviceAt(const std::string& dir, uint64_t& device) {
  return ParseDevice(ReadLine(dir + "/dev"), device);
}

std::string DeviceDir(uint64_t device, const SystemFiles& system) {
  return system.sys + "/dev/block/" + std::to_string(major(dev_t(device))) + ":" +
         std::to_string(minor(dev_t(device)));
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The devices listed in a holders/ or slaves/ folder.
void LinkedDevices(const std::string& dir, std::deque<uint64_t>& out) {
  for (const std::string& name : Entries(dir)) {
    uint64_t device = 0;
    if (DeviceAt(dir + "/" + name, device)) out.push_back(device);
  }
}

// `device` and every device reached from it through `neighbours`, which
// adds the devices next to the one whose /sys folder it is given.
template <typename Neighbours>
std::set<uint64_t> DevicesReached(uint64_t device, const SystemFiles& system, Neighbours neighbours) {
  std::set<uint64_t> found;
  std::deque<uint64_t> next{device};
  while (!next.empty() && found.size() < kMaxDevices) {
    uint64_t d = next.front();
    next.pop_front();
    if (found.insert(d).second) neighbours(DeviceDir(d, system), next);
  }
  return found;
}

// The device and every device whose sectors lie in it: its partitions and,
// again, the devices built on any of them.
std::set<uint64_t> DevicesWithin(uint64_t device, const SystemFiles& system) {
  return DevicesReached(device, system, [](const std::string& dir, std::deque<uint64_t>& next) {
    for (const std::string& name : Entries(dir)) {
      uint64_t part = 0;
      if (Exists(dir + "/" + name + "/partition") && DeviceAt(dir + "/" + name, part)) next.push_back(part);
    }
    LinkedDevices(dir + "/holders", next);
  });
}

// The device and every device its sectors lie on: the whole disk of a
// partition and, again, what a device is built on.
std::set<uint64_t> DevicesUnder(uint64_t device, const SystemFiles& system) {
  return DevicesReached(device, system, [](const std::string& dir, std::deque<uint64_t>& next) {
    char real[PATH_MAX];
    if (Exists(dir + "/partition") && ::realpath(dir.c_str(), real)) {
      std::string parent = real;
      parent.erase(parent.rfind('/'));
      uint64_t whole = 0;
      if (DeviceAt(parent, whole)) next.push_back(whole);
    }
    LinkedDevices(dir + "/slaves", next);
  });
}

// The file behind a loop device, when `device` is one that has a file.
bool BackingFile(uint64_t device, const SystemFiles& system, struct stat& st) {
  std::string path = ReadLine(DeviceDir(device, system) + "/loop/backing_file");
  if (path.empty() || path.ends_with(" (deleted)")) return false;
  return ::stat(path.c_str(), &st) == 0;
}

// The block device a file system without a device number of its own (btrfs
// and the like: major 0) is mounted from, by the mount table.
bool MountSource(uint64_t device, const SystemFiles& system, uint64_t& source) {
  std::ifstream in(system.mountInfo);
  std::string line;
  std::string want = std::to_string(major(dev_t(device))) + ":" + std::to_string(minor(dev_t(device)));
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, number;
    if (!(fields >> id >> parent >> number) || number != want) continue;
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string type, from;
    if (!(fields >> type >> from) || !from.starts_with("/")) continue;
    struct stat st {};
    if (::stat(from.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
      source = uint64_t(st.st_rdev);
      return true;
    }
  }
  return false;
}

bool LiesInAt(const struct stat& st, const std::vector<DataIdentity>& attached,
              const SystemFiles& system, int depth) {
  FileIdentity id{uint64_t(st.st_dev), uint64_t(st.st_ino)};
  for (const DataIdentity& a : attached)
    if (a.file == id || a.backing.count(id)) return true;
  uint64_t device = uint64_t(st.st_dev);
  if (major(dev_t(device)) == 0) MountSource(device, system, device);
  for (uint64_t d : DevicesUnder(device, system)) {
    for (const DataIdentity& a : attached)
      if (a.blockDevice && a.within.count(d)) return true;
    struct stat file {};
    if (depth < kMaxLoopDepth && BackingFile(d, system, file) &&
        LiesInAt(file, attached, system, depth + 1))
      return true;
  }
  return false;
}

bool Intersect(const std::set<FileIdentity>& a, const std::set<FileIdentity>& b) {
  for (const FileIdentity& f : a)
    if (b.count(f)) return true;
  return false;
}

}  // namespace

DataIdentity IdentityOf(const struct stat& st, const SystemFiles& system) {
  DataIdentity id;
  id.file = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  if (!S_ISBLK(st.st_mode)) return id;
  id.blockDevice = true;
  id.device = uint64_t(st.st_rdev);
  id.within = DevicesWithin(id.device, system);
  for (uint64_t d : DevicesUnder(id.device, system)) {
    struct stat file {};
    if (BackingFile(d, system, file)) id.backing.insert({uint64_t(file.st_dev), uint64_t(file.st_ino)});
  }
  return id;
}

bool SameData(const DataIdentity& a, const DataIdentity& b) {
  if (a.file == b.file) return true;
  if (!a.blockDevice && b.backing.count(a.file)) return true;
  if (!b.blockDevice && a.backing.count(b.file)) return true;
  if (a.blockDevice && b.blockDevice)
    return a.within.count(b.device) || b.within.count(a.device) || Intersect(a.backing, b.backing);
  return false;
}

bool LiesIn(const struct stat& st, const std::vector<DataIdentity>& attached, const SystemFiles& system) {
  return LiesInAt(st, attached, system, 0);
}

}  // namespace host
