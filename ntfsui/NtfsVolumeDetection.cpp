// The volume detection of the disk window, and the dispatch cases of
// brindemar-ntfs that mount a volume: from the detection, or from a boot
// sector or its backup.
#include "ntfsui/NtfsVolumeDetection.h"

#include "core/Events.h"
#include "disk/PartitionCommands.h"
#include "ntfsui/NtfsDetectionIdle.h"
#include "ntfsui/NtfsShellEdition.h"
#include "ntfsui/NtfsVolumeAttach.h"
#include "ntfsui/OpenDetectedVolume.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "viewer/Clipboard.h"
#include "viewer/ViewCommands.h"

void RunVolumeDetection(DiskWindow& w, int16_t row, int32_t first, int32_t last) {
  // The order matters: a refusal by Valid leaves the volume attached, because DetachVolume is then
  // not called. After either refusal the clipboard, the panel and the view are untouched.
  if (!w.Valid(CmdConfirmLeave) || !w.DetachVolume()) return;
  ClearClipboard();
  w.CloseFilePanel();
  w.CloseObjectView(true);
  w.DropBack();
  // The old panel and view are closed by now, so a dialog that mounts nothing leaves the window
  // without them; the posted command then asks for the panel toggle, as AttachVolume does at its
  // end.
  NtfsVolume* volume = OpenDetectedVolume(w.Disk, row, first, last);
  if (volume)
    AttachVolume(w, volume, false);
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
      // Copied out before ClearEvent, which may overwrite the event's fields; the boot sector
      // number and the primary flag below are taken early for the same reason.
      const auto row = int16_t(event.info);
      w.ClearEvent(event);
      RunVolumeDetection(w, row, -1, 0);
      return true;
    }
    case CmdMountNtfsBoot:
    case CmdMountNtfsBootCopy: {
      const auto sector = int32_t(event.info);
      const bool primary = event.command == CmdMountNtfsBoot;
      w.ClearEvent(event);
      if (w.DetachVolume()) MountBootVolume(w, sector, primary);
      return true;
    }
    default: return false;
  }
}

void NtfsShellEdition::DetectionIdle() { NtfsDetectionIdle(); }
