// The volume detection of the disk window and the dispatch cases that
// start it.
#include "ntfsui/NtfsVolumeDetection.h"

#include "core/Events.h"
#include "disk/PartitionCommands.h"
#include "ntfsui/NtfsDetectionIdle.h"
#include "ntfsui/NtfsShellEdition.h"
#include "ntfsui/OpenDetectedVolume.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "viewer/Clipboard.h"
#include "viewer/ViewCommands.h"

void RunVolumeDetection(DiskWindow& w, int16_t row, int32_t first, int32_t last) {
  if (!w.Valid(CmdConfirmLeave)) return;
  ClearClipboard();
  w.CloseFilePanel();
  w.CloseObjectView(true);
  w.DropBack();
  NtfsVolume* volume = OpenDetectedVolume(w.Disk, row, first, last);
  if (volume)
    AttachNtfsVolume(w, volume, false);
  else
    PostCommand((uint32_t(EvCommand) << 16) | CmdToggleFilesPanel, 0);
}

bool HandleDetectionCommand(DiskWindow& w, Event& event) {
  if (event.what != EvCommand) return false;
  switch (event.command) {
    case CmdDetectedNtfsDisks:
      w.ClearEvent(event);
      RunVolumeDetection(w, -1, -1, 0);
      return true;
    case CmdScanForNtfs: {
      const auto row = int16_t(event.info);
      w.ClearEvent(event);
      RunVolumeDetection(w, row, -1, 0);
      return true;
    }
    default: return false;
  }
}

void NtfsShellEdition::DetectionIdle() { NtfsDetectionIdle(); }
