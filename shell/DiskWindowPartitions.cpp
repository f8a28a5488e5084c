// The partition list's requests to the disk window: show the sector of a
// row ("Sectors correspond"), or the table entry that describes it
// ("Entries correspond"); and the Partitions dialog that sends them.
#include <cstdint>

#include "disk/BootSector.h"
#include "disk/Partition.h"
#include "disk/PartitionDialog.h"
#include "disk/PhysicalDisk.h"
#include "shell/DiskWindow.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectView.h"
#include "viewer/ViewCommands.h"

void DiskWindow::ShowPartitionSector(const PartitionEntry& e) {
  ViewKind kind;
  switch (e.Kind) {
    case PartitionKind::Fat: kind = ViewKind::FatBoot; break;
    case PartitionKind::Fat32: kind = ViewKind::Fat32Boot; break;
    case PartitionKind::Ntfs: kind = ViewKind::NtfsBoot; break;
    case PartitionKind::Extended: kind = ViewKind::PartitionTable; break;
    default: kind = e.FirstSector == -1 ? DefaultViewKind : BootRecordViewKind(Disk, e.FirstSector); break;
  }
  int32_t cursor = e.FirstSector;
  if (e.BootState != Found && e.CopyState == Found) {
    // Only the backup boot sector was seen: show it.
    cursor = 0;
    // The NTFS backup lies in the volume's last sector, which is the
    // partition's unless the volume ends inside it.
    const int32_t size = e.VolumeSectors > 0 ? e.VolumeSectors : e.SectorCount;
    if (kind == ViewKind::NtfsBoot && size > 0) {
      cursor = SaturateSectors(int64_t(e.FirstSector) + size - 1);
      kind = ViewKind::NtfsBootCopy;
    } else if (kind == ViewKind::Fat32Boot) {
      cursor = SaturateSectors(int64_t(e.FirstSector) + 6);
      kind = ViewKind::Fat32BootCopy;
    }
  }
  SetWholeDiskObject();
  DescriptorSlot.CursorRecord = cursor;
  DescriptorSlot.ViewKind = kind;
  if (RebuildObjectView(RebuildMode::ReplaceObject) && CurrentView) CurrentView->Select();
}

void DiskWindow::GotoTableEntry(int row) {
  const PartitionList* list = Disk->DiskPartitions;
  if (!list || row < 0 || row >= list->RowCount) return;
  int32_t table = 0;
  int32_t item = 4;  // the signature row
  if (row > 0) {
    const PartitionEntry& e = list->Rows[size_t(row)];
    if (e.Parent < 0 || e.Parent >= list->RowCount) return;
    table = list->Rows[size_t(e.Parent)].FirstSector;
    if (e.SlotInParent >= 0) item = e.SlotInParent;
  }
  SetWholeDiskObject();
  DescriptorSlot.ViewKind = ViewKind::PartitionTable;
  DescriptorSlot.CursorRecord = table;
  DescriptorSlot.CursorItem = item;
  RebuildObjectView(RebuildMode::ReplaceObject);
}

void DiskWindow::RunPartitions() {
  if (!Valid(CmdConfirmLeave)) return;
  // The row of what the focused object view shows: the partition that
  // starts at its sector, or the one its table entry describes.
  int row = -1;
  const PartitionList* list = Disk->DiskPartitions;
  if (CurrentView && (CurrentView->State & SfFocused) && CurrentSector != -1 && list) {
    const int32_t item = CurrentView->Descriptor.CursorItem;
    if (list->SectorsCorrespond == 1)
      row = FindEntryByStart(Disk, CurrentSector);
    else if (item >= 0 && item <= 3)
      row = ChildOfTableSlot(Disk, CurrentSector, item);
  }
  RunPartitionDialog(Disk, true, row);
}
