#include "viewer/BootRecordView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "disk/BootSector.h"
#include "disk/PhysicalDisk.h"
#include "ui/Commands.h"
#include "viewer/BootFieldTable.h"
#include "viewer/ObjectViewTitle.h"
#include "viewer/ViewCommands.h"

namespace {

constexpr size_t LabelCells = BootFieldColumn - 1;  // blanks before the value
constexpr size_t LabelLength = 23;

}  // namespace

ViewKind BootCopyKind(PhysicalDisk* disk, int32_t sector, ViewKind kind) {
  if (kind == ViewKind::Fat32Boot && IsBootSectorCopy(disk, sector, 1)) return ViewKind::Fat32BootCopy;
  if (kind == ViewKind::NtfsBoot && IsBootSectorCopy(disk, sector, 2)) return ViewKind::NtfsBootCopy;
  return kind;
}

BootRecordView::BootRecordView(const Rect& bounds, ObjectDescriptor& descriptor)
    : ObjectView(bounds, descriptor, 0, nullptr) {
  OneRecordMode = 1;
}

ObjectView* NewBootRecordView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new BootRecordView(bounds, descriptor);
}

int BootRecordView::FieldIndexOfRow(int32_t row) const { return BootFieldOfRow(Descriptor.ViewKind, row); }

// Operations -------------------------------------------------------------------------

uint16_t BootRecordView::GetHelpCtx() {
  switch (Descriptor.ViewKind) {
    case ViewKind::FatBoot: return 0x131;
    case ViewKind::Fat32Boot: return 0x132;
    case ViewKind::Fat32BootCopy: return 0x134;
    case ViewKind::NtfsBoot: return 0x133;
    case ViewKind::NtfsBootCopy: return 0x135;
    default: return 0;
  }
}

int32_t BootRecordView::OffsetOfItem(int32_t, int32_t item) {
  const int entry = FieldIndexOfRow(item);
  return entry < 0 ? 0 : BootFieldTable[size_t(entry)].Offset;
}

int32_t BootRecordView::ItemOfOffset(int32_t, int32_t offset) {
  const int32_t rows = BootRowCount(Descriptor.ViewKind);
  for (int32_t r = 0; r < rows; ++r) {
    const BootField& f = BootFieldTable[size_t(FieldIndexOfRow(r))];
    if (f.Offset <= offset && offset < f.Offset + f.Size) return r;
  }
  return 0;
}

void BootRecordView::Activate(Event&) { PostMountCommand(); }

void BootRecordView::CursorMoved(uint8_t*) { UpdateSelection(); }

int32_t BootRecordView::ItemCount(int32_t, const uint8_t*, int32_t) { return BootRowCount(Descriptor.ViewKind); }

int32_t BootRecordView::ItemsInRow(int32_t, int32_t) { return 1; }

bool BootRecordView::GetFieldFormat() {
  const int entry = FieldIndexOfRow(Descriptor.CursorItem);
  if (entry != NtfsSerialEntry) return ObjectView::GetFieldFormat();
  // Both groups of the serial number are typed and scanned: its format is
  // the scan format as it stands.
  const BootField& f = BootFieldTable[size_t(entry)];
  FieldEdit.Offset = 0;
  FieldEdit.Size = f.Size;
  FieldEdit.Column = BootFieldColumn;
  FieldEdit.Width = f.Width;
  std::snprintf(FieldEdit.ScanFormat, sizeof FieldEdit.ScanFormat, "%s", f.Format);
  return true;
}

bool BootRecordView::GetFieldInfo(int32_t, int32_t row, int16_t column, FieldInfo& info) {
  if (column != 0) return false;
  const int entry = FieldIndexOfRow(row);
  if (entry < 0) return false;
  const BootField& f = BootFieldTable[size_t(entry)];
  // A row's image holds just its one field, at its start.
  info = FieldInfo{0, f.Size, BootFieldColumn, f.Width, f.Format};
  return true;
}

bool BootRecordView::GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                                   FieldMarks* marks) {
  if (!buffer) return false;
  const int entry = FieldIndexOfRow(row);
  if (entry < 0) return false;
  const BootField& f = BootFieldTable[size_t(entry)];
  const std::span<const uint8_t> bytes(buffer, size_t(RecordBytesHeld(record, buffer)));
  if (size_t(f.Offset) + f.Size > bytes.size()) return false;
  std::memcpy(image.data(), bytes.data() + f.Offset, f.Size);
  if (marks) {
    BootCheckContext context;
    context.Kind = Descriptor.ViewKind;
    context.Sector = PhysicalSectorOf(record);
    if (const PhysicalDisk* disk = Descriptor.Disk) {
      context.SectorSize = disk->SectorSize;
      context.TotalSectors = disk->TotalSectors;
      context.IsHardDisk = disk->IsHardDisk != 0;
      context.Disk = disk;
    }
    (*marks)[0] = BootFieldInvalid(entry, bytes, context) ? PalInvalid : 0;
  }
  return true;
}

