// The switch that makes a mounted volume writable, and the check of the
// state a volume must be in before it is written: the $Volume dirty flag
// clear and nothing in $LogFile for Windows to replay (a crashed or
// hibernated Windows would replay its log over the changes made here).
#pragma once

#include <cstdint>

#include "ntfs/NtfsResult.h"

struct NtfsVolume;

// The flag of $VOLUME_INFORMATION that asks for a check of the volume.
inline constexpr uint16_t VolumeIsDirty = 0x0001;

// Why a volume cannot be written, for the callers that say so.
enum class VolumeState : uint8_t {
  Clean,
  Dirty,          // $Volume marked dirty: a check (chkdsk) is due
  LogNotClean,    // $LogFile holds changes to replay, or cannot be read as clean
  Unreadable,     // $Volume or $LogFile could not be read
};
VolumeState CheckVolumeState(NtfsVolume& vol);

// Makes the volume writable once per mount: true when it already is; false
// without system-file handles, without a $Bitmap handle, or when the volume
// is not clean. Otherwise the $Bitmap's data is loaded for the allocator,
// the MftZone is set up and the write-ready flag is set.
bool EnableVolumeWrites(NtfsVolume& vol);
