// Opening an image file as BIOS drive 80h for the partition tests and the
// partition-list tool, and printing a partition list one row per line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "disk/DriveTable.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"

namespace partition_test {

inline constexpr uint8_t TestDrive = 0x80;

// Attaches `path` as drive 80h and opens it; nil (with `error`) on failure.
// `options` is the launcher's option text, e.g. "noext,chs=20/16/63".
inline PhysicalDisk* OpenImage(const std::string& path, std::string& error,
                               const std::string& options = "") {
  host::DriveOptions opts;
  if (!options.empty() && !host::ParseDriveOptions(options, opts, error)) return nullptr;
  host::DetachAllDisks();
  if (!host::AttachDisk(TestDrive, path, opts, error)) return nullptr;
  static DriveTable table;  // too large for a small stack
  EnumerateDrives(table);
  for (int i = 0; i < table.Count; ++i) {
    if (table.Drives[i].BiosDrive != TestDrive) continue;
    PhysicalDisk* disk = CreateDisk(table.Drives[i]);
    if (!disk) error = "no memory for the disk";
    return disk;
  }
  error = "drive 80h did not answer";
  return nullptr;
}

inline void CloseImage(PhysicalDisk*& disk) {
  if (!disk) return;
  FreePartitionList(disk);
  FreeDisk(disk);
  disk = nullptr;
  host::DetachAllDisks();
}

inline const char* KindName(PartitionKind kind) {
  switch (kind) {
    case PartitionKind::Unallocated: return "Unallocated";
    case PartitionKind::Extended: return "Extended";
    case PartitionKind::Fat: return "Fat";
    case PartitionKind::Fat32: return "Fat32";
    case PartitionKind::Ntfs: return "Ntfs";
    case PartitionKind::Unknown: return "Unknown";
    case PartitionKind::Surplus: return "Surplus";
  }
  return "?";
}

// One line per row in display order, as key=value words.
inline std::string FormatRows(const PartitionList& list) {
  std::string text;
  char line[480];
  for (int j = 0; j < list.RowCount; ++j) {
    const int r = list.DisplayOrder[j];
    const PartitionEntry& e = list.Rows[r];
    std::snprintf(line, sizeof line,
                  "row=%d level=%d kind=%s type=%02x first=%d count=%d slot=%d parent=%d "
                  "inparent=%d children=%d,%d,%d,%d inbounds=%d bad=%d errors=%02x "
                  "startoverlaps=%d endexceeds=%d T=%d B=%d C=%d stated=%u capped=%d "
                  "volume=%d loops=%02x linked=%d,%d,%d,%d\n",
                  r, e.Level, KindName(e.Kind), e.SystemId, e.FirstSector, e.SectorCount,
                  e.PrimarySlot, e.Parent, e.SlotInParent, e.Children[0], e.Children[1],
                  e.Children[2], e.Children[3], e.InBounds, e.BadSignature, e.SlotErrors,
                  e.StartOverlaps, e.EndExceeds, e.FromTable, e.BootState, e.CopyState,
                  e.StatedCount, e.EndCapped, e.VolumeSectors, e.LoopSlots, e.LinkedRows[0],
                  e.LinkedRows[1], e.LinkedRows[2], e.LinkedRows[3]);
    text += line;
  }
  return text;
}

}  // namespace partition_test
