// Opens NTFS objects on a mutated small volume and reads them as the views
// do. The input is a list of sectors of a 2 MiB volume of 512-byte sectors,
// each a 2-byte little-endian sector number and its 512 bytes (the form of
// NtfsMountFuzz); the sectors not given are zeros. The volume is attached
// from an in-memory file and mounted when its boot sector allows; then
// every sector that starts with "FILE" is opened as a FILE record at a raw
// sector (with the volume and without one), and the MFT's records, folders,
// data and the files' entries in their folders through the volume. Each
// object is counted, read record by record and sector by sector, mapped to
// the disk, copied and freed.
// Besides memory errors it stops when a read reports more than it was
// asked for, data bounds lie outside the record, a mapped sector lies off
// the disk, or the heap does not come back whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Heap.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "tests/ntfs/fuzz/SectorListVolume.h"

namespace {

using namespace ntfs_fuzz;

constexpr int MostRawRecords = 24;
constexpr int32_t MostRecords = 24;

void ReadRecord(const ObjectDescriptor& d, int32_t r, std::vector<uint8_t>& buffer) {
  const int32_t size = ObjectRecordSize(d, r);
  Require(size >= 0);
  const auto n = uint16_t(std::min<int32_t>(size, 65535));
  uint16_t ds = 0xFFFF, de = 0xFFFF;
  ReadObjectRecord(d, r, buffer.data(), n, ds, de);
  Require(ds <= de && de <= n);
  const ObjectPosition at = RecordToPhysicalSector(d, r, n ? n - 1 : 0);
  Require(at.Sector == -1 || (at.Sector >= 0 && at.Sector < d.Disk->TotalSectors && at.Offset >= 0 &&
                              at.Offset < int32_t(d.Disk->SectorSize)));
  ObjectRecordInUse(d, r);
  const ObjectPosition sector = RecordToObjectSector(d, r, 3);
  int32_t back = 0, offset = 0;
  ObjectSectorToRecord(d, sector, back, offset);
}

void Exercise(ObjectDescriptor& d) {
  static std::vector<uint8_t> buffer(65536 + 4096);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && d.Stream) d.Stream->SetSectorMode(true);
    const int32_t count = ObjectRecordCount(d);
    for (int32_t r = 0; r < std::min(count, 6); ++r) ReadRecord(d, r, buffer);
    if (count > 6) ReadRecord(d, count - 1, buffer);
    ReadRecord(d, count, buffer);
    const int32_t sectors = ObjectSizeInSectors(d);
    for (int32_t s : {0, 1, sectors / 2, sectors - 1, sectors}) {
      uint32_t read = 0xFFFFFFFF;
      ReadObjectSector(d, {s, 100}, 4096, buffer.data(), read);
      Require(read <= 4096);
    }
  }
  ObjectDescriptor copy{};
  if (CopyDescriptor(copy, d)) {
    uint32_t read = 0;
    ReadObjectSector(copy, {0, 0}, 1024, buffer.data(), read);
    FreeDescriptor(copy);
  }
  FreeDescriptor(d);
}

void OpenAtSectors(NtfsVolume* volume, PhysicalDisk* disk, const std::vector<uint8_t>& image) {
  int opened = 0;
  for (std::size_t s = 0; s < VolumeSectors && opened < MostRawRecords; ++s) {
    if (std::memcmp(&image[s * SectorBytes], "FILE", 4) != 0) continue;
    ++opened;
    NtfsVolume* with = opened % 3 == 0 ? nullptr : volume;
    ObjectDescriptor d{};
    if (OpenFileDataObject(with, disk, -1, int32_t(s), d)) Exercise(d);
    if (OpenFolderObject(with, disk, 5, int32_t(s), d)) Exercise(d);
    if (OpenAttributeAtSectorObject(with, disk, int32_t(s), AttrBitmap, I30Name, d)) Exercise(d);
  }
}

void OpenThroughMft(NtfsVolume* volume, PhysicalDisk* disk) {
  if (!volume->SystemFiles) return;
  for (int32_t r = 0; r < std::min(volume->MftRecordCount, MostRecords); ++r) {
    ObjectDescriptor d{};
    if (OpenFileDataObject(volume, disk, r, -1, d)) Exercise(d);
    if (OpenFolderObject(volume, disk, r, -1, d)) Exercise(d);
    if (r >= 16 && OpenEntryInParentObject(volume, r, d)) Exercise(d);
  }
  ObjectDescriptor d{};
  if (OpenMftRecordObject(volume, disk, 0, -1, d)) Exercise(d);
  if (OpenDataObject(volume, 1, d)) Exercise(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> image = VolumeFromSectorList(data, size);
  WithMountedVolume(image, [&image](NtfsVolume* volume, PhysicalDisk* disk) {
    const std::size_t mounted = host::HeapFreeTotal();
    OpenAtSectors(volume, disk, image);
    if (volume) OpenThroughMft(volume, disk);
    Require(host::HeapFreeTotal() == mounted);
  });
  return 0;
}
