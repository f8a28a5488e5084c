#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/DosFile.h"
#include "host/Dos.h"

namespace {

// A recovery writes one sector per call, unbuffered: 256 MiB in 512-byte
// writes to a file in memory-backed storage where there is one.
void BM_SectorWrites(benchmark::State& state) {
  std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string name = (dir / ("brindemar-bench-" + std::to_string(getpid()))).string();
  std::vector<uint8_t> sector(512, 0x5A);
  constexpr int64_t Total = 256 << 20;
  for (auto _ : state) {
    DosHandle h = DosCreate(name.c_str(), 0, LongNameFlags);
    if (h == NoHandle) {
      state.SkipWithError("cannot create the target file");
      break;
    }
    uint16_t done = 0;
    for (int64_t written = 0; written < Total; written += done)
      if (!DosWrite(h, sector.data(), 512, done) || done != 512) break;
    DosClose(h);
  }
  state.SetBytesProcessed(state.iterations() * Total);
  std::filesystem::remove(name);
}
BENCHMARK(BM_SectorWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
