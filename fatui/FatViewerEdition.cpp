/*
 * Gives the shared object views their FAT behaviour through one edition object, registered at
 * start-up, whose hooks handle commands and draw the record line. The line is built from left to
 * right: the record's physical sector and its CHS address first, then, when a FAT volume is known
 * for the object, the sector's place in that volume. The view classes act on Enter by posting an
 * event for the window: the hex/text view first fills the owner's slot with the folder to show,
 * while the boot record view only sends the sector to mount.
 */
#include "fatui/FatViewerEdition.h"

#include <algorithm>
#include <cstring>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatVolume.h"
#include "fatui/FatCommands.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "shell/HintText.h"
#include "ui/CommandSet.h"
#include "viewer/ViewCommands.h"

namespace {

// Line buffers are two bytes longer than this, so a terminator written at index 132 still lies
// inside them.
constexpr int RecordLineWidth = 132;
constexpr uint16_t HintDirEntry = 0x122;
// The sector text takes 10 + 10 columns, which leaves columns 20 to 38 for the CHS text.
// "[CHS:1023:254:63]" has 17 characters and fits; anything running past column 38 is overwritten
// or cut off.
constexpr int VolumePartColumn = 39;

// Formats into line at column `at`; the NUL becomes a blank again. Returns
// the column after the text.
int FormatAt(char* line, int at, const char* format, ArgView args) {
  // Keeps the remaining width below from going negative and wrapping in the uint16_t.
  if (at >= RecordLineWidth) return at;
  char* end = FormatText(line + at, format, args, uint16_t(RecordLineWidth - at));
  *end = ' ';
  return int(end - line);
}

// A hand-over slot that still holds an object (one the window has not taken
// yet) is never filled again: what it holds would be lost.
bool SlotIsEmpty(const ObjectDescriptor& slot) {
  return slot.ViewKind == ViewKind::None && slot.RecordBuffer == nullptr && slot.Stream == nullptr;
}

bool IsDataView(const ObjectDescriptor& d) { return d.ViewKind == ViewKind::Hex || d.ViewKind == ViewKind::Text; }

// Edit mode on and off, for every object alike: records are sectors of the
// disk, which a write can always reach.
void ToggleEditMode(ObjectView& v) {
  if (v.State & SfEditMode) {
    // The view may refuse to leave edit mode; the mode and the open field then stay as they are.
    if (!v.Valid(CmdEditMode)) return;
    v.SetState(SfEditMode, false);
    v.FieldEditActive = 0;
  } else if (v.Descriptor.RecordBuffer) {
    // Reached only when the view has a record buffer, since without one there are no bytes to
    // edit.
    v.SetState(SfEditMode, true);
    // A structure view edits the field under the cursor in place; one that
    // has no text to edit there (a flag toggled by a key) is in edit mode
    // all the same.
    if (!IsDataView(v.Descriptor)) {
      v.FieldEditActive = v.BeginFieldEdit();
      if (v.FieldEditActive) v.Cursor.x = int16_t(v.FieldEdit.Column);
    }
    // Placed after the field edit has begun because that may have moved Cursor.x to the field's
    // column; the screen row is worked out again from the record and the row in it.
    v.SetCursor(v.Cursor.x, v.ScreenRowOf(v.Descriptor.CursorRecord, v.CursorRow));
  }
  v.DrawView();
}

// Static, because the registered pointer must stay valid while views exist. It adds no fields, so
// every view can share it: each hook gets its view as an argument.
FatObjectViewEdition edition;

}  // namespace

void InstallFatViewerEdition() { SetObjectViewEdition(&edition); }

void FatObjectViewEdition::HandleOwnEvent(ObjectView& v, Event& event) {
  if (event.what == EvCommand) {
    // FAT objects have no sector mode.
    if (event.command == CmdToggleSectorMode) return;
    if (event.command == CmdEditMode) {
      ToggleEditMode(v);
      v.ClearEvent(event);
      return;
    }
  }
  ObjectViewEdition::HandleOwnEvent(v, event);
}

