// A mounted NTFS volume: its geometry, its copy of MFT record 0, and the
// handles of $MFT, $MFTMirr and $Bitmap; transfers at a cluster position and
// the conversions between sectors and clusters.
#pragma once

#include <cstdint>

#include "disk/IoRequest.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsResult.h"
#include "ntfs/NtfsVolumeParams.h"

struct PhysicalDisk;
struct UpcaseTable;

// The system files whose handles the volume keeps, in the order of its
// system-file block.
inline constexpr int32_t MftRecordNumber = 0;
inline constexpr int32_t MftMirrRecordNumber = 1;
inline constexpr int32_t BitmapRecordNumber = 6;
inline constexpr int32_t UpcaseRecordNumber = 10;

struct NtfsVolume {
  int32_t StartSector = 0;   // absolute sector of the volume's first sector
  // $STANDARD_INFORMATION, $ATTRIBUTE_LIST, $FILE_NAME, $DATA, $INDEX_ROOT,
  // $INDEX_ALLOCATION, $BITMAP.
  uint32_t AttrTypes[7] = {};
  uint16_t BytesPerSector = 0;
  uint16_t SectorsPerCluster = 0;
  uint32_t BytesPerCluster = 0;
  uint16_t MftRecordSize = 0;
  // Clusters per record, or minus log2 of the bytes when a record is
  // smaller than a cluster (-10 for 1024 bytes).
  int32_t ClustersPerMftRecord = 0;
  uint32_t IndexRecordSize = 0;
  int32_t ClustersPerIndexRecord = 0;
  // Clusters per index record, or sectors when an index record is smaller
  // than a cluster: the unit of an index block's VCN.
  uint16_t IndexVcnUnits = 0;
  int32_t TotalSectors = 0;
  int32_t MftCluster = 0;          // in use: the MFT's, or the MFTMirr's when that is 0
  std::byte* Record0 = nullptr;    // MFT record 0 as read at mount time, fixed up (MemBlock)
  // $MFT, $MFTMirr and $Bitmap (a MemBlock of three); nil without MFT.
  NtfsFile* SystemFiles = nullptr;
  NtfsFile* MftMirr = nullptr;     // nil when it did not open
  NtfsFile* Bitmap = nullptr;      // nil when it did not open
  // The volume's $UpCase, by which its folder indexes are sorted; nil when
  // it could not be read, and the built-in tables collate instead.
  UpcaseTable* Upcase = nullptr;
  // Records of $MFT's data: its data size, no more than its runs map, over
  // the record size; 1 while $MFT itself is being opened.
  int32_t MftRecordCount = 0;
  PhysicalDisk* Disk = nullptr;    // not owned
  uint8_t WriteReady = 0;          // set by the write engine once the MftZone is known
  int32_t MftZoneFirst = 0;
  int32_t MftZoneEnd = 0;          // exclusive

  NtfsFile* Mft() const { return SystemFiles; }
};

// Mounts a volume with checked parameters. Nil only when memory is short;
// a volume whose record 0 cannot be used is mounted without MFT (for
// sector-level work), and says so on the message line.
NtfsVolume* OpenVolume(PhysicalDisk* disk, const NtfsVolumeParams& params);
// Releases everything the volume owns; the caller then frees the record.
void CloseVolume(NtfsVolume* volume);
// Closes the volume and frees its record.
void FreeVolume(NtfsVolume*& volume);
// Internal steps of the mount.
void InitVolume(NtfsVolume& volume, const NtfsVolumeParams& params);
NtfsResult LoadSystemFiles(NtfsVolume& volume);

// Valid LCNs are 0 .. ClusterCount - 1.
int64_t ClusterCount(const NtfsVolume& volume);
// Reads or writes the request's bytes from `byteOffset` bytes after the
// start of cluster `lcn` (the offset may pass the cluster). A request that
// does not lie wholly inside the volume never reaches the disk: ErrIo, and
// a read's buffer is zero-filled. The buffer pointer advances by the count.
NtfsResult TransferClusters(NtfsVolume* volume, int64_t lcn, uint64_t byteOffset, IoRequest& request);
// The LCN of an absolute sector, or -1 outside the volume's clusters.
int64_t NtfsSectorToCluster(const NtfsVolume& volume, int64_t sector);
// The absolute first sector of a cluster, or -1.
int64_t NtfsClusterToSector(const NtfsVolume& volume, int64_t lcn);
