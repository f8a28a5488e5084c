// The fields of the FAT, FAT32 and NTFS boot sectors as one layout table:
// the boot record view shows and edits them through it, the validity rules
// read them through it, and the tests check both against it. Entries 0 to
// 12 are the parameter block common to the three layouts, 13 to 19 complete
// the FAT layout, 20 to 35 the FAT32 layout, 36 to 44 the NTFS layout. All
// values are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "viewer/ObjectDescriptor.h"

struct BootField {
  const char* Label;
  uint16_t Offset;  // in the sector
  uint16_t Size;    // bytes
  uint16_t Width;   // screen columns of the value
  const char* Format;
};

constexpr int BootFieldCount = 45;
// Every value starts at this column; the label stands in the cells before it.
constexpr uint16_t BootFieldColumn = 25;
// The serial number of NTFS: two groups of four bytes, edited as one text.
constexpr int NtfsSerialEntry = 42;

extern const std::array<BootField, BootFieldCount> BootFieldTable;

// The rows a layout shows: 20 FAT, 29 FAT32 (and its copy), 22 NTFS (and its
// copy), 1 for any other kind.
int32_t BootRowCount(ViewKind kind);
// The entry a row shows, -1 for a row beyond the layout.
int BootFieldOfRow(ViewKind kind, int32_t row);

// What the validity rules compare a boot record with.
struct BootCheckContext {
  ViewKind Kind = ViewKind::FatBoot;
  int32_t Sector = -1;          // the record's absolute sector, -1 when it has none
  uint16_t SectorSize = 512;    // of the disk
  int32_t TotalSectors = 0;     // of the disk
  bool IsHardDisk = false;
  const PhysicalDisk* Disk = nullptr;  // its partition list, when it has one
};

// Whether the value of `entry` in the record bytes contradicts the disk or
// its partition list. A field outside the bytes is not judged; entries
// without a rule are never invalid.
bool BootFieldInvalid(int entry, std::span<const uint8_t> record, const BootCheckContext& context);

// The clusters per FILE record and per index block of NTFS (entries 40 and
// 41) hold a cluster count, or from F0h on an exponent: F6h is a record of
// 2^10 = 1024 bytes. The record size either way, in bytes (a count taken
// with the bytes per sector and sectors per cluster of the same record); 0
// for any other entry, a value that means no size, or a field outside the
// bytes.
uint32_t BootFieldRecordBytes(int entry, std::span<const uint8_t> record);
