// Reading a fragmented file through its stream descriptor, as the recovery
// (a sector a call) and the string search (four sectors a call) read
// objects, beside icat of the same file in the same run. The file holds
// 100,000 sectors (12,500 clusters of 4 KiB, each a run of its own); its
// volume is made under the build folder by bench/ntfs/make-bench-volume.py
// and removed afterwards. Figures in MB/s; the reads are checked against
// icat's bytes before they are timed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/NtfsBenchVolume.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace {

constexpr uint32_t Clusters = 12500;
constexpr uint32_t Sectors = Clusters * 8;
constexpr uint32_t SectorBytes = 512;

struct BenchVolume {
  std::string dir, image, error;
  int32_t record = -1;
  ~BenchVolume() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

const BenchVolume& Volume() {
  static BenchVolume v;
  if (!v.image.empty() || !v.error.empty()) return v;
  const std::string scratch = bench_support::ScratchDir();
  if (scratch.empty()) {
    v.error = "BRINDEMAR_BINARY_DIR is not set";
    return v;
  }
  v.dir = scratch + "/stream-read-" + std::to_string(::getpid());
  std::filesystem::create_directories(v.dir);
  v.image = v.dir + "/runs.img";
  const uint64_t megabytes = uint64_t(Clusters) * 8 * 4096 / (1 << 20) + 24;
  std::string out;
  v.record = bench_support::MakeNtfsBenchVolume(v.image, megabytes, "runs " + std::to_string(Clusters), out);
  if (v.record < 0) v.error = "cannot make the volume: " + out;
  return v;
}

// The first `Sectors` sectors of the object, `perCall` sectors a call.
bool ReadObject(const ObjectDescriptor& d, uint32_t perCall, std::string* copy) {
  static std::vector<uint8_t> buffer(64 * SectorBytes);
  for (uint32_t s = 0; s < Sectors; s += perCall) {
    uint32_t read = 0;
    if (ReadObjectSector(d, {int32_t(s), 0}, perCall * SectorBytes, buffer.data(), read) != StatusOk ||
        read != perCall * SectorBytes)
      return false;
    if (copy) copy->append(reinterpret_cast<const char*>(buffer.data()), read);
  }
  return true;
}

void BM_ReadFragmentedStream(benchmark::State& state) {
  const auto perCall = uint32_t(state.range(0));
  const BenchVolume& v = Volume();
  ntfs_test::MountedImage m;
  if (!bench_support::MountBenchVolume(state, v.image, v.error, m)) return;
  ObjectDescriptor d{};
  if (!OpenDataObject(m.volume, v.record, d) || ObjectSizeInSectors(d) < int32_t(Sectors)) {
    state.SkipWithError("the file does not open as a stream of 100,000 sectors");
    ntfs_test::Unmount(m);
    return;
  }
  const std::vector<std::string> icat = {"icat", v.image, std::to_string(v.record)};
  std::string ours, theirs;
  if (!ReadObject(d, perCall, &ours) || bench_support::RunTool(icat, &theirs) != 0 ||
      theirs.compare(0, ours.size(), ours) != 0) {
    state.SkipWithError("the descriptor and icat read the file differently");
    FreeDescriptor(d);
    ntfs_test::Unmount(m);
    return;
  }
  const double megabytes = double(ours.size()) / 1e6;
  const double icatMegabytes = double(theirs.size()) / 1e6;
  std::vector<bench_support::Contestant> contestants = {
      {"descriptor", [&] { return ReadObject(d, perCall, nullptr); }},
      {"icat", [&] { return bench_support::RunTool(icat) == 0; }},
  };
  std::string failed;
  if (!bench_support::TimeRounds(state, contestants, 5, failed)) state.SkipWithError((failed + " failed").c_str());
  state.counters["runs"] = Clusters;
  bench_support::Report(state, "MB/s", megabytes / contestants[0].best);
  bench_support::ReportReference(state, "icat (whole file)", icatMegabytes / contestants[1].best);
  FreeDescriptor(d);
  ntfs_test::Unmount(m);
}
BENCHMARK(BM_ReadFragmentedStream)
    ->ArgName("sectors_per_call")
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