void BootRecordView::SetFieldValue(FieldImage& image, uint8_t* buffer) {
  const int entry = FieldIndexOfRow(CursorRow);
  if (entry < 0 || !buffer) return;
  const BootField& f = BootFieldTable[size_t(entry)];
  if (size_t(f.Offset) + f.Size > size_t(RecordBytesHeld(Descriptor.CursorRecord, buffer))) return;
  std::memcpy(buffer + f.Offset, image.data(), f.Size);
  Descriptor.Modified = 1;
  UpdateCommands();
}

void BootRecordView::GetTitle(char* text, uint16_t maxLen) {
  const char* name = nullptr;
  const char* copy = "";
  switch (Descriptor.ViewKind) {
    case ViewKind::FatBoot: name = " FAT boot record"; break;
    case ViewKind::Fat32BootCopy: copy = "(Copy)"; [[fallthrough]];
    case ViewKind::Fat32Boot: name = " FAT32 boot record"; break;
    case ViewKind::NtfsBootCopy: copy = "(Copy)"; [[fallthrough]];
    case ViewKind::NtfsBoot: name = " NTFS boot record"; break;
    default: return;
  }
  std::snprintf(text, size_t(maxLen) + 1, "%s%s", name, copy);
}

void BootRecordView::DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) {
  DrawFieldRow(image, record, row, attr, cells);
  const int entry = FieldIndexOfRow(row);
  if (entry < 0) return;
  const uint8_t a = PaletteColour(GetPalette(), PalRecordLine);
  const size_t blanks = std::min(cells.size(), LabelCells);
  for (size_t i = 0; i < blanks; ++i) cells[i] = Cell(a << 8 | ' ');
  const char* label = BootFieldTable[size_t(entry)].Label;
  for (size_t i = 0; label[i] && i < LabelLength && i + 1 < blanks; ++i)
    cells[i + 1] = Cell(a << 8 | uint8_t(label[i]));
  // What a record size held as a count or an exponent means, beside it.
  if (!image.shown || image.size <= 0) return;
  const uint32_t bytes =
      BootFieldRecordBytes(entry, std::span<const uint8_t>(image.shown, size_t(image.size)));
  if (bytes == 0) return;
  char meaning[24];
  FormatText(meaning, "= %lu bytes", FormatArgs().Push32(bytes), uint16_t(sizeof meaning - 1));
  const size_t at = size_t(BootFieldColumn) + BootFieldTable[size_t(entry)].Width + 1;
  for (size_t i = 0; meaning[i] && at + i < cells.size(); ++i)
    cells[at + i] = Cell(uint16_t(cells[at + i] & 0xFF00) | uint8_t(meaning[i]));
}

void BootRecordView::PostMountCommand() {
  const int32_t sector = PhysicalSectorOf(Descriptor.CursorRecord);
  if (sector == -1) return;
  if (Descriptor.ViewKind == ViewKind::NtfsBoot)
    PostEvent(EvCommand, CmdMountNtfsBoot, sector);
  else if (Descriptor.ViewKind == ViewKind::NtfsBootCopy)
    PostEvent(EvCommand, CmdMountNtfsBootCopy, sector);
}

// Events -----------------------------------------------------------------------------

void BootRecordView::NextKind() {
  ObjectDescriptor& d = Descriptor;
  // A field edit belongs to the old layout's field: it is committed first
  // and begun again on the new one.
  if (FieldEditActive) EndFieldEdit();
  FieldEditActive = 0;
  // Every layout in turn, main and copy readings alike, so that a sector
  // can be read as whichever the user needs; which reading opens first is
  // the window's choice, by where the sector lies.
  const uint8_t kind = uint8_t(d.ViewKind);
  d.ViewKind = kind >= uint8_t(::ViewKind::NtfsBootCopy) || kind < uint8_t(::ViewKind::FatBoot)
                   ? ::ViewKind::FatBoot
                   : ::ViewKind(kind + 1);
  // The field that holds the cursor's byte in the new layout; the byte
  // offset itself stays, so that cycling through every layout comes back to
  // the field it started on.
  d.CursorItem = ItemOfOffset(d.CursorRecord, d.CursorOffset);
  CursorRow = d.CursorItem;
  CursorColumn = 0;
  // The new row may lie outside the rows on the screen (row 0, when the
  // layout has no field at the byte); an edit there would be typed unseen.
  ScrollToCursor();
  SyncScrollBars();
  if (State & SfEditMode) {
    FieldEditActive = BeginFieldEdit();
    if (FieldEditActive) Cursor.x = int16_t(FieldEdit.Column);
  }
  DrawView();
  if (Title) Title->DrawView();
  PostEvent(EvCommand, CmdUpdateCommands, reinterpret_cast<intptr_t>(this));
}

void BootRecordView::HandleOwnEvent(Event& event) {
  ObjectView::HandleOwnEvent(event);
  if (event.what != EvCommand) return;
  switch (event.command) {
    case CmdMountFromBoot:
      PostMountCommand();
      break;
    case CmdViewBootRecord:
      NextKind();
      break;
    default:
      return;
  }
  ClearEvent(event);
}
