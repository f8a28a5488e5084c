// The program's heap beside the C library's, in this process, a million
// allocations a round:
//  - MemBlock/alloc-free-512, -4096, -65526: one allocation and one release
//    at a time, with a few live blocks around so the free list is not
//    trivially a single entry; against malloc and free;
//  - MemBlock/scattered-release: 4096 small blocks released in a scattered
//    order (merging under load), against the same with malloc and free.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "core/MemBlock.h"
#include "host/Heap.h"

namespace {

using namespace bench_support;

void AllocFree(benchmark::State& state, int32_t size, const char* name) {
  InstallHeapErrorHandler();
  host::SetHeapSize(host::DefaultHeapSize);
  std::vector<MemBlock> keep;
  for (int i = 0; i < 16; ++i) keep.push_back(MemAlloc(size));
  for (std::size_t i = 0; i < keep.size(); i += 2) MemFree(keep[i]);
  std::vector<void*> theirs;
  for (int i = 0; i < 16; ++i) theirs.push_back(std::malloc(size_t(size)));
  for (std::size_t i = 0; i < theirs.size(); i += 2) std::free(theirs[i]);
  Contestant ours{"MemAlloc", [&] {
    for (int i = 0; i < 1000000; ++i) {
      MemBlock b = MemAlloc(size);
      benchmark::DoNotOptimize(b);
      if (!b) return false;
      MemFree(b);
    }
    return true;
  }};
  Contestant malloc{"malloc", [&] {
    for (int i = 0; i < 1000000; ++i) {
      void* b = std::malloc(size_t(size));
      benchmark::DoNotOptimize(b);
      std::free(b);
    }
    return true;
  }};
  ComparePaired(state, name, Kind::InProcess, ours, {malloc});
  for (std::size_t i = 1; i < keep.size(); i += 2) MemFree(keep[i]);
  for (std::size_t i = 1; i < theirs.size(); i += 2) std::free(theirs[i]);
}
BENCHMARK_CAPTURE(AllocFree, 512, 512, "MemBlock/alloc-free-512")->Name("MemBlock/alloc-free-512")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(AllocFree, 4096, 4096, "MemBlock/alloc-free-4096")->Name("MemBlock/alloc-free-4096")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(AllocFree, 65526, 65526, "MemBlock/alloc-free-65526")->Name("MemBlock/alloc-free-65526")->Iterations(1)->UseManualTime();

void ScatteredRelease(benchmark::State& state) {
  InstallHeapErrorHandler();
  host::SetHeapSize(host::DefaultHeapSize);
  std::vector<MemBlock> blocks(4096);
  std::vector<void*> theirs(4096);
  Contestant ours{"MemAlloc", [&] {
    for (int round = 0; round < 250; ++round) {
      for (MemBlock& b : blocks)
        if (!(b = MemAlloc(100))) return false;
      for (std::size_t step = 0; step < 7; ++step)
        for (std::size_t i = step; i < blocks.size(); i += 7) MemFree(blocks[i]);
    }
    return true;
  }};
  Contestant malloc{"malloc", [&] {
    for (int round = 0; round < 250; ++round) {
      for (void*& b : theirs) b = std::malloc(100);
      for (std::size_t step = 0; step < 7; ++step)
        for (std::size_t i = step; i < theirs.size(); i += 7) std::free(theirs[i]);
    }
    return true;
  }};
  ComparePaired(state, "MemBlock/scattered-release", Kind::InProcess, ours, {malloc});
}
BENCHMARK(ScatteredRelease)->Name("MemBlock/scattered-release")->Iterations(1)->UseManualTime();

}  // namespace
