/*
 * Carries out the volume commands by emptying the shared descriptor slot and letting an opener
 * fill it with the object to show. Links start from the current view's descriptor: a file opened
 * from its folder is followed through its stream context, anything else through the physical
 * sector and cluster under the cursor. The document owns the volume, while the file panel and the
 * published locator only point to it, which dictates the order of destruction.
 */
#include "fatui/FatVolumeDoc.h"

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/MemBlock.h"
#include "fat/ClusterLinking.h"
#include "fat/FatVolume.h"
#include "fatui/FatCommands.h"
#include "fatui/FatFilePanel.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "shell/Commands.h"
#include "ui/CommandSet.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectDescriptor.h"

namespace {

CommandBits LinkCommandSet() {
  CommandBits set;
  for (uint16_t c : {CmdLinkToDir, CmdLinkToFat1, CmdLinkToClustersMap, CmdLinkToFileData}) set.set(c);
  return set;
}

// FAT marks a deleted directory entry by E5h in the first byte of its name.
bool IsDeletedName(uint8_t first) { return first == 0xE5; }

}  // namespace

FatVolumeDoc::FatVolumeDoc(FatVolume* volume, ObjectDescriptor* descriptorSlot)
    : VolumeDocument(descriptorSlot), Volume(volume), Locator(volume) {
  Type = FatDocumentType;
  // From here on openers can find the locator by its volume and link sector ranges to it.
  Locator.Publish();
}

FatVolumeDoc* FatVolumeDoc::Create(FatVolume* volume, ObjectDescriptor* descriptorSlot) {
  // On nil nothing has been taken over, so the volume is still the caller's to free.
  if (!volume || !descriptorSlot) return nullptr;
  return new FatVolumeDoc(volume, descriptorSlot);
}

FatVolumeDoc::~FatVolumeDoc() {
  // The panel lists the volume (and may run one last step): it goes first.
  ClosePanel();
  PanelState.Items.Clear();
  // The locator leaves the published list before the volume is freed, so no lookup can return one
  // that points to freed memory. Its own destructor runs after this body and then finds nothing
  // left to withdraw.
  Locator.Withdraw();
  Locator.Volume = nullptr;
  FreeFatVolume(Volume);
}

ObjectDescriptor& FatVolumeDoc::EmptySlot() {
  // The old object is given up even when the opener that follows fails.
  FreeDescriptor(*DescriptorSlot);
  return *DescriptorSlot;
}

void FatVolumeDoc::GetVolumeRange(int32_t& first, int32_t& count) {
  first = Volume->StartSector;
  count = Volume->TotalSectors;
}

int32_t FatVolumeDoc::LastCluster() { return Volume->HighestCluster; }

int32_t FatVolumeDoc::ClusterOfSector(int32_t sector) { return FatSectorToCluster(*Volume, sector); }

void FatVolumeDoc::ShowBootSector() {
  ObjectDescriptor& slot = EmptySlot();
  if (!FatInitDescriptor(slot, Volume, Volume->Disk, ObjectKind::SectorRange)) return;
  slot.Range.FirstSector = Volume->StartSector;
  // The range spans the whole volume, with record 0 being the boot sector, so the view can move on
  // from there.
  slot.Range.SectorCount = Volume->TotalSectors;
  slot.CursorRecord = 0;
  slot.ViewKind = Volume->Type == Fat32 ? ViewKind::Fat32Boot : ViewKind::FatBoot;
}

void FatVolumeDoc::GotoCluster(int32_t cluster) {
  ObjectDescriptor& slot = EmptySlot();
  if (OpenClusterSectors(*Volume, cluster, slot)) slot.ViewKind = DefaultViewKind;
}

void FatVolumeDoc::HandleCommand(uint16_t command, intptr_t info) {
  switch (command) {
    case CmdGotoRootFolder: OpenRootDirectoryObject(*Volume, EmptySlot()); break;
    // Copies are numbered from 0; the last argument is the cluster whose entry the cursor goes to.
    case CmdGotoFat1: OpenFatTableObject(*Volume, 0, EmptySlot(), 0); break;
    case CmdGotoFat2: OpenFatTableObject(*Volume, 1, EmptySlot(), 0); break;
    case CmdLinkToDir:
    case CmdLinkToFat1:
    case CmdLinkToFileData:
      // info is a pointer to the view's descriptor and is only read during this call; a null one
      // is ignored.
      if (info) Link(command, *reinterpret_cast<const ObjectDescriptor*>(info));
      break;
    default: break;
  }
}

