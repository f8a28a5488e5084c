// A mounted FAT volume: its geometry, the places of the active allocation
// table, the root folder and the data area, the number of clusters, the
// mapping between clusters and absolute sectors, and the cluster link
// table once the volume is linked. Every other FAT component reads it.
#pragma once

#include <cstdint>

#include "fat/FatVolumeParams.h"

struct PhysicalDisk;
class ClusterLinkTable;

struct FatVolume {
  uint16_t BytesPerSector = 0;
  uint8_t SectorsPerCluster = 0;
  uint16_t ReservedSectors = 0;
  uint8_t FatCount = 0;
  uint16_t RootEntries = 0;
  int32_t TotalSectors = 0;
  int32_t SectorsPerFat = 0;
  uint16_t SectorsPerTrack = 0;  // of the disk, for showing C/H/S
  uint16_t Heads = 0;
  int32_t StartSector = 0;       // absolute sector of the boot sector
  int32_t RootCluster = 0;       // FAT32; 0 otherwise
  FatType Type = Fat12;
  uint32_t BytesPerCluster = 0;
  int32_t FatSector = -1;        // first sector of the active table; -1: worked without one
  // FAT12/16: the first sector of the fixed root region; FAT32: the first
  // sector of the root cluster.
  int32_t RootSector = 0;
  int32_t FirstDataSector = 0;   // the sector of cluster 2
  int32_t ClusterCount = 0;
  int32_t HighestCluster = 0;    // ClusterCount + 1: valid clusters are 2 .. HighestCluster
  ClusterLinkTable* LinkTable = nullptr;  // owned; nil until the volume is linked
  PhysicalDisk* Disk = nullptr;           // not owned
};

// A new volume record for parameters that FatParamsUsable accepts (those
// FatValidateVolumeParams passed); nil for any others, and when memory is
// short. It reads nothing from the disk.
FatVolume* FatOpenVolume(PhysicalDisk* disk, const FatVolumeParams& params);
// Destroys the link table and frees the record; the pointer becomes nil.
void FreeFatVolume(FatVolume*& volume);
// Destroys the volume's link table, when it has one, and clears the pointer.
void FreeLinkTable(FatVolume& volume);

// The absolute first sector of a cluster, or -1 for a cluster below 2 or
// above the highest one.
int32_t FatClusterToSector(const FatVolume& volume, int32_t cluster);
// The cluster that holds an absolute sector, or -1 before the data area or
// past the highest cluster.
int32_t FatSectorToCluster(const FatVolume& volume, int32_t sector);
// The sectors of the FAT12/16 root region; 0 on FAT32.
int32_t RootRegionSectors(const FatVolume& volume);
