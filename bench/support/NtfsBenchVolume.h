// The NTFS volumes of the read benchmarks, made by mkntfs and
// bench/ntfs/make-bench-volume.py (for the programs that are given
// BRINDEMAR_BENCH_SOURCE_DIR).
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace bench_support
