// Image files the benchmarks write in full (not sparse, so that reads touch
// pages), the scratch images removed when a benchmark program ends, and the
// pseudo-random contents with boot signatures that the physical searches
// and the disk layer's scans read.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// Writes `bytes` bytes to `path` 1 MiB at a time, each piece filled by
// fill(piece, offset of the piece); false when the file is not written whole.
inline bool WriteImageFile(const std::string& path, uint64_t bytes,
                           const std::function<void(std::span<uint8_t>, uint64_t)>& fill) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::vector<uint8_t> piece(1 << 20);
  bool ok = true;
  for (uint64_t at = 0; at < bytes && ok; at += piece.size()) {
    fill(piece, at);
    ok = ::pwrite(fd, piece.data(), piece.size(), off_t(at)) == ssize_t(piece.size());
  }
  return ::close(fd) == 0 && ok;
}

// An image file that WriteImageFile writes when the object is made and
// that goes with the object (at the program's end for a static one); no
// file at all for an empty path.
class ScratchImage {
 public:
  ScratchImage(std::string path, uint64_t bytes, const std::function<void(std::span<uint8_t>, uint64_t)>& fill)
      : path_(std::move(path)) {
    made_ = !path_.empty() && WriteImageFile(path_, bytes, fill);
  }
  ~ScratchImage() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  ScratchImage(const ScratchImage&) = delete;
  ScratchImage& operator=(const ScratchImage&) = delete;
  const std::string& Path() const { return path_; }
  bool Made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
};

// A filler for WriteImageFile, called for the pieces in order: the same
// pseudo-random bytes every run, the boot signature (55 AA at byte 510) in
// every `every`-th 512-byte sector and zeros there in the others, and no
// sector that starts with the record signature "FILE".
class NoiseWithBootSignatures {
 public:
  explicit NoiseWithBootSignatures(uint64_t every) : every_(every) {}
  void operator()(std::span<uint8_t> piece, uint64_t at) {
    for (size_t i = 0; i < piece.size(); i += 8) {
      x_ ^= x_ << 13, x_ ^= x_ >> 7, x_ ^= x_ << 17;
      std::memcpy(&piece[i], &x_, 8);
    }
    for (size_t s = 0; s < piece.size(); s += 512) {
      const bool hit = ((at + s) / 512) % every_ == 0;
      piece[s + 510] = hit ? 0x55 : 0x00;
      piece[s + 511] = hit ? 0xAA : 0x00;
      if (std::memcmp(&piece[s], "FILE", 4) == 0) piece[s] = 0;
    }
  }

 private:
  uint64_t every_;
  uint64_t x_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace bench_support
