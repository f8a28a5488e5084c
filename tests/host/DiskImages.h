// Images for the disk tests, made during the test run by the scripts in
// tools/images/ under $BRINDEMAR_BINARY_DIR/images/. Tests run in parallel
// processes, so an image is made under a private name and renamed into
// place; images a test writes to are private copies.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace disk_images {

inline std::string Dir() {
  const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
  std::string dir = std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/images";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

inline bool Exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// An image left by an earlier run is kept while it is newer than the
// scripts that make it.
inline bool Fresh(const std::string& image, const std::string& script) {
  struct stat made {};
  if (::stat(image.c_str(), &made) != 0) return false;
  for (const std::string& s : {"tools/images/" + script, std::string("tools/images/stamped.sh")}) {
    struct stat st {};
    if (::stat(s.c_str(), &st) != 0) continue;
    if (st.st_mtim.tv_sec > made.st_mtim.tv_sec ||
        (st.st_mtim.tv_sec == made.st_mtim.tv_sec && st.st_mtim.tv_nsec >= made.st_mtim.tv_nsec))
      return false;
  }
  return true;
}

// Runs tools/images/<script> into `name` once; returns the image's path.
inline std::string Make(const std::string& name, const std::string& script,
                        const std::string& args = "") {
  std::string path = Dir() + "/" + name;
  if (Fresh(path, script)) return path;
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  std::string cmd = "tools/images/" + script + " '" + tmp + "' " + args;
  if (std::system(cmd.c_str()) != 0) return "";
  ::rename(tmp.c_str(), path.c_str());
  return path;
}

inline std::string Stamped(uint32_t sectors, uint32_t sectorSize = 512) {
  return Make("stamped-" + std::to_string(sectors) + "x" + std::to_string(sectorSize) + ".img",
              "stamped.sh", std::to_string(sectors) + " " + std::to_string(sectorSize));
}

// A private copy of `image`, for tests that write.
inline std::string Copy(const std::string& image, const std::string& tag) {
  std::string path = Dir() + "/" + tag + "-" + std::to_string(::getpid()) + ".img";
  std::string cmd = "cp '" + image + "' '" + path + "'";
  if (std::system(cmd.c_str()) != 0) return "";
  return path;
}

// A sparse image of `sectors` x `sectorSize` bytes, private to this process.
inline std::string Sparse(uint64_t sectors, uint32_t sectorSize = 512) {
  std::string path = Dir() + "/sparse-" + std::to_string(sectors) + "x" +
                     std::to_string(sectorSize) + "-" + std::to_string(::getpid()) + ".img";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return "";
  int rc = ::ftruncate(fd, off_t(sectors * sectorSize));
  ::close(fd);
  return rc == 0 ? path : "";
}

// The stamp that stamped.sh puts at byte i of sector n.
inline uint8_t StampByte(uint64_t n, uint32_t i) {
  return i < 8 ? uint8_t(n >> (8 * i)) : uint8_t(n + i);
}

inline bool HasStamp(const uint8_t* sector, uint64_t n, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i)
    if (sector[i] != StampByte(n, i)) return false;
  return true;
}

inline std::vector<uint8_t> ReadFile(const std::string& path, uint64_t offset, size_t count) {
  std::vector<uint8_t> data(count);
  int fd = ::open(path.c_str(), O_RDONLY);
  ssize_t n = fd >= 0 ? ::pread(fd, data.data(), count, off_t(offset)) : -1;
  if (fd >= 0) ::close(fd);
  data.resize(n > 0 ? size_t(n) : 0);
  return data;
}

}  // namespace disk_images

namespace disk_images {
// Removes a private image when the test ends.
struct Scoped {
  std::string path;
  explicit Scoped(std::string p) : path(std::move(p)) {}
  ~Scoped() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  const char* c_str() const { return path.c_str(); }
  operator const std::string&() const { return path; }
};
}  // namespace disk_images