void FatObjectViewEdition::UpdateCommands(ObjectView& v) {
  ObjectViewEdition::UpdateCommands(v);
  // Must follow the shared update, so that the command ends up off whatever that update chose. A
  // view without the focus leaves it alone.
  if (v.State & SfFocused) EnableCommand(CmdToggleSectorMode, false);
}

void FatRecordLineVolumePart(const FatVolume& v, int32_t sector, std::span<char> text) {
  // An empty span has no room even for the NUL, and size() - 1 below would wrap around.
  if (text.empty()) return;
  char line[RecordLineWidth + 2];
  std::memset(line, ' ', sizeof line);
  int length = 0;
  const int64_t s = sector;
  // The end is exclusive and summed in 64 bits, as start plus size may exceed int32_t. A volume of
  // 100 sectors from sector 63 covers 63 to 162; sector 163 gives "-163-".
  if (s < v.StartSector || s >= int64_t(v.StartSector) + v.TotalSectors) {
    length = FormatAt(line, 0, "-%lu-", FormatArgs().Push32(uint32_t(sector)));
  } else {
    const int64_t r = s - v.StartSector;
    length = FormatAt(line, 0, "vol.sec:%-10lu ", FormatArgs().Push32(uint32_t(r)));
    const int64_t tables = int64_t(v.FatCount) * v.SectorsPerFat;
    const int64_t dataEnd = int64_t(v.FirstDataSector) + int64_t(v.ClusterCount) * v.SectorsPerCluster;
    // The regions are tested in disk order, each test relying on the ones before it having failed.
    // r counts from the start of the volume, while s, RootSector and FirstDataSector are disk
    // sectors, so the two must not be mixed.
    if (r < v.ReservedSectors) {
      length = FormatAt(line, length, "BOOT sec:%lu", FormatArgs().Push32(uint32_t(r)));
    } else if (r < v.ReservedSectors + tables && v.SectorsPerFat > 0) {
      // With the volume at 63, one reserved sector and 9 sectors per FAT, disk sector 75 has r =
      // 12 and inTables = 11: 11 / 9 + 1 = 2 and 11 % 9 = 2, shown as "FAT2 sec:2".
      const int64_t inTables = r - v.ReservedSectors;
      length = FormatAt(line, length, "FAT%lu sec:%lu",
                        FormatArgs()
                            .Push32(uint32_t(inTables / v.SectorsPerFat + 1))
                            .Push32(uint32_t(inTables % v.SectorsPerFat)));
    } else if (s < v.FirstDataSector) {
      // FAT32 keeps its root folder in ordinary clusters, so sectors here get no region name.
      if (v.Type != Fat32)
        length = FormatAt(line, length, "ROOT sec:%lu", FormatArgs().Push32(uint32_t(s - v.RootSector)));
    } else if (s < dataEnd && v.SectorsPerCluster > 0) {
      // With FirstDataSector 96 and 4 sectors per cluster, sector 101 is 5 sectors into the data:
      // cluster 3, as numbering starts at 2, and sector 1 in it.
      length = FormatAt(line, length, "CLUS:%ld sec:%lu",
                        FormatArgs()
                            .Push32(uint32_t(FatSectorToCluster(v, sector)))
                            .Push32(uint32_t((s - v.FirstDataSector) % v.SectorsPerCluster)));
    }
  }
  // The trailing blank after the volume sector stays only when a region follows.
  while (length > 0 && line[length - 1] == ' ') --length;
  // A text too long for the caller's span is cut, leaving one place for the NUL.
  const size_t n = std::min(size_t(length), text.size() - 1);
  std::memcpy(text.data(), line, n);
  text[n] = '\0';
}

