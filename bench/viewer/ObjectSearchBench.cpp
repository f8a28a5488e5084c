// String search throughput over a 1 GiB image that does not hold the text,
// read as a view's sector range is (ReadObjectSector, the sector cache and
// the emulated BIOS), beside a plain sequential read of the same image by
// dd in the same run. The variants
// split the cost: the program's search (case-insensitive by default, with
// progress and the Esc poll every 256 sectors), a case-sensitive one, one
// without the progress watch, and the window reads alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/ImageDisk.h"
#include "bench/support/ImageFile.h"
#include "bench/support/PollingMachine.h"
#include "core/TextConversions.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "viewer/ObjectSearch.h"

namespace {

constexpr uint64_t ImageBytes = uint64_t(1) << 30;
constexpr uint32_t Sector = 512;
constexpr char Absent[] = "Brindemar: a text that is not there";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A 1 GiB image of data (not sparse, so reads touch pages) under the build
// directory; removed when the program ends. Consecutive bytes differ by 7,
// so every byte value is frequent and the text cannot occur.
bench_support::ScratchImage& Image() {
  static bench_support::ScratchImage image(std::string(BRINDEMAR_BINARY_DIR) + "/search-bench-1g.img", ImageBytes,
                                           [](std::span<uint8_t> piece, uint64_t) {
                                             for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = uint8_t(i * 7);
                                           });
  return image;
}

// dd's time for the whole image, or -1 when it failed.
double DdSeconds() {
  const std::string command = "dd if='" + Image().Path() + "' of=/dev/null bs=1M 2>/dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(start);
}

PhysicalDisk* OpenImage() { return bench_support::OpenImageDisk(Image().Path()); }

enum Variant { Program, CaseSensitive, NoWatch, ReadsOnly };

void BM_SearchAbsentText(benchmark::State& state, Variant variant) {
  if (!Image().Made()) {
    state.SkipWithError("cannot make the 1 GiB image under the build directory");
    return;
  }
  bench_support::StartPollingMachine();
  DdSeconds();  // both read from the page cache
  double ddSeconds = 0, ours = 0;
  for (auto _ : state) {
    ddSeconds = DdSeconds();
    if (ddSeconds <= 0) {
      state.SkipWithError("dd failed");
      return;
    }
    PhysicalDisk* disk = OpenImage();
    if (disk == nullptr) {
      state.SkipWithError("cannot open the image");
      return;
    }
    // The whole disk as a sector range, read as a view's object is.
    ObjectDescriptor object;
    InitDescriptor(object, nullptr, disk, ObjectKind::SectorRange);
    object.Range.SectorCount = disk->TotalSectors;
    DescriptorSearchSource range(object);
    const int32_t total = ObjectSizeInSectors(object);
    char text[SearchTextMax + 1];
    std::strcpy(text, Absent);
    ObjectPosition found;
    bool hit = false;
    const Clock::time_point start = Clock::now();
    switch (variant) {
      case Program:
      case CaseSensitive: {
        MessageLineSearchWatch watch;
        hit = SearchObjectSectors(range, total, Sector, {0, 0}, text, variant == CaseSensitive, watch, found);
        break;
      }
      case NoWatch: {
        std::vector<uint8_t> window(SearchWindowSectors * Sector);
        FoldCase(text, std::strlen(text));
        hit = ScanObjectSectors(range, total, Sector, {0, 0},
                                {reinterpret_cast<const uint8_t*>(text), std::strlen(text)}, true, window,
                                nullptr, found) == SearchOutcome::Matched;
        break;
      }
      case ReadsOnly: {
        std::vector<uint8_t> window(SearchStepSectors * Sector);
        for (int32_t s = 0; s < total; s += SearchStepSectors)
          range.ReadObjectBytes(s, 0, uint32_t(window.size()), window.data());
        benchmark::DoNotOptimize(window.data());
        break;
      }
    }
    ours = Seconds(start);
    FreeDescriptor(object);
    FreeDisk(disk);
    host::DetachAllDisks();
    if (hit) {
      state.SkipWithError("the absent text was found");
      return;
    }
    state.SetIterationTime(ours);
  }
  const double mb = double(ImageBytes) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ImageBytes));
  bench_support::Report(state, "MB/s", mb / ours);
  bench_support::ReportReference(state, "dd bs=1M", mb / ddSeconds);
}
BENCHMARK_CAPTURE(BM_SearchAbsentText, program, Program)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAbsentText, case_sensitive, CaseSensitive)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAbsentText, no_watch, NoWatch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAbsentText, reads_only, ReadsOnly)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
