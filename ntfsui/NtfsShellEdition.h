// The shell of brindemar-ntfs: the shared edition and what only a program
// that knows NTFS has: the search for NTFS records at disk sectors, the
// NTFS structure views, and the dispatch of the attributes those views open.
#pragma once

#include <cstdint>

#include "shell/ShellEdition.h"

class NtfsShellEdition : public ShellEdition {
 public:
  ViewBuilder BuilderFor(ViewKind kind) override;
  // The volume detection's and the mounts' commands
  // (ntfsui/NtfsVolumeDetection.cpp), the NT tools' (ntfsui/NtTools.h),
  // the shared dispatch (with the NT tools' commands enabled after
  // CmdUpdateCommands), then
  // CmdOpenAttribute: the attribute in the slot shown in the view its main
  // attribute calls for.
  void HandleOwnEvent(DiskWindow& window, Event& event) override;
  int32_t RecordSignatureSearch(int kind, PhysicalDisk* disk, int32_t from) override;
  void DetectionIdle() override;
};

// Installs the edition for the program's run (once, at start-up).
void InstallNtfsShellEdition();
