// Mounting the NTFS volume of a boot sector or of its backup copy: its
// parameters shown in the mount form and checked until they can be used;
// where they name no MFT, or fail without a mend, the user may ask for the
// volume to be detected instead.
#pragma once

#include <cstdint>

struct NtfsVolume;
struct PhysicalDisk;

// `sector`: the absolute sector of an NTFS boot sector; `primary` true for
// the one at the volume's start, false for the backup in its last sector
// (the volume then starts the boot sector's total sector count earlier).
// The mounted volume, or nil: with `first` -1 the user cancelled; else the
// user asked for a detection over first..last.
NtfsVolume* MountFromBootSector(PhysicalDisk* disk, int32_t sector, bool primary, int32_t& first, int32_t& last);
