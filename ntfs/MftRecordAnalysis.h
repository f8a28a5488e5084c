// What a single FILE record found anywhere on a disk tells about the volume
// it belongs to: the sizes of records, clusters and index records, its own
// record number, and where its data lies. The volume detection derives a lost
// volume's geometry from it; the mount check tests record 0 with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct MftRecordAnalysis {
  uint16_t SectorsPerRecord = 0;
  uint16_t SectorsPerCluster = 0;      // 0 when the record does not show it
  uint16_t SectorsPerIndexRecord = 0;  // 0 when the record does not show it
  int64_t RecordNumber = -1;           // -1 when the record does not show it
  // Attribute records inside the caller's record; empty when not found.
  std::span<const std::byte> StdInfo;
  std::span<const std::byte> IndexAllocation;  // $INDEX_ALLOCATION $I30
  std::span<const std::byte> Data;             // unnamed $DATA
  int64_t LcnOfVcn0 = -1;  // first cluster of that $INDEX_ALLOCATION or $DATA
  int64_t HighestLcn = 0;  // the highest cluster any of its runs uses
};

// Analyses a FILE record that has been fixed up. `record` holds at least
// the record size that its update-sequence count declares, `bytesPerSector`
// is a power of two. Nothing when the count is below 2, declares more than
// 32768 bytes or no whole number of sectors, or the record is short.
std::optional<MftRecordAnalysis> AnalyseMftRecord(std::span<const std::byte> record, uint16_t bytesPerSector);
