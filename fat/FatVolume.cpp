// The mounted volume record and the cluster <-> sector mapping.
#include "fat/FatVolume.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/MemBlock.h"
#include "disk/PhysicalDisk.h"
#include "fat/ClusterLinkTable.h"

FatVolume* FatOpenVolume(PhysicalDisk* disk, const FatVolumeParams& p) {
  // This must come before the narrowing casts and the division below: it holds the sectors per
  // cluster to 1..128 and the table count to 1..3, so both fit a byte and the divisor is not 0.
  if (!FatParamsUsable(disk, p)) return nullptr;
  void* block = MemAlloc(int32_t(sizeof(FatVolume)));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(FatVolume));
  auto* v = new (block) FatVolume;
  v->Disk = disk;
  v->BytesPerSector = p.BytesPerSector;
  v->SectorsPerCluster = uint8_t(p.SectorsPerCluster);
  v->ReservedSectors = p.ReservedSectors;
  v->FatCount = uint8_t(p.FatCount);
  v->RootEntries = p.RootEntries;
  v->TotalSectors = p.TotalSectors;
  v->SectorsPerFat = p.SectorsPerFat;
  v->SectorsPerTrack = disk->SectorsPerTrack;
  v->Heads = disk->Heads;
  v->StartSector = p.StartSector;
  v->RootCluster = p.RootCluster;
  v->Type = FatType(p.Type);
  v->BytesPerCluster = uint32_t(p.BytesPerSector) * p.SectorsPerCluster;
  // FatParamsUsable keeps every area in front of cluster 2 inside 32 bits.
  const int64_t tables = int64_t(p.StartSector) + p.ReservedSectors;
  // ActiveFat counts from 1. With the boot sector at 63, 32 reserved sectors and 1000 sectors per
  // table, copy 2 starts at 63 + 32 + 1000 = 1095.
  v->FatSector = p.ActiveFat == 0 ? -1 : int32_t(tables + int64_t(p.ActiveFat - 1) * p.SectorsPerFat);
  v->RootSector = int32_t(tables + int64_t(p.FatCount) * p.SectorsPerFat);
  v->FirstDataSector = int32_t(p.StartSector + FatMetadataSectors(p));
  const int64_t most = p.Type == Fat12 ? MostFat12Clusters : p.Type == Fat16 ? MostFat16Clusters : MostFat32Clusters;
  // The division drops a tail shorter than a cluster. FatParamsUsable does not look at
  // TotalSectors, so the count can be negative; the clamp makes it 0, and HighestCluster is then
  // 1, which leaves no valid cluster.
  const int64_t count = (int64_t(p.StartSector) + p.TotalSectors - v->FirstDataSector) / p.SectorsPerCluster;
  v->ClusterCount = int32_t(std::clamp<int64_t>(count, 0, most));
  v->HighestCluster = v->ClusterCount + 1;
  // The mapping reads FirstDataSector and HighestCluster, so this has to follow both. A root
  // cluster above the highest one leaves RootSector just behind the tables.
  if (v->Type == Fat32 && p.RootCluster >= 2) {
    const int32_t root = FatClusterToSector(*v, p.RootCluster);
    if (root >= 0) v->RootSector = root;
  }
  return v;
}

void FreeLinkTable(FatVolume& volume) {
  delete volume.LinkTable;
  volume.LinkTable = nullptr;
}

void FreeFatVolume(FatVolume*& volume) {
  if (!volume) return;
  FreeLinkTable(*volume);
  // The record was built by placement new in a MemAlloc block, so its destructor is called by hand
  // and `delete` must not be used on it.
  volume->~FatVolume();
  MemFree(volume);
}

int32_t FatClusterToSector(const FatVolume& v, int32_t cluster) {
  if (cluster < 2 || cluster > v.HighestCluster) return -1;
  const int64_t sector = int64_t(cluster - 2) * v.SectorsPerCluster + v.FirstDataSector;
  return sector > INT32_MAX ? -1 : int32_t(sector);
}

int32_t FatSectorToCluster(const FatVolume& v, int32_t sector) {
  if (sector < v.FirstDataSector || v.SectorsPerCluster == 0) return -1;
  // A sector inside a cluster rounds down to it: with data from 1000 and 8 sectors per cluster,
  // 1007 gives cluster 2 and 1008 gives 3.
  const int64_t cluster = int64_t(sector - v.FirstDataSector) / v.SectorsPerCluster + 2;
  return cluster > v.HighestCluster ? -1 : int32_t(cluster);
}

int32_t RootRegionSectors(const FatVolume& v) { return v.Type == Fat32 ? 0 : v.FirstDataSector - v.RootSector; }
