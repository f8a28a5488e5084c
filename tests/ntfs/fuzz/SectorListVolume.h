// What the NTFS fuzz targets over a whole volume share: their input, a list
// of sectors of a 2 MiB volume of 512-byte sectors, each a 2-byte
// little-endian sector number (taken modulo the volume's size) and its 512
// bytes, the sectors not given zeros; and the volume it makes, attached
// through the emulated PC from an in-memory file and mounted when its boot
// sector allows, its parameters checked as the mount dialog checks them.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Heap.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace ntfs_fuzz {

constexpr std::size_t SectorBytes = 512;
constexpr std::size_t VolumeSectors = 4096;

// Stops the run, which the fuzzer reports, when a check fails.
inline void Require(bool ok) {
  if (!ok) std::abort();
}

// The volume image that an input describes.
inline std::vector<uint8_t> VolumeFromSectorList(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> image(VolumeSectors * SectorBytes);
  for (std::size_t at = 0; at + 2 + SectorBytes <= size; at += 2 + SectorBytes) {
    const std::size_t sector = (data[at] | data[at + 1] << 8) % VolumeSectors;
    std::copy_n(data + at + 2, SectorBytes, image.begin() + std::ptrdiff_t(sector * SectorBytes));
  }
  return image;
}

// Attaches the image from an in-memory file, mounts it when it can, calls
// use(volume, disk) (the volume nil when it did not mount) and takes it all
// down again. Requires that the volume, once freed, and then the disk give
// back every byte of the heap they took.
template <class Use>
void WithMountedVolume(const std::vector<uint8_t>& image, Use use) {
  const int fd = memfd_create("ntfs-fuzz", 0);
  if (fd < 0) return;
  if (::write(fd, image.data(), image.size()) != ssize_t(image.size())) {
    ::close(fd);
    return;
  }
  const std::size_t heapFree = host::HeapFreeTotal();
  ntfs_test::MountedImage m;
  if (ntfs_test::AttachImage("/proc/self/fd/" + std::to_string(fd), 0, m)) {
    const std::size_t diskFree = host::HeapFreeTotal();
    if (ntfs_test::CheckParams(m, 0)) m.volume = OpenVolume(m.disk, m.params);
    use(m.volume, m.disk);
    FreeVolume(m.volume);
    Require(host::HeapFreeTotal() == diskFree);
    ntfs_test::Unmount(m);
  }
  Require(host::HeapFreeTotal() == heapFree);
  ::close(fd);
}

}  // namespace ntfs_fuzz
