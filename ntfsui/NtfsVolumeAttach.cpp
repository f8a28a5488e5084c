/*
 * Puts a mounted volume into the disk window. AttachVolume hands the volume to a new document,
 * ties that to the disk's scan results, and fills the window's descriptor slot with the root
 * folder or, failing that, the boot sector. MountBootVolume takes the same path for a volume
 * mounted from a boot sector, and turns to the detection when the mount yields a range instead of
 * a volume.
 */
#include "ntfsui/NtfsVolumeAttach.h"

#include <cstring>

#include "core/Events.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/MountFromBootSector.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsVolumeDetection.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "ui/CommandSet.h"

namespace {

constexpr int32_t RootFolderRecord = 5;

// Reads doc.Order.Count, which AttachScanInfo fills, so it has to run after that call. A volume
// without system files still gets the panel command when scanned fragments belong to it.
void EnableVolumeCommands(const NtfsVolumeDoc& doc) {
  const bool systemFiles = doc.Volume->SystemFiles != nullptr;
  if (systemFiles || doc.Order.Count > 0) EnableCommand(CmdToggleFilesPanel, true);
  for (uint16_t c : {CmdGotoBootSector, CmdGotoCluster, CmdGotoVolumeSector}) EnableCommand(c, true);
  if (!systemFiles) return;
  // The NT tools wait for the file panel (UpdateNtToolCommands).
  for (uint16_t c : {CmdGotoRootFolder, CmdGotoMft, CmdGotoMftMirror, CmdGotoMftRecord}) EnableCommand(c, true);
}

}  // namespace

void AttachVolume(DiskWindow& w, NtfsVolume* volume, bool fromBoot) {
  if (!volume) return;
  NtfsVolumeDoc* doc = NtfsVolumeDoc::Create(volume, &w.DescriptorSlot);
  if (!doc) {
    FreeVolume(volume);
    return;
  }
  w.Document = doc;
  // Without a partition list the block below is skipped: the fragment order stays empty and the
  // panel state keeps its zero defaults.
  if (!w.Disk->DiskPartitions && volume->SystemFiles) CreatePartitionList(w.Disk);
  if (w.Disk->DiskPartitions) {
    AttachScanInfo(*doc, volume, fromBoot);
    // The panel starts in the root folder.
    doc->CurrentFolder = RootFolderRecord;
    doc->DeletedView = 0;
    doc->NavStack[0] = NavEntry{RootFolderRecord, 0, 0};
    doc->NavDepth = 1;
    std::strcpy(doc->Path, "\\\\");
  }
  EnableVolumeCommands(*doc);
  FreeDescriptor(w.DescriptorSlot);
  // The root folder; its boot sector when the folder cannot be shown.
  const bool root = OpenFolderObject(volume, w.Disk, RootFolderRecord, -1, w.DescriptorSlot);
  // The fallback also covers a folder that opened but whose view could not be built.
  if (!root || !w.RebuildObjectView(RebuildMode::ReplaceObject)) {
    doc->ShowBootSector();
    w.RebuildObjectView(RebuildMode::ReplaceObject);
  }
  PostCommand((uint32_t(EvCommand) << 16) | CmdToggleFilesPanel, 0);
}

void MountBootVolume(DiskWindow& w, int32_t sector, bool primary) {
  int32_t first = -1, last = -1;
  // If first is still -1 after a failed mount, nothing more is done.
  NtfsVolume* volume = MountFromBootSector(w.Disk, sector, primary, first, last);
  if (volume)
    AttachVolume(w, volume, true);
  else if (first != -1)
    RunVolumeDetection(w, -1, first, last);
}
