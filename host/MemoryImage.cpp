/*
 * Keeps one anonymous file descriptor from construction to destruction; sizing and writing act on
 * it directly, while attaching hands out a path that names it.
 */
#include "host/MemoryImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace host {

MemoryImage::MemoryImage() : fd_(::memfd_create("brindemar-image", MFD_CLOEXEC)) {}

MemoryImage::~MemoryImage() {
  if (fd_ >= 0) ::close(fd_);
}

bool MemoryImage::Reset(uint64_t bytes) {
  // Cutting to zero first drops the old contents; a single truncate to the new size would keep
  // them.
  return fd_ >= 0 && ::ftruncate(fd_, 0) == 0 && ::ftruncate(fd_, off_t(bytes)) == 0;
}

bool MemoryImage::Write(uint64_t offset, std::span<const uint8_t> data) {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    // A short write resumes at offset + done; a result of 0 counts as failure, so the loop cannot
    // spin.
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool MemoryImage::Attach(uint8_t drive, const DriveOptions& options, std::string& error) const {
  if (fd_ < 0) {
    error = "no memory image";
    return false;
  }
  // The drive opens its own descriptor of the same file by this name.
  return AttachDisk(drive, "/proc/self/fd/" + std::to_string(fd_), options, error);
}

}  // namespace host
