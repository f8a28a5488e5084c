// The NTFS volume detection's full scan of a 2 GiB disk beside sigfind
// looking for the FILE signature in every sector of the same image, in one
// run, paired round by round as they take turns on one CPU. The
// disk holds the kit's lost-ntfs disk (a volume at sector 2048 whose
// partition table, boot sectors and first $MFT extent are wiped) followed
// by pseudo-random bytes; the scan must find the volume at 2048 and sigfind
// must read to the end. Also beside `dd bs=1M` reading the whole image: what
// a plain sequential read of the disk costs. The scan's rate is the disk's
// size over our median time (the "MB/s" counter).
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/ImageDisk.h"
#include "bench/support/ImageFile.h"
#include "bench/support/KitNoiseImage.h"
#include "bench/support/PollingMachine.h"
#include "core/MemBlock.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/StartSectorVoting.h"

namespace {

using namespace bench_support;

constexpr uint64_t ImageBytes = uint64_t(2) << 30;
constexpr uint64_t ImageSectors = ImageBytes / 512;
constexpr int32_t VolumeStart = 2048;

ScratchImage& Image() {
  static const std::string kit = ScratchKitDisk("lost-ntfs");
  static ScratchImage image(kit.empty() ? "" : ScratchDir() + "/detection-2g.img", ImageBytes,
                            [](std::span<uint8_t> piece, uint64_t at) {
                              static const int fd = ::open(kit.c_str(), O_RDONLY);
                              FillKitThenNoise(fd, piece, at);
                            });
  return image;
}

// A full scan with a new detector; true when it found the volume.
bool ScanOnce(PhysicalDisk* disk) {
  FreePartitionList(disk);
  if (!CreateNtfsDetector(disk)) return false;
  NtfsDetector& d = *NtfsDetectorOf(disk);
  auto* buffer = static_cast<std::byte*>(MemAlloc(ScanAreaBytes));
  if (!buffer) return false;
  InitScanOrder(d);
  VoteKnownStarts(d, buffer);
  int32_t counter = 0;
  while (ScanStep(d, buffer, counter)) {
  }
  MemFree(buffer);
  for (int j = 0; j < d.VolumeCount; ++j)
    if (d.Volumes[size_t(j)].StartSector == VolumeStart && d.Volumes[size_t(j)].SectorsPerRecord == 2) return true;
  return false;
}

void DetectionScan(benchmark::State& state) {
  StartPollingMachine();
  if (!Image().Made()) return state.SkipWithError("no scratch image (run through tools/bench)");
  PhysicalDisk* disk = OpenImageDisk(Image().Path());
  if (!disk || uint64_t(disk->TotalSectors) != ImageSectors) {
    if (disk) FreeDisk(disk);
    return state.SkipWithError("the disk layer does not see the whole image");
  }
  const Contestant ours{"the detection scan", [disk] { return ScanOnce(disk); }};
  const Contestant sigfind{"sigfind -b 512 46494C45", [] {
    std::string out;
    RunTool({"sigfind", "-b", "512", "46494C45", Image().Path()}, &out);
    return out.find("Block: ") != std::string::npos &&
           out.find("error reading bytes " + std::to_string(ImageSectors)) != std::string::npos;
  }};
  const Contestant dd{"dd bs=1M", [] { return RunTool({"dd", "if=" + Image().Path(), "of=/dev/null", "bs=1M"}) == 0; }};
  ComparePaired(state, "DetectionScan/2GiB", Kind::OursInProcess, ours, {sigfind, dd});
  FreePartitionList(disk);
  FreeDisk(disk);
  host::DetachAllDisks();
  // The disk's size over our median time: the scan's rate.
  if (!state.error_occurred()) state.counters["MB/s"] = benchmark::Counter(double(ImageBytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(DetectionScan)
    ->Name("DetectionScan/2GiB")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
