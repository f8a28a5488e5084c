// Opens FAT objects on a mutated small volume and reads them as the views
// do. The input is FatVolumeFuzz's (its seeds too, made by
// tests/fat/fuzz/make-seeds.sh): a list of sectors of a 40 MiB volume of
// 512-byte sectors, each a 3-byte little-endian sector number (modulo the
// volume's size) and its 512 bytes; the sectors not given are zeros. The
// volume is mounted from its boot sector as FatVolumeFuzz mounts it. Then
// the folders are walked from the root through the openers, as Enter walks
// them: each folder opened by its cluster (its "." and ".." read), every
// slot named through the object (GetEntryLongName) and opened as Enter
// opens it, and searched for by its cluster (OpenDirectoryAtEntry); the
// cluster sectors and every allocation table copy at a few clusters. Then
// the volume is linked, the folders walked again (their chains now from
// the link table), and the owner of the first, middle and last cluster of
// each linked run opened, and of a few clusters besides. Each
// object is counted, read record by record and sector by sector, mapped to
// the disk, copied and freed.
// Besides memory errors it stops when a read reports more than it was
// asked for, data bounds lie outside the record, a cursor or a mapped
// sector lies outside what it belongs to, a name is longer than 255
// characters, or the heap does not come back whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fat/ClusterLinkTable.h"
#include "fat/ClusterLinking.h"
#include "fat/FatDirEntry.h"
#include "fat/FatVolume.h"
#include "fatui/FatEntryLongName.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "host/Heap.h"
#include "tests/fat/fuzz/FatFuzzVolume.h"

