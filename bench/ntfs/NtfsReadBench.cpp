// The engine's reads in this process against sleuthkit's tools on the same
// files, paired rounds on one CPU:
//  - NtfsEngine/read-1000-runs, -18000-runs: a file of about 1,000 and one
//    of about 10,000 runs (one cluster each) read whole in 64 KiB requests,
//    against icat;
//  - NtfsEngine/read-compressed-4KiB, -64KiB: a 64 MiB compressed file read
//    in 4 KiB and 64 KiB requests, against icat;
//  - NtfsEngine/open-100000-records: every record of a volume of 100,000
//    records opened, against fls -r -p.
// The volumes are made under the build folder for the run and removed
// afterwards (the 100,000-record one comes from the image kit and is
// kept). The whole-process figures are bench/ntfs/ntfsread-tools.py's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/NtfsBenchVolume.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfs/Shell.h"

namespace {

using ntfs_test::RunShell;

std::string BuildDir() {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  return dir ? dir : "build/bench";
}

// The benchmark volumes of this run: made once, removed at the end.
struct BenchVolume {
  std::string image;
  int32_t record = -1;
  std::string error;
};

class Volumes {
 public:
  ~Volumes() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  const BenchVolume& Get(const std::string& kind, uint64_t megabytes, const std::string& args) {
    auto [it, made] = volumes_.try_emplace(kind);
    if (!made) return it->second;
    BenchVolume& v = it->second;
    if (dir_.empty()) {
      dir_ = BuildDir() + "/ntfs-bench-" + std::to_string(::getpid());
      std::filesystem::create_directories(dir_);
    }
    v.image = dir_ + "/" + kind + ".img";
    std::string out;
    v.record = bench_support::MakeNtfsBenchVolume(v.image, megabytes, args, out);
    if (v.record < 0) v.error = "cannot make the " + kind + " volume: " + out;
    return v;
  }

 private:
  std::string dir_;
  std::map<std::string, BenchVolume> volumes_;
};

Volumes& BenchVolumes() {
  static Volumes volumes;
  return volumes;
}

// Reads the whole unnamed $DATA of `record` in requests of `chunk` bytes;
// the bytes read, or 0 when a read fails. `copy` gets the data when given.
uint64_t ReadWhole(NtfsVolume* volume, int32_t record, uint32_t chunk, std::string* copy = nullptr,
                   uint32_t* runs = nullptr) {
  NtfsFile file;
  if (OpenFile(file, volume, record) != NtfsOk) return 0;
  int index = 0;
  NtfsAttr* attr = FindAndLoadAttr(file, AttrData, {}, index);
  uint64_t done = 0;
  if (attr) {
    if (runs) *runs = TotalRuns(attr);
    static std::vector<uint8_t> buffer(65536);
    for (uint64_t at = 0; at < attr->DataSize;) {
      IoRequest request{0, buffer.data(), uint16_t(chunk)};
      if (ReadAttrData(volume, &file, *attr, at, request) != NtfsOk || request.Count == 0) {
        done = 0;
        break;
      }
      if (copy) copy->append(reinterpret_cast<const char*>(buffer.data()), request.Count);
      at += request.Count;
      done = at;
    }
  }
  CloseFile(file);
  return done;
}

// Our read of a whole file beside icat's, checked first to give the same
// bytes.
void ReadAgainstIcat(benchmark::State& state, const std::string& name, const BenchVolume& v, uint32_t chunk) {
  ntfs_test::MountedImage m;
  if (!bench_support::MountBenchVolume(state, v.image, v.error, m)) return;
  std::string data;
  uint32_t runs = 0;
  const uint64_t size = ReadWhole(m.volume, v.record, chunk, &data, &runs);
  const std::vector<std::string> icat{"icat", v.image, std::to_string(v.record)};
  std::string theirs;
  if (size == 0 || bench_support::RunTool(icat, &theirs) != 0 || theirs != data) {
    state.SkipWithError("the engine and icat read the file differently");
    ntfs_test::Unmount(m);
    return;
  }
  bench_support::ComparePaired(state, name, bench_support::Kind::OursInProcess,
                               {"the engine", [&] { return ReadWhole(m.volume, v.record, chunk) == size; }},
                               {{"icat", [&] { return bench_support::RunTool(icat) == 0; }}});
  ntfs_test::Unmount(m);
}

void ReadFileOfRuns(benchmark::State& state, uint64_t clusters) {
  // About a run per 1.8 clusters: 18,000 clusters give about 10,000 runs.
  const BenchVolume& v = BenchVolumes().Get("runs" + std::to_string(clusters), clusters * 8 * 4096 / (1 << 20) + 24,
                                            "runs " + std::to_string(clusters));
  ReadAgainstIcat(state, "NtfsEngine/read-" + std::to_string(clusters) + "-runs", v, 65535);
}
BENCHMARK_CAPTURE(ReadFileOfRuns, 1000, 1000)->Name("NtfsEngine/read-1000-runs")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadFileOfRuns, 18000, 18000)->Name("NtfsEngine/read-18000-runs")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void ReadCompressed(benchmark::State& state, uint32_t request, const char* name) {
  const BenchVolume& v = BenchVolumes().Get("packed", 96, "packed");
  ReadAgainstIcat(state, name, v, request);
}
BENCHMARK_CAPTURE(ReadCompressed, 4KiB, 4096, "NtfsEngine/read-compressed-4KiB")
    ->Name("NtfsEngine/read-compressed-4KiB")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadCompressed, 64KiB, 65535, "NtfsEngine/read-compressed-64KiB")
    ->Name("NtfsEngine/read-compressed-64KiB")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void OpenEveryRecord(benchmark::State& state) {
  bool ok = false;
  std::string image = RunShell("'" + std::string(BRINDEMAR_BENCH_SOURCE_DIR) + "/tools/images/make' ntfs-mft100k '" +
                                BuildDir() + "/images'",
                            &ok);
  while (!image.empty() && image.back() == '\n') image.pop_back();
  ntfs_test::MountedImage m;
  if (!ok || !ntfs_test::MountImage(image, 0, m)) {
    state.SkipWithError(("cannot mount the 100,000-record volume: " + m.error).c_str());
    return;
  }
  const int32_t records = m.volume->MftRecordCount;
  bench_support::ComparePaired(state, "NtfsEngine/open-100000-records", bench_support::Kind::OursInProcess,
                               {"the engine", [&] {
                                  int64_t opened = 0;
                                  for (int32_t r = 0; r < records; ++r) {
                                    NtfsFile file;
                                    if (OpenFile(file, m.volume, r) == NtfsOk) ++opened;
                                    CloseFile(file);
                                  }
                                  return opened >= 100000;
                                }},
                               {{"fls -r -p", [&] { return bench_support::RunTool({"fls", "-r", "-p", image}) == 0; }}});
  ntfs_test::Unmount(m);
}
BENCHMARK(OpenEveryRecord)->Name("NtfsEngine/open-100000-records")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
