// The NTFS volumes of the read benchmarks, made by mkntfs and
// bench/ntfs/make-bench-volume.py (for the programs that are given
// BRINDEMAR_BENCH_SOURCE_DIR), and mounted for a benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfs/Shell.h"

namespace bench_support {

// Makes `image`: a file of `megabytes` MiB formatted with 4 KiB clusters and
// filled by the script with `args` ("runs N" or "packed"). The record number
// of the file the script made, or -1 with `output` holding what the tools
// printed.
inline int32_t MakeNtfsBenchVolume(const std::string& image, uint64_t megabytes, const std::string& args,
                                   std::string& output) {
  bool ok = false;
  output = ntfs_test::RunShell("truncate -s " + std::to_string(megabytes) + "M '" + image +
                                   "' && mkntfs -F -Q -q -c 4096 '" + image + "' >/dev/null 2>&1 && python3 '" +
                                   BRINDEMAR_BENCH_SOURCE_DIR + "/bench/ntfs/make-bench-volume.py' '" + image + "' " +
                                   args,
                               &ok);
  return ok && !output.empty() ? std::stoi(output) : -1;
}

// Mounts the volume made at `image`; false, with the benchmark failed, when
// it was not made (`error` says why) or does not mount.
inline bool MountBenchVolume(benchmark::State& state, const std::string& image, const std::string& error,
                             ntfs_test::MountedImage& m) {
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return false;
  }
  if (!ntfs_test::MountImage(image, 0, m)) {
    state.SkipWithError(m.error.c_str());
    return false;
  }
  return true;
}

}  // namespace bench_support
