// The sector-range tools of the Tools menu: copy physical sectors into a
// file, copy a file onto physical sectors, fill sectors with zeros. Each
// asks for the range (proposing `start`, or sector 0 when start is -1),
// shows its progress on the message line, stops on Esc and ends with a
// message box when a read or a write failed. A range that does not lie on
// the disk ends a tool without a word. The two that write to the disk ask
// first and leave the drive read-only unless the user agrees.
#pragma once

#include <cstdint>

struct PhysicalDisk;

void WriteSectorsToFile(PhysicalDisk* disk, int32_t start);
void WriteFileToSectors(PhysicalDisk* disk, int32_t start);
void FillZeroSectors(PhysicalDisk* disk, int32_t start);
