// Mounting what the detection found: the detection dialog run modally, and
// the volume the user chose opened and handed to the disk window.
#pragma once

#include <cstdint>

class DiskWindow;
struct NtfsVolume;
struct PhysicalDisk;

// Runs the detection dialog over the range (a PartitionList row, or with
// row -1 the sectors first..last; row -1 and first -1: the whole disk) and
// mounts the candidate chosen: the volume, or nil when none was mounted.
NtfsVolume* OpenDetectedVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last);

// Hands a volume mounted from the detection (fromBoot false) or from a boot
// sector (true) to the window, which builds its document and shows it.
void AttachNtfsVolume(DiskWindow& window, NtfsVolume* volume, bool fromBoot);
