// The string search in this process over a 1 GiB image that does not hold
// the text, read as a view's sector range is (DescriptorSearchSource, the
// emulated BIOS), beside grep counting the text's lines in the same image,
// paired rounds on one CPU; the image's consecutive bytes differ by 7, so
// every byte value is frequent:
//  - ObjectSearch/1GiB-case-blind: the program's default, with progress and
//    the Esc poll every 256 sectors, against `grep -c -a -i`;
//  - ObjectSearch/1GiB-case-sensitive: against `grep -c -a`.
// The end-to-end figures of the real program are bench/shell's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/support/Figures.h"
#include "bench/support/ImageDisk.h"
#include "bench/support/ImageFile.h"
#include "bench/support/PollingMachine.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "viewer/ObjectSearch.h"

namespace {

using namespace bench_support;

constexpr uint64_t ImageBytes = uint64_t(1) << 30;
constexpr uint32_t Sector = 512;
constexpr char Absent[] = "Brindemar: a text that is not there";

// The image under the build directory; removed when the program ends.
ScratchImage& Image() {
  static ScratchImage image(std::string(BRINDEMAR_BINARY_DIR) + "/search-bench-1g.img", ImageBytes,
                            [](std::span<uint8_t> piece, uint64_t) {
                              for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = uint8_t(i * 7);
                            });
  return image;
}

void SearchAbsentText(benchmark::State& state, bool caseSensitive, const char* name) {
  if (!Image().Made()) return state.SkipWithError("cannot make the 1 GiB image under the build directory");
  StartPollingMachine();
  PhysicalDisk* disk = OpenImageDisk(Image().Path());
  if (disk == nullptr) return state.SkipWithError("cannot open the image");
  Contestant ours{"the search", [&] {
    ObjectDescriptor object;
    InitDescriptor(object, nullptr, disk, ObjectKind::SectorRange);
    object.Range.SectorCount = disk->TotalSectors;
    DescriptorSearchSource range(object);
    char text[SearchTextMax + 1];
    std::strcpy(text, Absent);
    ObjectPosition found;
    MessageLineSearchWatch watch;
    const bool hit = SearchObjectSectors(range, disk->TotalSectors, Sector, {0, 0}, text, caseSensitive, watch, found);
    FreeDescriptor(object);
    return !hit;
  }};
  Contestant grep{caseSensitive ? "grep -c -a" : "grep -c -a -i", [&] {
    std::string out;
    std::vector<std::string> argv{"grep", "-c", "-a"};
    if (!caseSensitive) argv.push_back("-i");
    argv.push_back(Absent);
    argv.push_back(Image().Path());
    return RunTool(argv, &out) == 1 && out == "0\n";
  }};
  ComparePaired(state, name, Kind::OursInProcess, ours, {grep});
  FreeDisk(disk);
  host::DetachAllDisks();
}
BENCHMARK_CAPTURE(SearchAbsentText, blind, false, "ObjectSearch/1GiB-case-blind")
    ->Name("ObjectSearch/1GiB-case-blind")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchAbsentText, sensitive, true, "ObjectSearch/1GiB-case-sensitive")
    ->Name("ObjectSearch/1GiB-case-sensitive")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
