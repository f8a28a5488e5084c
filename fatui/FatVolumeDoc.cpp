#include "fatui/FatVolumeDoc.h"

#include "core/MemBlock.h"
#include "fat/ClusterLinking.h"
#include "fat/FatVolume.h"
#include "fatui/FatCommands.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectDescriptor.h"

namespace {

CommandBits LinkCommandSet() {
  CommandBits set;
  for (uint16_t c : {CmdLinkToDir, CmdLinkToFat1, CmdLinkToClustersMap, CmdLinkToFileData}) set.set(c);
  return set;
}

}  // namespace

FatVolumeDoc::FatVolumeDoc(FatVolume* volume, ObjectDescriptor* descriptorSlot)
    : VolumeDocument(descriptorSlot), Volume(volume) {
  Type = FatDocumentType;
}

FatVolumeDoc* FatVolumeDoc::Create(FatVolume* volume, ObjectDescriptor* descriptorSlot) {
  if (!volume || !descriptorSlot) return nullptr;
  return new FatVolumeDoc(volume, descriptorSlot);
}

FatVolumeDoc::~FatVolumeDoc() {
  // The panel lists the volume (and may run one last step): it goes first.
  ClosePanel();
  if (Items) MemFree(Items);
  Items = nullptr;
  ItemCapacity = ItemCount = 0;
  FreeFatVolume(Volume);
}

void FatVolumeDoc::GetVolumeRange(int32_t& first, int32_t& count) {
  first = Volume->StartSector;
  count = Volume->TotalSectors;
}

int32_t FatVolumeDoc::LastCluster() { return Volume->HighestCluster; }

int32_t FatVolumeDoc::ClusterOfSector(int32_t sector) { return FatSectorToCluster(*Volume, sector); }

void FatVolumeDoc::ShowBootSector() {
  ObjectDescriptor& slot = *DescriptorSlot;
  FreeDescriptor(slot);
  InitDescriptor(slot, nullptr, Volume->Disk, ObjectKind::SectorRange);
  slot.Range.FirstSector = Volume->StartSector;
  slot.Range.SectorCount = Volume->TotalSectors;
  slot.CursorRecord = 0;
  slot.ViewKind = Volume->Type == Fat32 ? ViewKind::Fat32Boot : ViewKind::FatBoot;
}

void FatVolumeDoc::GotoCluster(int32_t) {}

void FatVolumeDoc::HandleCommand(uint16_t, intptr_t) {}

void FatVolumeDoc::Link(uint16_t, const ObjectDescriptor&) {}

FilePanelBase* FatVolumeDoc::OpenFilePanel(const Rect&, View*) { return Panel; }

bool FatVolumeDoc::IsLinked() { return ::IsLinked(*Volume); }

// Without extended memory nothing is built, and the links keep offering it.
void FatVolumeDoc::LinkVolume() { ::LinkVolume(*Volume); }

void FatVolumeDoc::EnableLinkCommands(bool on) {
  if (on)
    EnableCommands(LinkCommandSet());
  else
    DisableCommands(LinkCommandSet());
}

FatVolumeDoc* FatDocumentOf(const DiskWindow& window) {
  VolumeDocument* doc = window.Document;
  return doc && doc->Type == FatDocumentType ? static_cast<FatVolumeDoc*>(doc) : nullptr;
}
