// The physical searches in this process over a 1 GiB image of random data
// with a boot signature every MiB, beside the independent tools doing the
// same work, paired rounds on one CPU:
//  - PhysicalSearch/every-boot-signature-1GiB: every hit of the
//    boot-signature search, each search starting behind the last hit (as
//    Ctrl+G repeats it), with its progress and Esc poll; against
//    `sigfind -o 510 55AA` (which must find the same hits) and a plain
//    sequential read, `dd bs=512`.
//  - PhysicalSearch/mft-record-1GiB: the record-signature search for "FILE"
//    over the same image, which holds none (each sector read past the
//    cache); against `sigfind 46494C45` and `dd bs=512`.
// The image lives in the scratch folder and is removed at the end.
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/ImageDisk.h"
#include "bench/support/ImageFile.h"
#include "bench/support/PollingMachine.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "shell/DiskWindow.h"
#include "shell/SectorSearch.h"

namespace {

using namespace bench_support;

constexpr uint64_t ImageBytes = uint64_t(1) << 30;
constexpr uint32_t Sector = 512;
constexpr uint64_t ImageSectors = ImageBytes / Sector;
constexpr uint64_t SignatureEvery = 2048;  // one boot signature a MiB
constexpr uint64_t Hits = ImageSectors / SignatureEvery;

// The image, made on first use; removed when the program ends.
ScratchImage& Image() {
  static ScratchImage image(
      [] {
        const std::string dir = ScratchDir();
        return dir.empty() ? dir : dir + "/physical-search-1g.img";
      }(),
      ImageBytes, NoiseWithBootSignatures(SignatureEvery));
  return image;
}

PhysicalDisk* OpenImage() { return Image().Made() ? OpenImageDisk(Image().Path()) : nullptr; }

Contestant Dd() {
  return {"dd bs=512", [] { return RunTool({"dd", "if=" + Image().Path(), "of=/dev/null", "bs=512"}) == 0; }};
}

// sigfind, which must report `hits` blocks and read to the image's end.
Contestant Sigfind(std::vector<std::string> arguments, uint64_t hits) {
  std::string name = "sigfind";
  for (const std::string& a : arguments) name += " " + a;
  return {name, [arguments, hits] {
            std::vector<std::string> argv{"sigfind"};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            argv.push_back(Image().Path());
            std::string out;
            RunTool(argv, &out);
            uint64_t found = 0;
            for (size_t at = 0; (at = out.find("Block: ", at)) != std::string::npos; ++at) ++found;
            return found == hits && out.find("error reading bytes " + std::to_string(ImageSectors)) != std::string::npos;
          }};
}

void Compare(benchmark::State& state, const char* name, Contestant ours, Contestant reference, PhysicalDisk* disk) {
  ComparePaired(state, name, Kind::OursInProcess, ours, {std::move(reference), Dd()});
  FreeDisk(disk);
  host::DetachAllDisks();
  host::ClearDiskCallLog();
}

void BootSignatureSearch(benchmark::State& state) {
  StartPollingMachine();
  PhysicalDisk* disk = OpenImage();
  if (!disk) return state.SkipWithError("no scratch image (run through tools/bench)");
  if (uint64_t(disk->TotalSectors) != ImageSectors) {
    FreeDisk(disk);
    return state.SkipWithError("the disk layer does not see the whole image");
  }
  Contestant ours{"the search", [disk] {
                    uint64_t hits = 0;
                    int32_t at = -1;
                    while ((at = SearchSpecialSector(disk, at, SearchKind::BootSignature)) >= 0) {
                      if (uint64_t(at) % SignatureEvery != 0) return false;
                      ++hits;
                    }
                    return hits == Hits;
                  }};
  Compare(state, "PhysicalSearch/every-boot-signature-1GiB", std::move(ours), Sigfind({"-o", "510", "55AA"}, Hits),
          disk);
}
BENCHMARK(BootSignatureSearch)->Name("PhysicalSearch/every-boot-signature-1GiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void MftRecordSearch(benchmark::State& state) {
  StartPollingMachine();
  PhysicalDisk* disk = OpenImage();
  if (!disk) return state.SkipWithError("no scratch image (run through tools/bench)");
  Contestant ours{"the search", [disk] { return SearchRecordSignature(FileRecordSignature, disk, -1) == -1; }};
  Compare(state, "PhysicalSearch/mft-record-1GiB", std::move(ours), Sigfind({"46494C45"}, 0), disk);
}
BENCHMARK(MftRecordSearch)->Name("PhysicalSearch/mft-record-1GiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
