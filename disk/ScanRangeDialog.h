// The scan range dialog: the first and last sector that a volume detection
// is to scan, typed or taken from a row of the Partitions dialog.
#pragma once

#include <cstdint>

#include "disk/Partition.h"
#include "ui/Dialog.h"
#include "ui/InputLine.h"

class ScanRangeDialog : public Dialog {
 public:
  // Nil when any part cannot be built.
  static ScanRangeDialog* Create(PartitionList* list);

  void HandleOwnEvent(Event& event) override;

  // The two sectors the line holds, and a new pair for it.
  void GetRange(uint32_t& first, uint32_t& last);
  void SetRange(uint32_t first, uint32_t last);

  PartitionList* PartitionData = nullptr;  // not owned
  InputLine* RangeLine = nullptr;

 private:
  ScanRangeDialog();
  bool Build(PartitionList* list);
  void SelectFromPartitions();
};

// Asks for the range with (first, last) shown at the start. On OK the typed
// range, corrected to the disk, goes to first and last: a first sector at
// or beyond the disk's last sector becomes 0, a last sector not above the
// first or beyond the disk becomes the disk's last sector. The result is
// the command that ended the dialog (CmdCancel when it cannot be built).
uint16_t RunScanRangeDialog(PartitionList* list, int32_t& first, int32_t& last);
