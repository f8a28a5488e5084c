// What data an attached image file or block device stands for, as the
// system tells it (stat, /sys and the mount table). The launcher uses it to
// refuse attaching one disk's data twice (two caches over one disk would
// lose each other's writes), and DOS to refuse creating or writing a file
// that lies in attached data, so that a recovery never overwrites its own
// source.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace host {

// (st_dev, st_ino) of a file.
using FileIdentity = std::pair<uint64_t, uint64_t>;

struct DataIdentity {
  bool blockDevice = false;
  FileIdentity file{};             // an image file; for a device, its node
  uint64_t device = 0;             // a block device: its number (st_rdev)
  std::set<uint64_t> within;       // devices whose sectors lie in the data: the
                                   // device, its partitions, devices built on them
  std::set<FileIdentity> backing;  // files the data lies in: the backing files
                                   // of the loop devices under it
};

// Where the system's descriptions are read from; tests point them at a
// tree of their own.
struct SystemFiles {
  std::string sys = "/sys";
  std::string mountInfo = "/proc/self/mountinfo";
};

// The data of an image file or block device with the status `st`.
DataIdentity IdentityOf(const struct stat& st, const SystemFiles& system = SystemFiles{});

// Whether two drives would share data: the same file, a device and one of
// its partitions (or a device built on it), a loop device and its backing
// file, two loop devices over one file.
bool SameData(const DataIdentity& a, const DataIdentity& b);

// Whether a file with the status `st` lies in one of `attached`: it is one
// of their files, or its file system is on one of their devices (directly,
// through a partition or a device built on it, or inside a loop device's
// backing file that lies in them). For a file yet to be created, pass the
// status of its folder.
bool LiesIn(const struct stat& st, const std::vector<DataIdentity>& attached,
            const SystemFiles& system = SystemFiles{});

}  // namespace host
