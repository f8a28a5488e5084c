// Mounting what the detection found: the detection dialog run modally, and
// the volume the user chose opened for the disk window to attach.
#pragma once

#include <cstdint>

#include "ntfs/NtfsVolumeParams.h"

struct FoundNtfsVolume;
struct MftFragmentTable;
struct NtfsVolume;
struct PhysicalDisk;

// Runs the detection dialog over the range (a PartitionList row, or with
// row -1 the sectors first..last; row -1 and first -1: the whole disk) and
// mounts the candidate chosen: the volume, or nil when none was mounted.
NtfsVolume* OpenDetectedVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last);

// The parameters of a detected candidate. True for a rough candidate (no
// start found, or no record size): one sector a cluster from its start (0
// when unknown) to the disk's end, without MFT, mounted as it is. False for
// a full one, whose parameters the user confirms in the mount form first:
// its geometry, its size cut at the disk's end, and its MFT cluster where
// the scan found the fragment holding MFT record 0.
bool DetectedVolumeParams(const PhysicalDisk& disk, const FoundNtfsVolume& row, const MftFragmentTable* table,
                          NtfsVolumeParams& params);

// Mounts a detected candidate: a rough one at once; a full one after the
// mount form, shown again (marked as corrected when the check mended a
// value) until its values pass the check or the user cancels.
NtfsVolume* MountDetectedVolume(PhysicalDisk* disk, const FoundNtfsVolume& row, const MftFragmentTable* table);
