// The scratch images of the detection scans: a disk of the image kit at the
// start, pseudo-random bytes after its end.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "bench/support/Figures.h"

namespace bench_support {

// The kit's disk `name` made in the scratch folder: its path, or empty when
// there is no scratch folder or the kit could not make it.
inline std::string ScratchKitDisk(const std::string& name) {
  const std::string dir = ScratchDir();
  if (dir.empty()) return "";
  std::string out;
  const std::string make = "PATH=\"$PATH:/sbin:/usr/sbin\" '" + std::string(BRINDEMAR_BENCH_SOURCE_DIR) +
                           "/tools/images/make' " + name + " '" + dir + "/kit'";
  if (RunTool({"bash", "-c", make}, &out) != 0) return "";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.rfind('\n') + 1);
}

// A filler for WriteImageFile: the bytes of the open file `kit` where it
// has them, after its end the same pseudo-random bytes every run.
inline void FillKitThenNoise(int kit, std::span<uint8_t> piece, uint64_t at) {
  const ssize_t got = kit >= 0 ? ::pread(kit, piece.data(), piece.size(), off_t(at)) : 0;
  uint64_t x = at * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = size_t(got > 0 ? got : 0); i < piece.size(); i += 8) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::memcpy(piece.data() + i, &x, 8);
  }
}

}  // namespace bench_support
