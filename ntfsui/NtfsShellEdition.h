// The shell of brindemar-ntfs: the shared edition and what only a program
// that knows NTFS has, the search for NTFS records at disk sectors.
#pragma once

#include <cstdint>

#include "shell/ShellEdition.h"

class NtfsShellEdition : public ShellEdition {
 public:
  int32_t RecordSignatureSearch(int kind, PhysicalDisk* disk, int32_t from) override;
  // The volume detection's and the mounts' commands (ntfsui/NtfsVolumeDetection.cpp), then
  // the shared dispatch.
  void HandleOwnEvent(DiskWindow& window, Event& event) override;
  void DetectionIdle() override;
};

// Installs the edition for the program's run (once, at start-up).
void InstallNtfsShellEdition();
