// The lost folders that the FAT detection saw on a disk, as the file panel
// lists them at its top level: the first sectors of the runs of folder
// sectors in its detector's list, looked up at every call, so that the list
// may grow or go between calls.
#pragma once

#include "fatui/FatPanelScan.h"

struct PhysicalDisk;

// The lost folders of the disk's FAT detector for the panel; nil when no
// detection ran on the disk. One list serves the program's disk window.
const FatFolderSectors* FatDetectedFolderSectors(PhysicalDisk* disk);
