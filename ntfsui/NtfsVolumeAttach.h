// Attaching a mounted NTFS volume to the disk window, and the mount from a
// boot sector that the boot record view asks for.
#pragma once

#include <cstdint>

class DiskWindow;
struct NtfsVolume;

// Builds the volume's document (taking the volume over; released when the
// document cannot be made), links it to the detection results, sets the
// file panel at the root folder, enables the volume's commands and shows
// the root folder (its boot sector when the folder cannot be opened).
// fromBoot: mounted from a boot sector, not from the detection dialog.
void AttachVolume(DiskWindow& window, NtfsVolume* volume, bool fromBoot);

// Mounts the volume of the NTFS boot sector at `sector` (primary) or of its
// backup there, or runs the detection over the range the user asked for.
void MountBootVolume(DiskWindow& window, int32_t sector, bool primary);
