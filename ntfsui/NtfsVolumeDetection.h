// The disk window's volume detection in brindemar-ntfs: Open > Detected NTFS
// disks, the Partitions dialog's Scan for NTFS, and the detection that the
// mount from a boot sector asks for.
#pragma once

#include <cstdint>

class DiskWindow;

// Leaves what the window shows (after the views agreed), runs the
// detection dialog and attaches the volume mounted from it. row: a
// PartitionList row or -1; with row -1, first..last is the range to scan,
// first -1 the whole disk.
void RunVolumeDetection(DiskWindow& window, int16_t row, int32_t first, int32_t last);

struct Event;
// The detection's and the mounts' commands of the disk window's dispatch
// (Open > Detected NTFS disks, Scan for NTFS, the boot record view's mount
// requests): true when the event was one and is handled.
bool HandleDetectionCommand(DiskWindow& window, Event& event);