namespace {

using fat_fuzz::Require;
using fat_fuzz::SectorSize;
constexpr std::size_t MostFolders = 32;
constexpr uint32_t MostSlots = 256;
constexpr int32_t MostRecords = 8;
constexpr uint32_t MostBytesRead = 1 << 17;
constexpr int32_t MostRunsOwned = 48;

// A mapped sector lies in the range, or a stream's in the FAT12/16 root
// region or the clusters of its volume (wherever a damaged boot sector
// puts them).
void CheckMapped(const ObjectDescriptor& d, int32_t record, int32_t offset) {
  const ObjectPosition p = RecordToPhysicalSector(d, record, offset);
  Require(p.Sector == -1 ? p.Offset == 0 : p.Sector >= 0 && p.Offset >= 0 && p.Offset < int32_t(SectorSize));
  if (p.Sector < 0) return;
  const FatStreamContext* c = FatStreamOf(d);
  if (!c) {
    Require(p.Sector >= d.Range.FirstSector && p.Sector < int64_t(d.Range.FirstSector) + d.Range.SectorCount);
    return;
  }
  const FatVolume& v = *c->Fields.Volume;
  const bool root = v.Type != Fat32 && p.Sector >= v.RootSector && p.Sector < v.FirstDataSector;
  const int64_t clustersEnd = v.FirstDataSector + int64_t(v.ClusterCount) * v.SectorsPerCluster;
  Require(root || (p.Sector >= v.FirstDataSector && p.Sector < clustersEnd));
}

// Counts, records, sectors, mappings and a copy of an object.
void CheckObject(const ObjectDescriptor& d) {
  static std::vector<uint8_t> buffer(MostBytesRead + SectorSize);
  const int32_t records = ObjectRecordCount(d);
  Require(records >= 0 && ObjectSizeInSectors(d) >= 0);
  Require(ObjectHasData(d) == (records > 0));
  if (records > 0) Require(d.CursorRecord >= 0 && d.CursorRecord < records);
  for (int32_t r : {-1, 0, 1, records / 2, records - 1, records, d.CursorRecord}) {
    const int32_t size = ObjectRecordSize(d, r);
    Require(size >= 0 && size <= int32_t(SectorSize));
    uint16_t ds = 0xFFFF, de = 0xFFFF;
    ReadObjectRecord(d, r, buffer.data(), uint16_t(size), ds, de);
    Require(ds <= de && de <= size);
    for (int32_t o : {0, 511, 512, 4097, -1}) CheckMapped(d, r, o);
  }
  for (int32_t r = 0; r < std::min(records, MostRecords); ++r) CheckMapped(d, r, 0);
  const uint32_t whole = uint32_t(std::min<int64_t>(int64_t(records) * SectorSize, MostBytesRead));
  uint32_t read = 0;
  ReadObjectSector(d, {0, 0}, whole + 100, buffer.data(), read);
  Require(read <= whole + 100);
  ReadObjectSector(d, {records - 1, 300}, 1000, buffer.data(), read);
  Require(read <= 1000);
  ObjectDescriptor copy{};
  if (CopyDescriptor(copy, d)) {
    Require(ObjectRecordCount(copy) == records);
    FreeDescriptor(copy);
  }
}

// Walks the folders from the root, breadth first, by their clusters.
void WalkFolders(FatVolume& v) {
  static std::vector<uint8_t> bytes(MostSlots * 32);
  std::vector<int32_t> folders = {0};
  for (std::size_t f = 0; f < folders.size(); ++f) {
    ObjectDescriptor folder{};
    if (!OpenFatDirectoryObject(v, folders[f], folder)) continue;
    CheckObject(folder);
    uint32_t read = 0;
    ReadObjectSector(folder, {0, 0}, uint32_t(bytes.size()), bytes.data(), read);
    Require(read <= bytes.size());
    for (uint32_t slot = 0; slot < read / 32; ++slot) {
      const FatDirEntry e = FatDirEntry::From(std::span(bytes.data() + slot * 32, 32));
      if (e.IsEnd()) break;
      char name[MaxLongName + 1];
      GetEntryLongName(folder, {int32_t(slot * 32 / SectorSize), int32_t(slot * 32 % SectorSize)}, name);
      Require(std::strlen(name) <= MaxLongName);
      ObjectDescriptor d{};
      if (OpenDirEntry(v, folders[f], int32_t(slot), e, name, d)) {
        CheckObject(d);
        const FatStreamContext* c = FatStreamOf(d);
        if (c && c->IsFolder() && folders.size() < MostFolders &&
            std::find(folders.begin(), folders.end(), c->Fields.FirstCluster) == folders.end())
          folders.push_back(c->Fields.FirstCluster);
        FreeDescriptor(d);
      }
      if (OpenDirectoryAtEntry(v, folders[f], e.StartCluster(v.Type), d)) {
        CheckObject(d);
        Require(d.CursorOffset >= 0 && d.CursorOffset < int32_t(SectorSize) && d.CursorOffset % 32 == 0);
        FreeDescriptor(d);
      }
    }
    FreeDescriptor(folder);
  }
}

void OpenRanges(FatVolume& v) {
  for (int32_t cluster : {-1, 0, 1, 2, 3, v.HighestCluster / 2, v.HighestCluster, v.HighestCluster + 1}) {
    ObjectDescriptor d{};
    if (OpenClusterSectors(v, cluster, d)) {
      CheckObject(d);
      FreeDescriptor(d);
    }
    for (int32_t copy = -1; copy <= v.FatCount; ++copy) {
      if (OpenFatTableObject(v, copy, d, cluster)) {
        Require(copy >= 0 && copy < v.FatCount);
        CheckObject(d);
        Require(d.CursorOffset >= 0 && d.CursorOffset < int32_t(SectorSize));
        FreeDescriptor(d);
      }
    }
  }
}

// The owners of clusters of the linked runs, and of a few others.
void OpenOwners(FatVolume& v) {
  std::vector<int32_t> clusters = {-1, 0, 1, 2, 3, v.HighestCluster, v.HighestCluster + 1};
  ClusterLinkTable* table = v.LinkTable;
  for (int32_t r = 0; table && r < std::min(table->Count(), MostRunsOwned); ++r) {
    const LinkRun run = table->ReadLinkRun(r);
    for (int64_t c : {int64_t(run.First), int64_t(run.First) + run.Length / 2, int64_t(run.First) + run.Length - 1})
      if (c >= 0 && c <= INT32_MAX) clusters.push_back(int32_t(c));
  }
  for (int32_t cluster : clusters) {
    ObjectDescriptor d{};
    if (!OpenOwnerOfCluster(v, cluster, d)) continue;
    CheckObject(d);
    Require(d.CursorOffset == 0);
    FreeDescriptor(d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fat_fuzz::WithFuzzVolume("fat-objects-fuzz", data, size, [](FatVolume* volume, const auto&) {
    if (volume) {
      WalkFolders(*volume);
      OpenRanges(*volume);
      if (LinkVolume(*volume) == LinkOutcome::Linked) {
        WalkFolders(*volume);
        OpenOwners(*volume);
      }
    }
  });
  return 0;
}
