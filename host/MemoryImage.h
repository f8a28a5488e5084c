// A disk image held in memory only (an anonymous file), for tests and fuzz
// targets that attach many small disks: nothing is written to a file system.
// It is attached through AttachDisk like an image file; a reset keeps it the
// same file, so attaching it again and again costs no more than once.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/Disk.h"

namespace host {

class MemoryImage {
 public:
  MemoryImage();
  ~MemoryImage();
  MemoryImage(const MemoryImage&) = delete;
  MemoryImage& operator=(const MemoryImage&) = delete;

  // False when the system gives no anonymous file.
  bool Valid() const { return fd_ >= 0; }
  // Empties the image and gives it `bytes` bytes that read as zeros.
  bool Reset(uint64_t bytes);
  // Writes `data` at `offset` (the image grows when it ends beyond it).
  bool Write(uint64_t offset, std::span<const uint8_t> data);
  // Attaches the image as BIOS drive `drive` (see AttachDisk).
  bool Attach(uint8_t drive, const DriveOptions& options, std::string& error) const;

 private:
  int fd_ = -1;
};

}  // namespace host
