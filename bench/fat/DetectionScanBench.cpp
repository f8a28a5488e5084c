// The FAT detection's full scan of a 2 GiB disk, whole process against
// whole process: brindemar-fatdetect (attaching the image, running the scan
// to its end and printing the candidates) beside sigfind looking for the
// "." entry of a subfolder's first sector in every sector of the same
// image, the two taking turns on one CPU, rounds paired. The disk holds
// the kit's lost-fat disk (five FAT volumes whose MBR and boot sectors were
// zeroed) followed by pseudo-random bytes; the scan must find the five
// volumes and sigfind must read to the end. Also beside `dd bs=64k`
// reading the whole image: what one plain read of the disk in the scan's
// chunks costs. Figures are MB/s of the disk's size; the scan's sweeps read
// each sector about twice.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/ImageFile.h"
#include "bench/support/KitNoiseImage.h"

namespace {

using namespace bench_support;

constexpr uint64_t ImageBytes = uint64_t(2) << 30;
constexpr uint64_t ImageSectors = ImageBytes / 512;
constexpr int KitVolumes = 5;

ScratchImage& Image() {
  static const std::string kit = ScratchKitDisk("lost-fat");
  static ScratchImage image(kit.empty() ? "" : ScratchDir() + "/fat-detection-2g.img", ImageBytes,
                            [](std::span<uint8_t> piece, uint64_t at) {
                              static const int fd = ::open(kit.c_str(), O_RDONLY);
                              FillKitThenNoise(fd, piece, at);
                            });
  return image;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void DetectionScan(benchmark::State& state) {
  if (!Image().Made()) return state.SkipWithError("no scratch image (run through tools/bench)");
  const Contestant ours{"brindemar-fatdetect", [] {
                          std::string out;
                          return RunTool({FAT_DETECT_TOOL, Image().Path()}, &out) == 0 &&
                                 Count(out, "volume ") == KitVolumes && Count(out, "fat1=1 fat2=1") == KitVolumes;
                        }};
  const Contestant sigfind{"sigfind -b 512 2E202020", [] {
                             std::string out;
                             RunTool({"sigfind", "-b", "512", "2E202020", Image().Path()}, &out);
                             return out.find("Block: ") != std::string::npos &&
                                    out.find("error reading bytes " + std::to_string(ImageSectors)) !=
                                        std::string::npos;
                           }};
  const Contestant dd{"dd bs=64k",
                      [] { return RunTool({"dd", "if=" + Image().Path(), "of=/dev/null", "bs=64k"}) == 0; }};
  ComparePaired(state, "FatDetectionScan/2GiB", Kind::Process, ours, {sigfind, dd});
  // The disk's size over our median time: the scan's rate.
  if (!state.error_occurred())
    state.counters["MB/s"] = benchmark::Counter(double(ImageBytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(DetectionScan)->Name("FatDetectionScan/2GiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
