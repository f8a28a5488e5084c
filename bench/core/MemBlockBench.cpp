#include <benchmark/benchmark.h>

#include <vector>

#include "core/MemBlock.h"
#include "host/Heap.h"

namespace {

// One allocation and one release per iteration, with a few live blocks
// around so the free list is not trivially a single entry.
void BM_AllocFree(benchmark::State& state) {
  InstallHeapErrorHandler();
  host::SetHeapSize(host::DefaultHeapSize);
  auto size = int32_t(state.range(0));
  std::vector<MemBlock> keep;
  for (int i = 0; i < 16; ++i) keep.push_back(MemAlloc(size));
  for (std::size_t i = 0; i < keep.size(); i += 2) MemFree(keep[i]);
  for (auto _ : state) {
    MemBlock b = MemAlloc(size);
    benchmark::DoNotOptimize(b);
    MemFree(b);
  }
  for (MemBlock& b : keep)
    if (b) MemFree(b);
}
BENCHMARK(BM_AllocFree)->Arg(512)->Arg(4096)->Arg(65526)->Iterations(1000000);

// Many small blocks released in a scattered order: merging under load.
void BM_ScatteredRelease(benchmark::State& state) {
  InstallHeapErrorHandler();
  host::SetHeapSize(host::DefaultHeapSize);
  std::vector<MemBlock> blocks(4096);
  for (auto _ : state) {
    for (MemBlock& b : blocks) b = MemAlloc(100);
    for (std::size_t step = 0; step < 7; ++step)
      for (std::size_t i = step; i < blocks.size(); i += 7) MemFree(blocks[i]);
    benchmark::DoNotOptimize(MemAvail());
  }
}
BENCHMARK(BM_ScatteredRelease);

}  // namespace
