// What the FAT fuzz targets over a whole volume share: their input, a list
// of sectors of a 40 MiB volume of 512-byte sectors, each a 3-byte
// little-endian sector number (taken modulo the volume's size) and its 512
// bytes, the sectors not given zeros; and the volume it makes, attached
// through the emulated PC from an in-memory file and opened when its
// parameters pass the mount check or are at least usable.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Heap.h"
#include "host/Xms.h"
#include "tests/fat/FatTestVolume.h"

namespace fat_fuzz {

constexpr std::size_t SectorSize = 512;
constexpr std::size_t VolumeSectors = 40 * 2048;

// Stops the run, which the fuzzer reports, when a check fails.
inline void Require(bool ok) {
  if (!ok) std::abort();
}

// One sector of the input: its number on the volume and its bytes.
struct GivenSector {
  std::size_t Sector = 0;
  const uint8_t* Bytes = nullptr;
};

// Writes the input's sectors to an in-memory file named `name`, attaches
// it, opens the volume when it can, calls use(volume, given) (the volume
// nil when it did not open; `given` the input's sectors in their order) and
// takes it all down again. Requires that the volume, once freed, holds no
// XMS handle and gives back every byte of the heap it took, and then the
// disk too.
template <class Use>
void WithFuzzVolume(const char* name, const uint8_t* data, std::size_t size, Use use) {
  const int fd = memfd_create(name, 0);
  if (fd < 0) return;
  std::vector<GivenSector> given;
  bool written = ::ftruncate(fd, off_t(VolumeSectors * SectorSize)) == 0;
  for (std::size_t at = 0; written && at + 3 + SectorSize <= size; at += 3 + SectorSize) {
    const std::size_t sector = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % VolumeSectors;
    written = ::pwrite(fd, data + at + 3, SectorSize, off_t(sector * SectorSize)) == ssize_t(SectorSize);
    given.push_back({sector, data + at + 3});
  }
  const std::size_t heapFree = host::HeapFreeTotal();
  fat_test::MountedImage m;
  if (written && fat_test::AttachImage("/proc/self/fd/" + std::to_string(fd), "", m)) {
    const std::size_t diskFree = host::HeapFreeTotal();
    const bool checked = fat_test::CheckParams(m, 0);
    if (checked || FatParamsUsable(m.disk, m.params)) m.volume = FatOpenVolume(m.disk, m.params);
    use(m.volume, given);
    FreeFatVolume(m.volume);
    Require(host::XmsHandlesInUse() == 0);
    Require(host::HeapFreeTotal() == diskFree);
    fat_test::Unmount(m);
  }
  Require(host::HeapFreeTotal() == heapFree);
  ::close(fd);
}

}  // namespace fat_fuzz