void FatObjectViewEdition::DrawRecordLine(ObjectView& v, int32_t record, uint8_t attr, std::span<Cell> cells) {
  const int32_t sector = v.PhysicalSectorOf(record);
  char line[RecordLineWidth + 2];
  std::memset(line, ' ', sizeof line);
  if (sector == -1) {
    FormatAt(line, 0, " phys.sec: -  record: %lu", FormatArgs().Push32(uint32_t(record)));
  } else {
    uint32_t cylinder = 0;
    uint8_t head = 0, chsSector = 0;
    // Without a disk the three values stay 0 and the line shows "[CHS:0:0:0]".
    if (v.Descriptor.Disk) LbaToChs(v.Descriptor.Disk, sector, cylinder, head, chsSector);
    const int at = FormatAt(line, 0, " phys.sec:%-10lu", FormatArgs().Push32(uint32_t(sector)));
    FormatAt(line, at, "[CHS:%lu:%lu:%lu]", FormatArgs().Push32(cylinder).Push32(head).Push32(chsSector));
  }
  // Even without a volume part the line is drawn as far as this column, so the blanks cover older
  // text there.
  int length = VolumePartColumn;
  const FatVolume* volume = sector == -1 ? nullptr : FatVolumeOf(v.Descriptor);
  if (volume) {
    // Holds 93 characters and the NUL; 39 + 93 is exactly the line width.
    char part[RecordLineWidth - VolumePartColumn + 1];
    FatRecordLineVolumePart(*volume, sector, part);
    const size_t n = std::strlen(part);
    std::memcpy(line + VolumePartColumn, part, n);
    length = VolumePartColumn + int(n);
  }
  // A cell has the attribute in its high byte and the character in its low byte: attribute 1Fh
  // with 'A' (41h) gives 1F41h. Cells past the text are left untouched.
  for (size_t i = 0; i < size_t(length) && i < cells.size(); ++i) cells[i] = Cell(attr << 8 | uint8_t(line[i]));
}

// The views --------------------------------------------------------------------

ObjectView* NewFatHexTextView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new FatHexTextView(bounds, descriptor);
}

ObjectView* NewFatBootRecordView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new FatBootRecordView(bounds, descriptor);
}

void FatBootRecordView::PostMountCommand() {
  const int32_t sector = PhysicalSectorOf(Descriptor.CursorRecord);
  // A record with no physical sector has nothing that could be mounted.
  if (sector == -1) return;
  switch (Descriptor.ViewKind) {
    case ViewKind::FatBoot:
    case ViewKind::Fat32Boot: PostEvent(EvCommand, CmdMountFatBoot, sector); break;
    case ViewKind::Fat32BootCopy: PostEvent(EvCommand, CmdMountFatBootCopy, sector); break;
    default: break;
  }
}

void FatHexTextView::Activate(Event&) {
  const FatStreamContext* stream = FatStreamOf(Descriptor);
  // The slot must be empty: a second Enter before the window has taken the first object does
  // nothing.
  if (!stream || !stream->Fields.Volume || stream->Fields.ParentCluster == -1 || !OwnerSlot || !SlotIsEmpty(*OwnerSlot))
    return;
  // The event is posted only once the slot is filled. It carries the slot's address, not a copy,
  // so the slot must still exist when the event is handled.
  if (OpenDirectoryAtEntry(*stream->Fields.Volume, stream->Fields.ParentCluster, stream->Fields.FirstCluster,
                           *OwnerSlot))
    PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
}

bool FatHexTextView::CanRecover() {
  const FatStreamContext* stream = FatStreamOf(Descriptor);
  // An object without a stream context, such as a sector range, fails the first test.
  return stream && !stream->IsFolder();
}

uint16_t FatHexTextView::GetHelpCtx() {
  const FatStreamContext* stream = FatStreamOf(Descriptor);
  uint16_t context = HintBack;
  // The same parent test as in Activate, so an object opened without a folder gets no hint for
  // Enter.
  if (stream && stream->Fields.ParentCluster != -1) context |= HintDirEntry;
  if (CanRecover()) context |= HintRecovery;
  return context;
}
