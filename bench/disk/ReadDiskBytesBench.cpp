// Reading a 2 GiB image (not sparse, so that reads touch pages) through the
// disk layer in this process, beside the independent tools doing the same
// work, paired rounds on one CPU:
//  - DiskLayer/sector-scan-2GiB: one sector a call through the sector cache
//    (ReadDiskBytes), testing the boot signature at byte 510 as the
//    special-sector search does; against `sigfind -o 510 55AA` and
//    `dd bs=512`. Both must find the same signatures.
//  - DiskLayer/large-reads-2GiB: ReadWriteSectors in 1 MiB pieces, and
//    Controller/127-sector-reads-2GiB: the controller's packet reads of 127
//    sectors (what ReadWriteSectors asks of it) without the disk layer;
//    against `dd bs=1M`.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/ImageDisk.h"
#include "bench/support/ImageFile.h"
#include "core/MemBlock.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"

namespace {

using namespace bench_support;

constexpr uint64_t ImageBytes = uint64_t(2) << 30;
constexpr uint32_t Sector = 512;
constexpr uint64_t ImageSectors = ImageBytes / Sector;
constexpr uint64_t SignatureEvery = 2048;  // one boot signature a MiB

// The image, made once a run under the scratch folder; empty when it
// cannot be made.
const std::string& Image() {
  static std::string path = [] {
    std::string dir = ScratchDir();
    if (dir.empty()) return std::string();
    std::string p = dir + "/scan-2g.img";
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && uint64_t(st.st_size) == ImageBytes) return p;
    if (!WriteImageFile(p, ImageBytes, NoiseWithBootSignatures(SignatureEvery))) {
      ::unlink(p.c_str());
      return std::string();
    }
    return p;
  }();
  return path;
}

PhysicalDisk* OpenImage() { return OpenImageDisk(Image()); }

Contestant Dd(const char* bs) {
  return {std::string("dd ") + bs,
          [bs] { return RunTool({"dd", "if=" + Image(), "of=/dev/null", bs}) == 0; }};
}

void SectorScan(benchmark::State& state) {
  PhysicalDisk* disk = OpenImage();
  if (!disk) return state.SkipWithError("no scratch image (run through tools/bench)");
  if (uint64_t(disk->TotalSectors) != ImageSectors) {
    FreeDisk(disk);
    return state.SkipWithError("the disk layer does not see the whole image");
  }
  uint8_t buf[Sector];
  uint64_t hits = 0, sigfindHits = 0;
  Contestant ours{"the scan", [&] {
    hits = 0;
    for (int32_t s = 0; s < disk->TotalSectors; ++s) {
      ReadDiskBytes(disk, s, 0, buf, Sector);
      if (buf[510] == 0x55 && buf[511] == 0xAA) ++hits;
    }
    return hits == ImageSectors / SignatureEvery;
  }};
  // sigfind ends with an error once it reads past the image's end; that it
  // got there is the sign of a whole scan.
  Contestant sigfind{"sigfind -o 510 55AA", [&] {
    std::string out;
    RunTool({"sigfind", "-o", "510", "55AA", Image()}, &out);
    size_t at = 0;
    sigfindHits = 0;
    while ((at = out.find("Block: ", at)) != std::string::npos) ++sigfindHits, ++at;
    return out.find("error reading bytes " + std::to_string(ImageSectors)) != std::string::npos &&
           sigfindHits == ImageSectors / SignatureEvery;
  }};
  ComparePaired(state, "DiskLayer/sector-scan-2GiB", Kind::OursInProcess, ours, {sigfind, Dd("bs=512")});
  FreeDisk(disk);
  host::DetachAllDisks();
  host::ClearDiskCallLog();
}
BENCHMARK(SectorScan)->Name("DiskLayer/sector-scan-2GiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// layer: ReadWriteSectors in 1 MiB pieces; else the controller's packet
// reads of 127 sectors, what ReadWriteSectors asks of it, without the disk
// layer.
void LargeReads(benchmark::State& state, bool layer) {
  PhysicalDisk* disk = layer ? OpenImage() : nullptr;
  std::string error;
  if (layer ? disk == nullptr
            : (host::DetachAllDisks(), Image().empty() || !host::AttachDisk(0x80, Image(), {}, error)))
    return state.SkipWithError("no scratch image (run through tools/bench)");
  // Page-aligned, as dd's buffer is.
  std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
      static_cast<uint8_t*>(std::aligned_alloc(4096, 1 << 20)), &std::free);
  uint8_t* buf = buffer.get();
  Contestant ours{"the reads", [&] {
    if (layer) {
      constexpr int32_t Piece = (1 << 20) / Sector;
      for (int32_t s = 0; s < disk->TotalSectors; s += Piece)
        if (ReadWriteSectors(2, disk, s, Piece, buf) != 0) return false;
      return true;
    }
    constexpr uint16_t Piece = 127;
    for (uint64_t s = 0; s < ImageSectors; s += Piece) {
      host::DiskAddressPacket p;
      p.count = uint16_t(std::min<uint64_t>(Piece, ImageSectors - s));
      p.buffer = buf;
      p.lba = s;
      host::Regs r;
      r.setAh(0x42);
      r.setDl(0x80);
      r.packet = &p;
      r.bufferSize = 1 << 20;
      host::Int13(r);
      if (r.carry) return false;
    }
    return true;
  }};
  ComparePaired(state, layer ? "DiskLayer/large-reads-2GiB" : "Controller/127-sector-reads-2GiB", Kind::OursInProcess,
                ours, {Dd("bs=1M")});
  if (disk) FreeDisk(disk);
  host::DetachAllDisks();
  host::ClearDiskCallLog();
}
BENCHMARK_CAPTURE(LargeReads, disk_layer, true)
    ->Name("DiskLayer/large-reads-2GiB")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LargeReads, controller, false)
    ->Name("Controller/127-sector-reads-2GiB")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
