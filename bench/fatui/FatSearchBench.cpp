// The FAT sector searches in this process over a 1 GiB image of random data
// (which holds no allocation table or folder sector), beside a plain
// sequential read of the same image, `dd bs=512`, in paired rounds on one
// CPU: each search reads every sector past the cache, with its progress and
// Esc poll, and must end in "Not found".
//  - FatSearch/fat32-table-1GiB: the FAT32 table sector search.
//  - FatSearch/fat-directory-1GiB: the FAT directory search outside any
//    volume (every cluster number allowed).
// The image lives in the scratch folder and is removed at the end.
#include <string>

#include "bench/support/Figures.h"
#include "bench/support/ImageDisk.h"
#include "bench/support/ImageFile.h"
#include "bench/support/PollingMachine.h"
#include "disk/PhysicalDisk.h"
#include "fatui/FatSectorSearch.h"
#include "host/Disk.h"
#include "shell/DiskWindow.h"
#include "shell/SectorSearch.h"

namespace {

using namespace bench_support;

constexpr uint64_t ImageBytes = uint64_t(1) << 30;
constexpr uint32_t Sector = 512;
constexpr uint64_t ImageSectors = ImageBytes / Sector;

// Noise with a boot signature every MiB (no FAT structure among them).
ScratchImage& Image() {
  static ScratchImage image(
      [] {
        const std::string dir = ScratchDir();
        return dir.empty() ? dir : dir + "/fat-search-1g.img";
      }(),
      ImageBytes, NoiseWithBootSignatures(2048));
  return image;
}

void Search(benchmark::State& state, const char* name, SearchKind kind) {
  StartPollingMachine();
  PhysicalDisk* disk = Image().Made() ? OpenImageDisk(Image().Path()) : nullptr;
  if (!disk) return state.SkipWithError("no scratch image (run through tools/bench)");
  if (uint64_t(disk->TotalSectors) != ImageSectors) {
    FreeDisk(disk);
    return state.SkipWithError("the disk layer does not see the whole image");
  }
  Contestant ours{"the search", [disk, kind] {
                    int32_t index = 0;
                    return SearchFatSector(disk, -1, kind, nullptr, index) == -1;
                  }};
  Contestant dd{"dd bs=512",
                [] { return RunTool({"dd", "if=" + Image().Path(), "of=/dev/null", "bs=512"}) == 0; }};
  ComparePaired(state, name, Kind::OursInProcess, ours, {std::move(dd)});
  FreeDisk(disk);
  host::DetachAllDisks();
  host::ClearDiskCallLog();
}

void Fat32TableSearch(benchmark::State& state) {
  Search(state, "FatSearch/fat32-table-1GiB", SearchKind::Fat32Table);
}
BENCHMARK(Fat32TableSearch)->Name("FatSearch/fat32-table-1GiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void FatDirectorySearch(benchmark::State& state) {
  Search(state, "FatSearch/fat-directory-1GiB", SearchKind::FatDirectory);
}
BENCHMARK(FatDirectorySearch)->Name("FatSearch/fat-directory-1GiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
