// The disk window's physical searches and sector-range tools: the Tools
// menu's work on the disk at the cursor, and where a search shows what it
// found.
#include <cstdint>

#include "disk/PhysicalDisk.h"
#include "shell/DiskWindow.h"
#include "shell/SectorSearch.h"
#include "shell/SectorTools.h"
#include "shell/ShellEdition.h"
#include "shell/VolumeDocument.h"
#include "viewer/BootRecordView.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ViewCommands.h"

namespace {

// The view a hit is shown in: the kind asked for, or the data view when the
// program has no view of that kind. Without a view nothing would be shown,
// the cursor would stay, and every search again would stop on the same hit.
ViewKind ShownKind(ViewKind kind) { return CurrentShellEdition().BuilderFor(kind) ? kind : DefaultViewKind; }

}  // namespace

void DiskWindow::FindSpecialSector() {
  const SearchKind type = SearchType;
  const int32_t hit = SearchSpecialSector(Disk, CurrentSector, type);
  if (hit < 0) return;
  ViewKind kind = DefaultViewKind;
  if (type == SearchKind::PartitionTable) kind = ViewKind::PartitionTable;
  // A backup boot sector is shown as the copy it is.
  if (type == SearchKind::BootSector) kind = BootCopyKind(Disk, hit, BootRecordViewKind(Disk, hit));
  SetWholeDiskObject();
  DescriptorSlot.CursorRecord = hit;
  DescriptorSlot.ViewKind = ShownKind(kind);
  RebuildObjectView(RebuildMode::ReplaceObject);
}

void DiskWindow::FindRecordSignature(int kind) {
  const int32_t hit = CurrentShellEdition().RecordSignatureSearch(kind, Disk, CurrentSector);
  if (hit < 0) return;
  bool inVolume = false;
  if (Document && Document->Type == NtfsDocumentType) {
    int32_t first = 0, count = 0;
    Document->GetVolumeRange(first, count);
    inVolume = hit >= first && int64_t(hit) < int64_t(first) + count;
  }
  if (inVolume) Document->ShowBootSector();
  // The volume's sector range, or the whole disk when the hit is outside
  // it (or the document gave no range).
  const ObjectDescriptor& slot = DescriptorSlot;
  const bool volumeRange = inVolume && slot.ViewKind != ViewKind::None && slot.Kind == ObjectKind::SectorRange &&
                           hit >= slot.Range.FirstSector &&
                           int64_t(hit) < int64_t(slot.Range.FirstSector) + slot.Range.SectorCount;
  if (!volumeRange) SetWholeDiskObject();
  DescriptorSlot.CursorRecord = hit - DescriptorSlot.Range.FirstSector;
  DescriptorSlot.CursorOffset = 0;
  DescriptorSlot.ViewKind =
      ShownKind(kind == IndexRecordSignature ? ViewKind::NtfsDirectory : ViewKind::MftRecord);
  RebuildObjectView(RebuildMode::ReplaceObject);
}

void DiskWindow::DoWriteSectorsToFile() {
  if (Valid(CmdConfirmLeave)) WriteSectorsToFile(Disk, CurrentSector);
}

void DiskWindow::DoWriteFileToSectors() {
  if (Valid(CmdConfirmLeave)) WriteFileToSectors(Disk, CurrentSector);
}

void DiskWindow::DoFillZeroSectors() {
  if (Valid(CmdConfirmLeave)) FillZeroSectors(Disk, CurrentSector);
}