void FatVolumeDoc::Link(uint16_t command, const ObjectDescriptor& d) {
  FatVolume& v = *Volume;
  // A file or folder opened from its folder: its own data, or its entry.
  if (command != CmdLinkToFat1) {
    // The first FAT is left out because that link needs the cluster under the cursor, not the
    // file.
    const FatStreamContext* stream = FatStreamOf(d);
    if (stream && stream->Fields.ParentCluster != -1 && !IsDeletedName(stream->Fields.Entry.FirstByte())) {
      if (command == CmdLinkToDir)
        OpenDirectoryAtEntry(v, stream->Fields.ParentCluster, stream->Fields.FirstCluster, EmptySlot());
      // Also ends CmdLinkToFileData, whose target is the data already on view. The slot is not
      // touched then.
      return;
    }
  }
  // Anything else: the cluster under the cursor.
  const ObjectPosition place = RecordToPhysicalSector(d, d.CursorRecord, d.CursorOffset);
  if (place.Sector == -1) return;
  const int32_t cluster = FatSectorToCluster(v, place.Sector);
  // Boot area, tables and the FAT12/16 root region belong to no cluster. Up to here the slot has
  // not been emptied, so a link that leads nowhere leaves it alone.
  if (cluster == -1) return;
  if (command == CmdLinkToFat1) {
    OpenFatTableObject(v, 0, EmptySlot(), cluster);
    return;
  }
  // The FAT link above needs just the cluster number; finding a cluster's owner takes the link
  // table.
  if (!IsLinked()) {
    if (MessageBox("\3Current volume has not been linked yet.\r\3Link volume?", FormatArgs(), MbOk | MbCancel) ==
        CmdOk)
      PostCommand((uint32_t(EvCommand) << 16) | CmdLinkClusters, 0);
    return;
  }
  if (command == CmdLinkToFileData) {
    ObjectDescriptor& slot = EmptySlot();
    if (!OpenOwnerOfCluster(v, cluster, slot)) return;
    // The very byte the cursor was on.
    const int64_t inCluster = (int64_t(place.Sector) - v.FirstDataSector) % v.SectorsPerCluster;
    const int64_t record = int64_t(slot.CursorRecord) + inCluster;
    // The last cluster may reach past the file's end. In a file of 10 records whose second cluster
    // starts at record 8, sector 5 of that cluster would be record 13, so the cursor stays where
    // the opener put it.
    if (record < ObjectRecordCount(slot)) {
      slot.CursorRecord = int32_t(record);
      slot.CursorOffset = place.Offset;
    }
    // Leaves the item to be worked out from the byte offset.
    slot.CursorItem = -1;
    return;
  }
  // The entry of the chain that holds the cluster, in its folder.
  int32_t owner = -1, holder = -1;
  // No folder has an entry for the FAT32 root, so its chain is handled apart: the root itself is
  // opened.
  if (v.Type == Fat32 && cluster == v.RootCluster) {
    owner = holder = v.RootCluster;
  } else {
    int32_t cursor = -1;
    owner = OwnerOfCluster(v, cluster, cursor, holder);
  }
  // A cluster without an owner opens nothing.
  if (owner != -1) OpenDirectoryAtEntry(v, holder, owner, EmptySlot());
}

FilePanelBase* FatVolumeDoc::OpenFilePanel(const Rect& bounds, View* progress) {
  // An existing panel is returned as it is; bounds and progress then have no effect.
  if (!Panel) {
    FatFilePanel* panel = FatFilePanel::Create(bounds, Volume, &PanelState, DescriptorSlot, progress);
    // The list may have arrived before there was a panel to receive it.
    if (panel) panel->Sectors = LostFolders;
    Panel = panel;
  }
  return Panel;
}

void FatVolumeDoc::SetLostFolders(const FatFolderSectors* sectors) {
  LostFolders = sectors;
  auto* panel = static_cast<FatFilePanel*>(Panel);
  if (!panel) return;
  panel->Sectors = sectors;
  // Only the top level, folder -1, lists the lost folders. A scan under way is stopped before the
  // new one starts.
  if (PanelState.CurrentFolder == -1) {
    panel->StopScan();
    panel->Rescan();
  }
}

// The :: is needed: the plain name would find this member instead of the free function.
bool FatVolumeDoc::IsLinked() { return ::IsLinked(*Volume); }

// Without extended memory nothing is built, and the links keep offering it.
void FatVolumeDoc::LinkVolume() { ::LinkVolume(*Volume); }

void FatVolumeDoc::EnableLinkCommands(bool on) {
  if (on)
    EnableCommands(LinkCommandSet());
  else
    DisableCommands(LinkCommandSet());
}
