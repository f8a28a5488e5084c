// Mounts a mutated small NTFS volume from memory and reads every file. The
// input is a list of sectors of a 2 MiB volume of 512-byte sectors, each a
// 2-byte little-endian sector number and its 512 bytes; the sectors not
// given are zeros. The volume is attached through the emulated PC from an
// in-memory file, its parameters taken from its boot sector and checked as
// the mount dialog does, and then every record is opened and every
// attribute loaded and read. Besides memory errors it stops when a read
// says it gave more than asked, moves the buffer by another amount, or when
// a mount and its files do not give back every byte of the heap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "ntfs/NtfsTransfer.h"
#include "tests/ntfs/fuzz/SectorListVolume.h"

namespace {

using namespace ntfs_fuzz;

constexpr int32_t MostRecords = 128;
constexpr uint64_t MostBytesRead = 1 << 20;

void ReadAttribute(NtfsVolume* volume, NtfsFile& file, int index) {
  if (LoadAttr(file, index) != NtfsOk) return;
  static uint8_t buffer[65536 + 16];
  const uint64_t size = file.Attrs[index].DataSize;
  const uint64_t end = std::min(size, MostBytesRead);
  for (uint64_t at = 0; at <= end; at += 40000) {
    IoRequest request{0, buffer, 40000};
    ReadAttrData(volume, &file, file.Attrs[index], at, request);
    Require(request.Count <= 40000);
    Require(request.Buffer == buffer + request.Count);
  }
  // Reads far out: at the end of the data, and past 4 GiB.
  for (uint64_t at : {size > 0 ? size - 1 : 0, size, uint64_t(1) << 32, (uint64_t(1) << 62) + 5}) {
    IoRequest request{0, buffer, 4097};
    ReadAttrData(volume, &file, file.Attrs[index], at, request);
    Require(request.Count <= 4097);
  }
  UnloadAttr(file.Attrs[index]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  WithMountedVolume(VolumeFromSectorList(data, size), [](NtfsVolume* volume, PhysicalDisk*) {
    if (!volume || !volume->SystemFiles) return;
    for (int32_t r = 0; r < std::min(volume->MftRecordCount, MostRecords); ++r) {
      NtfsFile file;
      if (OpenFile(file, volume, r) != NtfsOk) continue;
      for (int i = 0; i < file.AttrCount; ++i)
        if (!file.Attrs[i].Continuation) ReadAttribute(volume, file, i);
      uint8_t name[1024];
      ChooseFileName(volume, file, reinterpret_cast<std::byte*>(name));
      NtfsFile copy;
      if (CloneFile(copy, file)) CloseFile(copy);
      CloseFile(file);
    }
  });
  return 0;
}
