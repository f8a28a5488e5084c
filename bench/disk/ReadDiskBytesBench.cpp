// Sequential reads through the sector cache against plain pread of the same
// 1 GiB image, and the cache's worst-case lookup.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"

namespace {

constexpr uint64_t ImageBytes = uint64_t(1) << 30;
constexpr uint32_t Sector = 512;

// A 1 GiB image filled with data (not a sparse file, so reads touch pages).
const std::string& Image() {
  static std::string path = [] {
    const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
    std::string p = std::string(dir ? dir : "/tmp") + "/bench-1g.img";
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT, 0644);
    off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    if (fd >= 0 && uint64_t(size) != ImageBytes) {
      std::vector<uint8_t> chunk(1 << 20);
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i * 7);
      for (uint64_t at = 0; at < ImageBytes; at += chunk.size())
        if (::pwrite(fd, chunk.data(), chunk.size(), off_t(at)) < 0) break;
    }
    if (fd >= 0) ::close(fd);
    return p;
  }();
  return path;
}

PhysicalDisk* OpenImage(uint8_t mode) {
  host::DetachAllDisks();
  std::string error;
  if (!host::AttachDisk(0x80, Image(), {}, error)) return nullptr;
  DriveTable* table = new DriveTable;
  EnumerateDrives(*table);
  DriveInfo info = table->Drives[0];
  delete table;
  info.AccessMode = mode;
  ComputeLogicalGeometry(info);
  return CreateDisk(info);
}

void BM_ReadDiskBytesSequential(benchmark::State& state) {
  PhysicalDisk* disk = OpenImage(uint8_t(state.range(0)));
  if (!disk) {
    state.SkipWithError("cannot open the image");
    return;
  }
  uint8_t buf[Sector];
  int32_t sectors = disk->TotalSectors;
  for (auto _ : state) {
    for (int32_t lba = 0; lba < sectors; ++lba) ReadDiskBytes(disk, lba, 0, buf, Sector);
    benchmark::DoNotOptimize(buf[0]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * sectors * Sector);
  FreeDisk(disk);
  host::ClearDiskCallLog();
}
BENCHMARK(BM_ReadDiskBytesSequential)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PreadSequential(benchmark::State& state) {
  int fd = ::open(Image().c_str(), O_RDONLY);
  uint8_t buf[Sector];
  for (auto _ : state) {
    for (uint64_t at = 0; at < ImageBytes; at += Sector)
      if (::pread(fd, buf, Sector, off_t(at)) != Sector) break;
    benchmark::DoNotOptimize(buf[0]);
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ImageBytes));
}
BENCHMARK(BM_PreadSequential)->Iterations(1)->Unit(benchmark::kMillisecond);

// Cycling through as many sectors as there are slots always hits the last one.
void BM_CacheLookupWorstCase(benchmark::State& state) {
  PhysicalDisk* disk = OpenImage(1);
  if (!disk) {
    state.SkipWithError("cannot open the image");
    return;
  }
  SetCacheSize(disk, 128);
  int32_t slots = disk->SlotCount;
  uint8_t b = 0;
  for (int32_t lba = 0; lba < slots; ++lba) ReadDiskBytes(disk, lba, 0, &b, 1);
  int32_t lba = 0;
  for (auto _ : state) {
    ReadDiskBytes(disk, lba, 0, &b, 1);
    lba = lba + 1 == slots ? 0 : lba + 1;
    benchmark::DoNotOptimize(b);
  }
  state.counters["slots"] = slots;
  FreeDisk(disk);
}
BENCHMARK(BM_CacheLookupWorstCase);

}  // namespace
