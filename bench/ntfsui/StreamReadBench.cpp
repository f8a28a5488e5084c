// Reading a fragmented file in this process through its stream descriptor,
// as the recovery (a sector a call: StreamRead/100000-sectors-1-a-call) and
// the string search (four sectors a call: ...-4-a-call) read objects,
// beside icat reading the same file, paired rounds on one CPU. The file
// holds 100,000 sectors (12,500 clusters of 4 KiB, each a run of its own);
// its volume is made under the build folder by
// bench/ntfs/make-bench-volume.py and removed afterwards. The reads are
// checked against icat's bytes before they are timed.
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

void BM_ReadFragmentedStream(benchmark::State& state, uint32_t perCall) {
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
  const std::string name = "StreamRead/100000-sectors-" + std::to_string(perCall) + "-a-call";
  bench_support::ComparePaired(state, name, bench_support::Kind::OursInProcess,
                               {"descriptor", [&] { return ReadObject(d, perCall, nullptr); }},
                               {{"icat", [&] { return bench_support::RunTool(icat) == 0; }}});
  FreeDescriptor(d);
  ntfs_test::Unmount(m);
}
void ReadOneSectorACall(benchmark::State& state) { BM_ReadFragmentedStream(state, 1); }
void ReadFourSectorsACall(benchmark::State& state) { BM_ReadFragmentedStream(state, 4); }
BENCHMARK(ReadOneSectorACall)
    ->Name("StreamRead/100000-sectors-1-a-call")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFourSectorsACall)
    ->Name("StreamRead/100000-sectors-4-a-call")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
