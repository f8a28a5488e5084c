// The scan range dialog: its layout, the range taken from the Partitions
// dialog, and the correction of a typed range to the disk.
#include "disk/ScanRangeDialog.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/FormatArgs.h"
#include "core/MessageLine.h"
#include "disk/PartitionCommands.h"
#include "disk/PartitionDialog.h"
#include "disk/PhysicalDisk.h"
#include "ui/Button.h"
#include "ui/Commands.h"
#include "ui/StaticText.h"

namespace {

constexpr int DialogWidth = 59;
constexpr int DialogHeight = 8;

// Returns 64 bits so that callers can subtract 1 and compare with unsigned 32-bit input without
// wrapping; no disk counts as 0 sectors.
int64_t TotalSectorsOf(const PartitionList* list) {
  return list && list->Disk ? list->Disk->TotalSectors : 0;
}

}  // namespace

ScanRangeDialog::ScanRangeDialog()
    : Dialog(Rect(0, 0, DialogWidth, DialogHeight), "\3Set sectors range to scan") {}

bool ScanRangeDialog::Build(PartitionList* list) {
  PartitionData = list;
  bool whole = true;
  // Inserts a view or notes that it is missing, so one test after the last view covers them all.
  auto add = [&]<class T>(T* view) -> T* {
    if (!view) whole = false;
    else Insert(view);
    return view;
  };
  add(new StaticText(Rect(3, 2, 29, 3), "First sector-last sector:"));
  RangeLine = add(InputLine::Create(Rect(29, 2, 55, 3), 8, 21, "%lu-%lu", true));
  Button* select = add(new Button(Rect(26, 4, 56, 6), "Select from &partitions list",
                                  CmdSelectFromPartitions, 0));
  add(new Button(Rect(33, 6, 44, 8), "&Cancel", CmdCancel, 0));
  add(new Button(Rect(45, 6, 56, 8), "&Ok", CmdOk, BfDefault));
  if (!whole) return false;
  // Must wait for the test above, as `select` may be null until then.
  select->Select();
  return true;
}

ScanRangeDialog* ScanRangeDialog::Create(PartitionList* list) {
  auto* dialog = new ScanRangeDialog();
  if (!dialog) return nullptr;
  // A dialog lacking any of its views is destroyed, so callers get a complete one or null.
  if (!dialog->Build(list)) {
    DestroyView(dialog);
    return nullptr;
  }
  return dialog;
}

void ScanRangeDialog::GetRange(uint32_t& first, uint32_t& last) {
  // The caller's values go in first, so whatever GetData does not overwrite keeps them. The order
  // must match the field's format, first sector and then last.
  std::array<uint32_t, 2> range{first, last};
  RangeLine->GetData(std::as_writable_bytes(std::span(range)));
  first = range[0];
  last = range[1];
}

void ScanRangeDialog::SetRange(uint32_t first, uint32_t last) {
  const std::array<uint32_t, 2> range{first, last};
  RangeLine->SetData(std::as_bytes(std::span(range)));
}

// Replaces the typed range with that of the row chosen in the Partitions dialog; leaving that
// dialog without a valid row changes nothing.
void ScanRangeDialog::SelectFromPartitions() {
  if (!PartitionData || !PartitionData->Disk) return;
  PhysicalDisk* disk = PartitionData->Disk;
  uint32_t first = 0, last = 0;
  GetRange(first, last);
  // The row that the typed range is, when it is one.
  int r = first <= uint32_t(INT32_MAX) ? FindEntryByStart(disk, int32_t(first)) : -1;
  if (r >= 0) {
    const PartitionEntry& e = disk->DiskPartitions->Rows[std::size_t(r)];
    // An equal start is not enough: a row at 63 with 1000 sectors matches only when the typed last
    // sector is 1062.
    if (int64_t(e.FirstSector) + e.SectorCount - 1 != int64_t(last)) r = -1;
  }
  r = RunPartitionDialog(disk, false, r);
  // The list is looked at afresh after the dialog has run, before the returned row is used as an
  // index.
  if (r < 0 || !disk->DiskPartitions || r >= disk->DiskPartitions->RowCount) return;
  const PartitionEntry& e = disk->DiskPartitions->Rows[std::size_t(r)];
  const int64_t total = disk->TotalSectors;
  int64_t f = e.FirstSector;
  int64_t l = f + e.SectorCount - 1;
  // The range must span at least two sectors. With 1000 sectors on the disk, a row at 999 becomes
  // 0-999, and a row at 63 without a size, whose end works out as 62, becomes 63-999.
  if (f >= total - 1) f = 0;
  if (l <= f || l >= total) l = total - 1;
  SetRange(uint32_t(f), uint32_t(l));
  RangeLine->Select();
}

void ScanRangeDialog::HandleOwnEvent(Event& event) {
  Dialog::HandleOwnEvent(event);
  // The base class goes first, and this acts only if the command is still in the event afterwards.
  // Clearing it marks it as handled.
  if (event.what != EvCommand || event.command != CmdSelectFromPartitions) return;
  SelectFromPartitions();
  ClearEvent(event);
}

// `first` and `last` supply the range shown and receive the result. They change only when CmdOk is
// returned.
uint16_t RunScanRangeDialog(PartitionList* list, int32_t& first, int32_t& last) {
  if (!list || !list->Disk) return CmdCancel;
  ScanRangeDialog* dialog = ScanRangeDialog::Create(list);
  if (!dialog) return CmdCancel;
  dialog->SetRange(uint32_t(first), uint32_t(last));
  const uint16_t result = ExecuteDialog(dialog);
  if (result == CmdOk) {
    uint32_t typedFirst = uint32_t(first), typedLast = uint32_t(last);
    dialog->GetRange(typedFirst, typedLast);
    // Read unsigned: a first sector past 7FFFFFFFh is beyond any disk.
    const int64_t total = TotalSectorsOf(list);
    int64_t f = typedFirst, l = typedLast;
    // Same correction as for a chosen row: on 1000 sectors, 500-5000 becomes 500-999 and 5000-6000
    // becomes 0-999.
    if (f >= total - 1) f = 0;
    if (l <= f || l >= total) l = total - 1;
    first = int32_t(f);
    last = int32_t(l);
    // A range corrected to the disk says so.
    if (f != int64_t(typedFirst) || l != int64_t(typedLast)) {
      ShowMessageLineF("Range %lu-%lu taken as %lu-%lu (the disk's sectors: 0-%lu)",
                       FormatArgs().Push32(typedFirst).Push32(typedLast).Push32(uint32_t(f)).Push32(uint32_t(l))
                           .Push32(uint32_t(std::max<int64_t>(total - 1, 0))));
    }
  }
  // Comes after GetRange, which still reads the dialog's input line.
  DestroyView(dialog);
  return result;
}
