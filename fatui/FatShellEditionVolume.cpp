// The disk window's work on FAT volumes: attaching a mounted one, the
// detection, the mount from a boot sector, unmounting and the clusters map.
#include <cstring>

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatVolume.h"
#include "fatui/FatCommands.h"
#include "fatui/FatDetectedFolders.h"
#include "fatui/FatMountFlows.h"
#include "fatui/FatShellEdition.h"
#include "fatui/FatVolumeDoc.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "ui/CommandSet.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"
#include "viewer/Clipboard.h"
#include "viewer/ObjectView.h"
#include "viewer/ViewCommands.h"

namespace {

void Post(uint16_t command) { PostCommand((uint32_t(EvCommand) << 16) | command, 0); }

}  // namespace

FatVolumeDoc* FatDocumentOf(const DiskWindow& window) {
  VolumeDocument* doc = window.Document;
  return doc && doc->Type == FatDocumentType ? static_cast<FatVolumeDoc*>(doc) : nullptr;
}

void FatAttachVolume(DiskWindow& w, FatVolume* volume) {
  if (!volume) return;
  FatVolumeDoc* doc = FatVolumeDoc::Create(volume, &w.DescriptorSlot);
  if (!doc) {
    FreeFatVolume(volume);
    return;
  }
  w.Document = doc;
  if (!w.Disk->DiskPartitions) CreatePartitionList(w.Disk);
  // The panel starts in the root folder.
  doc->PanelState.StartAtRoot();
  // Its top level lists the lost folders the detection saw on the disk.
  doc->SetLostFolders(FatDetectedFolderSectors(w.Disk));
  for (uint16_t c : {CmdToggleFilesPanel, CmdGotoBootSector, CmdGotoRootFolder, CmdGotoFat1, CmdGotoFat2,
                     CmdGotoCluster, CmdGotoVolumeSector, CmdGotoClustersMap, CmdLinkClusters})
    EnableCommand(c, true);
  Post(CmdToggleFilesPanel);
  // The root folder; its boot sector when the folder cannot be shown.
  doc->HandleCommand(CmdGotoRootFolder, 0);
  if (w.DescriptorSlot.ViewKind == ViewKind::None || !w.RebuildObjectView(RebuildMode::ReplaceObject)) {
    doc->ShowBootSector();
    w.RebuildObjectView(RebuildMode::ReplaceObject);
  }
}

bool FatDetachVolume(DiskWindow& w) {
  if (!w.DetachVolume()) return false;
  EnableCommand(CmdGotoClustersMap, false);
  return true;
}

void FatRunVolumeDetection(DiskWindow& w, int16_t row, int32_t first, int32_t last) {
  // Without the detection there is nothing to leave the shown object for.
  if (!CurrentFatDetection()) return;
  if (!w.Valid(CmdConfirmLeave) || !FatDetachVolume(w)) return;
  ClearClipboard();
  w.CloseFilePanel();
  w.CloseObjectView(true);
  w.DropBack();
  FatVolume* volume = FatOpenDetectedVolume(w.Disk, row, first, last);
  if (volume)
    FatAttachVolume(w, volume);
  else
    Post(CmdToggleFilesPanel);
}

void FatMountBootVolume(DiskWindow& w, int32_t sector, bool primary) {
  int32_t first = -1, last = -1;
  FatVolume* volume = FatMountFromBootSector(w.Disk, sector, primary, first, last);
  if (volume)
    FatAttachVolume(w, volume);
  else if (first != -1)
    FatRunVolumeDetection(w, -1, first, last);
}

void FatGotoClustersMap(DiskWindow& w, int32_t cluster) {
  if (!w.Document) return;
  if (w.BottomView && !w.BottomView->Valid(CmdConfirmLeave)) return;
  w.Document->ShowBootSector();
  ObjectDescriptor& slot = w.DescriptorSlot;
  // The map is one record over the whole volume.
  slot.Range.SectorCount = 1;
  slot.ViewKind = ViewKind::ClustersMap;
  if (cluster != -1) {
    slot.CursorItem = cluster;
    w.RebuildObjectView(RebuildMode::PushBack);
  } else {
    w.RebuildObjectView(RebuildMode::ReplaceObject);
  }
  if (w.Document->IsLinked()) return;
  if (MessageBox("\3Current volume has not been linked yet.\r\3Link current volume?", FormatArgs(),
                 MbOk | MbCancel) == CmdOk)
    w.PostEvent(EvCommand, CmdLinkClusters, reinterpret_cast<intptr_t>(&w));
}
