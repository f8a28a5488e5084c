// The engine's reads against sleuthkit's on the same files in the same run:
// a file of about 1,000 and one of about 10,000 runs read whole in 64 KiB
// requests against icat; every record of a volume of 100,000 records opened
// against fls -r; a 64 MiB compressed file read in 4 KiB and 64 KiB requests
// against icat. Each figure is printed beside the tool's, with the ratio
// (above 1: the engine is faster). The volumes are made under the build
// folder for the run and removed afterwards (the 100,000-record one comes
// from the image kit and is kept).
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

using Clock = std::chrono::steady_clock;
using ntfs_test::RunShell;

std::string BuildDir() {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  return dir ? dir : "build/bench";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds a shell command takes, its output thrown away; negative when it fails.
double TimeCommand(const std::string& command) {
  const auto t0 = Clock::now();
  bool ok = false;
  RunShell(command + " >/dev/null 2>&1", &ok);
  return ok ? Seconds(Clock::now() - t0) : -1;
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

// Our read of a whole file beside icat's, repeated.
void ReadAgainstIcat(benchmark::State& state, const BenchVolume& v, uint32_t chunk) {
  ntfs_test::MountedImage m;
  if (!bench_support::MountBenchVolume(state, v.image, v.error, m)) return;
  std::string data;
  uint32_t runs = 0;
  const uint64_t size = ReadWhole(m.volume, v.record, chunk, &data, &runs);
  if (size == 0 || RunShell("icat '" + v.image + "' " + std::to_string(v.record)) != data) {
    state.SkipWithError("the engine and icat read the file differently");
    ntfs_test::Unmount(m);
    return;
  }
  Clock::duration ours{};
  double theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (ReadWhole(m.volume, v.record, chunk) != size) {
      state.SkipWithError("a read failed");
      break;
    }
    const auto d = Clock::now() - t0;
    ours += d;
    const double icat = TimeCommand("icat '" + v.image + "' " + std::to_string(v.record));
    if (icat < 0) {
      state.SkipWithError("icat failed");
      break;
    }
    theirs += icat;
    state.SetIterationTime(Seconds(d));
  }
  ntfs_test::Unmount(m);
  const double n = double(state.iterations()) * double(size) / (1 << 20);
  state.counters["runs"] = runs;
  bench_support::Report(state, "MiB/s", n / Seconds(ours));
  bench_support::ReportReference(state, "icat", n / theirs);
}

void BM_ReadFileOfRuns(benchmark::State& state) {
  // About a run per 1.8 clusters: 18,000 clusters give about 10,000 runs.
  const auto clusters = uint64_t(state.range(0));
  const BenchVolume& v = BenchVolumes().Get("runs" + std::to_string(clusters), clusters * 8 * 4096 / (1 << 20) + 24,
                                            "runs " + std::to_string(clusters));
  ReadAgainstIcat(state, v, 65535);
}
BENCHMARK(BM_ReadFileOfRuns)->ArgName("clusters")->Arg(1000)->Arg(18000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReadCompressed(benchmark::State& state) {
  const BenchVolume& v = BenchVolumes().Get("packed", 96, "packed");
  ReadAgainstIcat(state, v, uint32_t(state.range(0)));
}
BENCHMARK(BM_ReadCompressed)->ArgName("request")->Arg(4096)->Arg(65535)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OpenEveryRecord(benchmark::State& state) {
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
  Clock::duration ours{};
  double theirs = 0;
  int64_t opened = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    opened = 0;
    for (int32_t r = 0; r < records; ++r) {
      NtfsFile file;
      if (OpenFile(file, m.volume, r) == NtfsOk) ++opened;
      CloseFile(file);
    }
    const auto d = Clock::now() - t0;
    ours += d;
    const double fls = TimeCommand("fls -r -p '" + image + "'");
    if (fls < 0) {
      state.SkipWithError("fls failed");
      break;
    }
    theirs += fls;
    state.SetIterationTime(Seconds(d));
  }
  ntfs_test::Unmount(m);
  if (opened < 100000) {
    state.SkipWithError("fewer than 100,000 records opened");
    return;
  }
  const double n = double(state.iterations()) * double(records);
  state.counters["records"] = double(records);
  bench_support::Report(state, "records/s", n / Seconds(ours));
  bench_support::ReportReference(state, "fls -r -p", n / theirs);
}
BENCHMARK(BM_OpenEveryRecord)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
