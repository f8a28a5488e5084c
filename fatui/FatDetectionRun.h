// Running the FAT detection for the mount of a detected volume: the dialog
// executed modally over a partition row or a range, with the idle
// procedure advancing its scan, and the candidate the user chose.
#pragma once

#include <cstdint>

#include "fat/FoundFatVolume.h"

class FatDetectDialog;
struct PhysicalDisk;

// The dialog being executed by ChooseDetectedFatVolume, nil otherwise.
extern FatDetectDialog* ActiveFatDetectDialog;

// One scan step of ActiveFatDetectDialog; nothing without one. Called on
// every idle call.
void FatDetectionIdle();

// Opens the detection (OpenFatDetection: row -1 and first -1 shows the
// dialog as it was), runs its dialog modally with ActiveFatDetectDialog set,
// and stops the scan when it ends. True, with the candidate in `chosen`,
// when the dialog ended asking to mount a candidate line; false when it was
// cancelled, no line was focused, or memory was short.
bool ChooseDetectedFatVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last, FoundFatVolume& chosen);

// Makes this dialog the program's FAT detection (FatOpenDetectedVolume and
// the shell's idle step go through it); the shell edition installs it.
void InstallFatDetectionDialog();
