// The fields of an NTFS boot sector that a mount reads.
#pragma once

#include "ntfs/RecordField.h"

namespace NtfsBootSector {
inline constexpr RecordField BytesPerSector{0x0B, 2, "bytes per sector", "%hu"};
inline constexpr RecordField SectorsPerCluster{0x0D, 1, "sectors per cluster", "%hu"};
inline constexpr RecordField TotalSectors{0x28, 8, "total sectors", "%Iu"};
inline constexpr RecordField MftCluster{0x30, 8, "MFT cluster", "%Iu"};
inline constexpr RecordField MftMirrCluster{0x38, 8, "MFTMirr cluster", "%Iu"};
// Clusters per record when positive, else log2 of the bytes; the whole
// dword is also looked at.
inline constexpr RecordField ClustersPerMftRecord{0x40, 4, "clusters per MFT record", "%ld"};
inline constexpr RecordField ClustersPerIndexRecord{0x44, 4, "clusters per index record", "%ld"};
inline constexpr RecordField Fields[] = {BytesPerSector, SectorsPerCluster, TotalSectors, MftCluster,
                                         MftMirrCluster, ClustersPerMftRecord, ClustersPerIndexRecord};
inline constexpr uint32_t Size = 512;
}  // namespace NtfsBootSector
