// BIOS drives as found by enumeration or edited in the drive dialog, and the
// checks a geometry must pass before a drive is opened.
#pragma once

#include <array>
#include <cstdint>

// What int 13h function 08h reported, as counts. Heads is 16 bits wide: a
// maximum head of FFh means 256 heads, which a byte cannot hold.
struct BiosDriveGeometry {
  uint16_t Cylinders = 0;
  uint16_t Heads = 0;
  uint8_t SectorsPerTrack = 0;
};

// The 26-byte result of int 13h function 48h (extended drive parameters),
// all zero when not available. Read through the accessors (little-endian).
struct EddBuffer {
  std::array<uint8_t, 26> Bytes{};
  uint16_t Flags() const;
  uint32_t Cylinders() const;
  uint32_t Heads() const;
  uint32_t SectorsPerTrack() const;
  uint64_t TotalSectors() const;
  uint16_t BytesPerSector() const;
};

struct DriveInfo {
  uint8_t IsHardDisk = 0;         // BIOS drive 80h or above
  uint32_t Cylinders = 0;
  uint16_t Heads = 0;
  uint16_t SectorsPerTrack = 0;
  uint16_t SectorSize = 0;        // bytes per sector
  int32_t TotalSectors = 0;       // sectors addressed
  uint8_t AutoLoadPartitions = 0;
  uint8_t BiosDrive = 0;
  uint8_t AccessMode = 0;         // 0 classic CHS calls, 1 extended packet calls
  BiosDriveGeometry BiosGeometry;
  EddBuffer EddParams;
};

constexpr int DriveTableRoom = 296;

struct DriveTable {
  uint16_t Count = 0;
  std::array<DriveInfo, DriveTableRoom> Drives{};
};

// Fills the table with every BIOS drive 00h..FFh that answers. `accessMode`
// is accepted for the drive dialog's sake and not used.
void EnumerateDrives(DriveTable& table, int accessMode = 0);

// Recomputes the logical geometry (Cylinders, Heads, SectorsPerTrack,
// SectorSize, TotalSectors) of `info` from its BiosGeometry and EddParams for
// its AccessMode, as enumeration does. Used again by the drive dialog when
// the user switches the interface.
void ComputeLogicalGeometry(DriveInfo& info);

// The checks before a drive is opened; shows its own message on the message
// line where a check fails for a reason the user can mend.
bool ValidateGeometry(const DriveInfo& info);

// The drive's own bytes per sector: the extended parameters' value when the
// BIOS reported one; for classic calls without them, what one read of
// sector 0 moves; else 512.
uint16_t NativeSectorSize(const DriveInfo& info);
