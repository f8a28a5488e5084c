// A FAT volume that the detection scan found on the raw disk: the geometry
// its subfolders gave, and where its tables, root folder and boot sector
// were located. The detection fills it; the mount derives the volume's
// parameters from it.
#pragma once

#include <cstdint>

struct FoundFatVolume {
  uint16_t SectorsPerCluster = 0;
  int32_t DataStart = 0;             // absolute sector of cluster 2
  int32_t RootDirectorySector = -1;  // first sector of the FAT12/16 root region; -1 not found
  int32_t RootCluster = -1;          // cluster of the FAT32 root folder; -1 not found
  // First sector of the table located (of the first copy when both were
  // found); -1 not found.
  int32_t FatPosition = -1;
  uint8_t Fat1Found = 0;
  uint8_t Fat2Found = 0;
  int32_t BootSector = -1;  // absolute sector of the volume's boot sector; -1 not found
  uint8_t Kind = 0;         // 0 undetermined, 1 FAT16, 2 FAT32
  int32_t Hits = 1;         // subfolders that fit the geometry
  // When the boot sector found is a FAT32 backup copy (its volume's own
  // boot sector gone), how far into the volume the copy lies; 0 otherwise.
  uint16_t BootBackupOffset = 0;
};
