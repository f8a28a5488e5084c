// The editing side of ObjectView: edit mode, writing the modified cursor
// record back to its sector, the question before a modified record is left,
// discarding changes, and the switch of a stream between its records and
// its sectors. Nothing here writes unless the user confirmed it.
#include <algorithm>

#include "core/FormatArgs.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"
#include "viewer/ObjectView.h"
#include "viewer/ViewCommands.h"

namespace {

constexpr const char* SaveQuestion = "\3Sector %lu was modified.\r\3Save?";
// The focus starts on the first button, Yes.
constexpr MsgBoxFlags FocusFirst = 2;

bool IsDataView(const ObjectDescriptor& d) { return d.ViewKind == ViewKind::Hex || d.ViewKind == ViewKind::Text; }

}  // namespace

ObjectStatus ObjectView::SaveRecord(bool ask) {
  if (FieldEditActive) EndFieldEdit();
  ObjectDescriptor& d = Descriptor;
  if (!d.Loaded || !d.Modified) return StatusOk;
  PhysicalDisk* disk = d.Disk;
  // Only one whole disk sector can be written.
  if (!disk || !d.RecordBuffer || d.RecordLength != disk->SectorSize) return StatusReadError;
  const int32_t sector = PhysicalSectorOf(d.CursorRecord);
  if (sector == -1) return StatusReadError;
  if (ask && MessageBox(SaveQuestion, FormatArgs().Push32(uint32_t(sector)), MbYes | MbNo | FocusFirst) != CmdYes)
    return StatusReadError;
  // The user confirmed a write to this drive: from now on it takes writes.
  // A drive that cannot be opened for writing keeps refusing them, and the
  // write below fails with the disk's message.
  host::ConfirmDiskWrite(disk->BiosDrive);
  const bool written = WriteDiskSector(disk, sector, d.RecordBuffer);
  PostEvent(EvBroadcast, CmdSectorWritten, sector);
  InvalidatePartitionsOnWrite(disk, sector, 1);
  if (!written) return StatusReadError;
  d.Modified = 0;
  UpdateCommands();
  return StatusOk;
}

bool ObjectView::AskSaveModified() {
  if (FieldEditActive && FieldEdit.TextModified) EndFieldEdit();
  ObjectDescriptor& d = Descriptor;
  if (!d.Modified || !d.Loaded) return true;
  // Nothing can be saved of a record without a disk sector.
  const int32_t sector = PhysicalSectorOf(d.CursorRecord);
  if (sector == -1) return true;
  switch (MessageBox(SaveQuestion, FormatArgs().Push32(uint32_t(sector)), MbYes | MbNo | MbCancel | FocusFirst)) {
    case CmdYes:
      return SaveRecord(false) == StatusOk;
    case CmdNo:
      LoadCursorRecord();
      DrawView();
      return true;
    default:
      return false;
  }
}

void ObjectView::DiscardChanges() {
  ObjectDescriptor& d = Descriptor;
  int32_t sector = -1, offset = 0;
  PhysicalPosition(d.CursorRecord, d.CursorOffset, sector, offset);
  if (sector != -1 && d.Disk) {
    FieldEdit.TextModified = 0;
    d.Modified = 0;
    UpdateCommands();
    RereadDiskSector(d.Disk, sector);
    // Reloaded now rather than only when the broadcast arrives, so that the
    // edited bytes are never shown as the stored ones meanwhile.
    if (d.Loaded) LoadCursorRecord();
    PostEvent(EvBroadcast, CmdSectorWritten, sector);
  }
  DrawView();
}

void ObjectView::ToggleEditMode() {
  ObjectDescriptor& d = Descriptor;
  if (State & SfEditMode) {
    if (!Valid(CmdEditMode)) return;
    SetState(SfEditMode, false);
    FieldEditActive = 0;
    if (d.Kind == ObjectKind::Stream && d.Stream && d.Stream->SectorMode()) ToggleSectorMode();
  } else if (d.RecordBuffer) {
    if (d.Kind == ObjectKind::Stream) {
      // Streams are edited only as data, and only sector by sector.
      if (!IsDataView(d)) return;
      if (d.Stream && !d.Stream->SectorMode()) ToggleSectorMode();
    }
    // What is not a sector of the disk could never be saved.
    if (!ObjectIsSectorMapped(d)) return;
    if (IsDataView(d)) {
      SetState(SfEditMode, true);
    } else {
      FieldEditActive = BeginFieldEdit();
      if (!FieldEditActive) return;
      SetState(SfEditMode, true);
      Cursor.x = int16_t(FieldEdit.Column);
    }
    SetCursor(Cursor.x, ScreenRowOf(d.CursorRecord, CursorRow));
  }
  DrawView();
}

void ObjectView::ToggleSectorMode() {
  ObjectDescriptor& d = Descriptor;
  if (d.Kind != ObjectKind::Stream || !d.Stream) return;
  if (!Valid(CmdToggleSectorMode)) return;
  if (State & SfEditMode) SetState(SfEditMode, false);
  FieldEditActive = 0;
  // The cursor's place in the object and on the screen, kept across the
  // switch.
  const ObjectPosition at = RecordToObjectSector(d, d.CursorRecord, d.CursorOffset);
  const int32_t distance = std::clamp(RowDistance(d.CursorRecord, CursorRow), 0, std::max(DataRowCount() - 1, 0));
  d.Stream->SetSectorMode(!d.Stream->SectorMode());
  int32_t record = 0, offset = 0;
  if (at.Sector != -1) ObjectSectorToRecord(d, at, record, offset);
  d.Loaded = 0;
  const int32_t item = std::max(ItemOfOffset(record, offset), 0);
  int32_t row = 0, column = 0;
  ItemToRowCol(record, item, row, column);
  AdvanceRowsFrom(record, row, -distance, TopRecord, TopRow);
  SetPosition(record, item, 0, false);
  DrawView();
}
