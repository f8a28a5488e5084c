// The shell of brindemar-fat: its menu bar, its view factory, its hints and
// version text, and the FAT cases of the disk window's dispatch: the FAT
// copies and the clusters map, the links from the cursor, cluster linking,
// the searches for table and folder sectors, and the FAT volumes mounted
// from partitions, boot sectors and the detection. Everything else is the
// shared shell's.
#pragma once

#include <cstdint>

#include "shell/ShellEdition.h"

struct FatVolume;

class FatShellEdition : public ShellEdition {
 public:
  Menu* CreateMenu() override;
  ViewBuilder BuilderFor(ViewKind kind) override;
  void HandleOwnEvent(DiskWindow& window, Event& event) override;
  const char* HintOf(uint16_t context) override;
  const char* VersionText() override;
  void DetectionIdle() override;
};

// Installs the edition, with the FAT bodies of the object views, the
// Partitions dialog and the recovery's name, for the program's run (once,
// at start-up).
void InstallFatShellEdition();

// The window's work on FAT volumes (fatui/FatShellEditionVolume.cpp).
// After a successful mount: the volume's document (the volume released
// when it cannot be made), the file panel at the root, the volume's
// commands, the root folder shown (its boot sector when the folder cannot
// be shown) and the panel asked for.
void FatAttachVolume(DiskWindow& window, FatVolume* volume);
// Once the views and the user agreed to leave the shown object and the
// mounted volume: the FAT detection over a row (or first..last, row -1;
// first -1 the whole disk), and the volume chosen attached.
void FatRunVolumeDetection(DiskWindow& window, int16_t row, int32_t first, int32_t last);
// The volume of the boot sector at `sector` (primary) or of the FAT32 copy
// there mounted through the form, or the detection the user asked for.
void FatMountBootVolume(DiskWindow& window, int32_t sector, bool primary);
// The clusters map of the mounted volume, its cursor on `cluster` (-1: the
// map from its start); the offer to link the volume when it is not linked.
void FatGotoClustersMap(DiskWindow& window, int32_t cluster);
// Unmounts the volume after the question, as DiskWindow::DetachVolume,
// with the FAT program's own volume commands switched off as well.
bool FatDetachVolume(DiskWindow& window);
