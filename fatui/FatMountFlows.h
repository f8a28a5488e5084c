// The flows that turn a user's request into a mounted FAT volume: the mount
// form, the mount from a boot sector or from the FAT32 backup copy (checked
// until the values can be used, with the offer to detect the volume
// instead), and the mount of a volume that the detection found, whose
// parameters are derived from what was located of it.
//
// Every mount goes through a check: a form whose values the volume cannot
// work with (a cluster size other than 1 to 128 sectors, a sector size that
// is not the disk's, a width other than FAT12, FAT16 or FAT32, tables of no
// sectors) comes back with the check's message instead of being mounted.
#pragma once

#include <cstdint>

#include "fat/FatVolumeParams.h"
#include "fat/FoundFatVolume.h"

struct FatVolume;
struct PhysicalDisk;

// The form "Mount FAT disk": one line per field of the parameters, in
// their order; with `corrected` a line says that values were corrected.
// The focus starts on the first line. CmdOk (the values edited in place)
// or CmdCancel (nothing changed; also when the form cannot be built).
uint16_t RunMountFatDialog(FatVolumeParams& params, bool corrected);

// `sector`: the absolute sector of a FAT boot sector; `primary` false for
// the FAT32 backup copy, whose volume starts as many sectors earlier as the
// copy's own field names (6 when it names none). The mounted volume, or
// nil: with `first` -1 the user cancelled; else the user asked for a
// detection over first..last (the volume's sectors, on the disk).
FatVolume* FatMountFromBootSector(PhysicalDisk* disk, int32_t sector, bool primary, int32_t& first, int32_t& last);

// The parameters of a detected volume, derived from what the scan located
// of it (its kind, data start, tables, root and boot sector) and from the
// disk (its sector size, sectors per track and total sectors): the volume
// reaches the disk's end, with no more clusters than its table describes.
FatVolumeParams DetectedFatVolumeParams(const PhysicalDisk& disk, const FoundFatVolume& found);

// The FAT detection (its dialog, its scan and its candidates) is a piece
// of its own; until one is installed nothing is detected.
class FatDetection {
 public:
  virtual ~FatDetection() = default;
  // Runs the detection dialog modally over the partition row `row`, or the
  // sectors first..last (row -1; first -1 for the whole disk), stops its
  // scan when the dialog ends, and gives the candidate the user chose to
  // mount; false when the dialog was cancelled or none was chosen.
  virtual bool ChooseVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last,
                            FoundFatVolume& chosen) = 0;
  // One step of the open dialog's scan, from the idle procedure.
  virtual void IdleStep() = 0;
};
FatDetection* CurrentFatDetection();
// Installs the detection (not owned; it must outlive the windows); nil
// removes it.
void SetFatDetection(FatDetection* detection);

// The detection over a row or a range (as ChooseVolume), then the chosen
// volume's derived parameters in the form: the mounted volume, or nil when
// nothing was chosen or the form was cancelled.
FatVolume* FatOpenDetectedVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last);
// The form over the derived parameters of `found`, then the mount: nil
// when the form was cancelled.
FatVolume* MountDetectedFatVolume(PhysicalDisk* disk, const FoundFatVolume& found);

// The Partitions dialog of brindemar-fat: its scan button starts the FAT
// detection ("Scan for &FAT", CmdScanForFat), and "&Mount" is offered on
// the FAT and FAT32 rows while the focus moves.
void InstallFatPartitionDialog();
