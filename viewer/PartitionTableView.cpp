// The partition table view: entries decoded through the layout table, the
// marks from the partition tree and the boot flags, the row decorations
// (type name, link mark, size) and the links that Enter follows.
#include "viewer/PartitionTableView.h"

#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "disk/BootSector.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "ui/Commands.h"
#include "viewer/PartitionFieldTable.h"
#include "viewer/ViewCommands.h"

namespace {

constexpr const char* Header =
    " SYSTEM ID    BOOT   STARTING      ENDING     RELATIVE   NUMBER OF\r"
    "              FLAG CYL/HEAD/SEC CYL/HEAD/SEC   SECTOR     SECTORS";
constexpr const char* SignatureLabel = " Boot sector signature (0xAA55):";
constexpr int SignatureRow = PartitionEntryCount;  // row 4
constexpr int RowCount = PartitionEntryCount + 1;
constexpr uint8_t TableMarkChar = 0x10;  // ►, an entry that leads to another table
constexpr int TableMarkCell = 12;
constexpr int TypeNameCell = 5;
constexpr int SizeCell = 69;
constexpr uint8_t LightGrey = 0x07;

bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F; }

int EntryOffset(int row) { return PartitionTableOffset + PartitionEntrySize * row; }

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The boot record view that shows a partition of this type.
ViewKind BootKindOfType(uint8_t type) {
  switch (type) {
    case 0x07: case 0x17: return ViewKind::NtfsBoot;
    case 0x0B: case 0x0C: case 0x1B: case 0x1C: return ViewKind::Fat32Boot;
    default: return ViewKind::FatBoot;
  }
}

// The row of the partition list that stands for the table at `sector`: a
// table of the tree, or one found there (in a partition's first sector).
const PartitionEntry* TableRowAt(const PhysicalDisk* disk, int32_t sector) {
  if (sector < 0) return nullptr;
  const int r = FindEntryByStart(disk, sector);
  if (r < 0) return nullptr;
  const PartitionList& list = *disk->DiskPartitions;
  if (list.Rows[std::size_t(r)].Kind == PartitionKind::Extended) return &list.Rows[std::size_t(r)];
  for (int i = 0; i < list.RowCount; ++i) {
    const PartitionEntry& e = list.Rows[std::size_t(i)];
    if (e.FirstSector == sector && e.Kind == PartitionKind::Extended) return &e;
  }
  return nullptr;
}

// Writes text from `at` into the cells, each keeping its attribute.
void PutChars(std::span<Cell> cells, std::size_t at, const char* text) {
  for (std::size_t i = 0; text[i] && at + i < cells.size(); ++i)
    cells[at + i] = Cell((cells[at + i] & 0xFF00) | uint8_t(text[i]));
}

}  // namespace

PartitionTableView::PartitionTableView(const Rect& bounds, ObjectDescriptor& descriptor)
    : ObjectView(bounds, descriptor, 2, Header) {
  OneRecordMode = 1;
}

ObjectView* NewPartitionTableView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new PartitionTableView(bounds, descriptor);
}

// Operations -------------------------------------------------------------------------

void PartitionTableView::HandleOwnEvent(Event& event) { ObjectView::HandleOwnEvent(event); }

uint16_t PartitionTableView::GetHelpCtx() {
  const int32_t row = Descriptor.CursorItem;
  if (row < 0 || row >= PartitionEntryCount) return HelpBackOnly;
  uint8_t entry[PartitionEntrySize] = {};
  ReadObjectBytes(Descriptor.CursorRecord, EntryOffset(row), PartitionEntrySize, true, entry);
  const uint8_t type = entry[PartitionFieldTable[FieldSystemId].EntryOffset];
  if (type == 0) return HelpBackOnly;
  return IsExtendedType(type) ? HelpGotoPartitionTable : HelpGotoBootSector;
}

int32_t PartitionTableView::OffsetOfItem(int32_t, int32_t item) {
  if (item < 0 || item > RowCount) return -1;
  // The item after the signature ends the sector's table part.
  return item == RowCount ? PartitionSignatureOffset + 2 : EntryOffset(item);
}

int32_t PartitionTableView::ItemOfOffset(int32_t, int32_t offset) {
  if (offset < PartitionTableOffset || offset >= PartitionSignatureOffset + 2) return 0;
  return std::min((offset - PartitionTableOffset) / PartitionEntrySize, SignatureRow);
}

void PartitionTableView::CursorMoved(uint8_t*) { UpdateSelection(); }

int32_t PartitionTableView::ItemCount(int32_t, const uint8_t*, int32_t) { return RowCount; }

int32_t PartitionTableView::ItemsInRow(int32_t, int32_t row) {
  return row >= 0 && row < PartitionEntryCount ? PartitionFieldCount : 1;
}

bool PartitionTableView::GetFieldInfo(int32_t, int32_t row, int16_t column, FieldInfo& info) {
  const PartitionField* f = nullptr;
  if (row >= 0 && row < PartitionEntryCount) {
    if (column < 0 || column >= PartitionFieldCount) return false;
    f = &PartitionFieldTable[std::size_t(column)];
  } else if (row == SignatureRow) {
    f = &SignatureField;
  } else {
    return false;
  }
  info = FieldInfo{f->ImageOffset, f->Size, f->Column, f->Width, f->Format};
  return true;
}

bool PartitionTableView::GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                                       FieldMarks* marks) {
  if (!buffer || row < 0 || row > SignatureRow) return false;
  const int32_t held = RecordBytesHeld(record, buffer);
  if (held < PartitionSignatureOffset + 2) return false;
  if (row == SignatureRow) {
    const uint16_t word = uint16_t(buffer[PartitionSignatureOffset] | buffer[PartitionSignatureOffset + 1] << 8);
    image[0] = uint8_t(word);
    image[1] = uint8_t(word >> 8);
    if (marks && word != 0xAA55) (*marks)[0] = PalInvalid;
    return true;
  }
  const uint8_t* entry = buffer + EntryOffset(row);
  const EntryImage decoded = DecodeEntry(std::span(entry, PartitionEntrySize));
  std::copy(decoded.begin(), decoded.end(), image.begin());
  if (!marks) return true;

  const int32_t sector = PhysicalSectorOf(record);
  if (const PartitionEntry* table = TableRowAt(Descriptor.Disk, sector)) {
    // What the tree found wrong with this entry: its start (outside its
    // container, over its predecessor, a link back to a table already
    // read) and its end (too long, into its successor, past the disk).
    if (table->SlotErrors & (1u << row)) (*marks)[FieldRelativeSector] = PalInvalid;
    if (table->SlotErrors & (1u << (4 + row))) (*marks)[FieldSectorCount] = PalInvalid;
  }
  // Boot flags mean something in the MBR only.
  const uint8_t type = entry[PartitionFieldTable[FieldSystemId].EntryOffset];
  const std::size_t flagAt = PartitionFieldTable[FieldBootFlag].EntryOffset;
  const uint8_t flag = entry[flagAt];
  if (sector == 0 && type != 0) {
    bool invalid = (flag & 0x7F) != 0;
    if (flag == 0x80) {
      for (int other = 0; other < PartitionEntryCount; ++other) {
        const uint8_t* o = buffer + EntryOffset(other);
        if (other != row && o[PartitionFieldTable[FieldSystemId].EntryOffset] != 0 && (o[flagAt] & 0x80))
          invalid = true;
      }
    }
    if (invalid) (*marks)[FieldBootFlag] = PalInvalid;
  }
  return true;
}

void PartitionTableView::SetFieldValue(FieldImage& image, uint8_t* buffer) {
  const int32_t row = CursorRow;
  if (!buffer || row < 0 || row > SignatureRow) return;
  if (RecordBytesHeld(Descriptor.CursorRecord, buffer) < PartitionSignatureOffset + 2) return;
  if (row == SignatureRow) {
    buffer[PartitionSignatureOffset] = image[0];
    buffer[PartitionSignatureOffset + 1] = image[1];
  } else {
    EntryImage decoded;
    std::copy_n(image.begin(), decoded.size(), decoded.begin());
    EncodeEntry(decoded, std::span<uint8_t, PartitionEntrySize>(buffer + EntryOffset(row), PartitionEntrySize));
  }
  Descriptor.Modified = 1;
  UpdateCommands();
}

void PartitionTableView::GetTitle(char* text, uint16_t maxLen) {
  const char title[] = " PARTITIONS";
  const std::size_t n = std::min<std::size_t>(maxLen, sizeof title - 1);
  std::memcpy(text, title, n);
  text[n] = '\0';
}

void PartitionTableView::DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr,
                                 std::span<Cell> cells) {
  if (!image.shown) return;
  const uint8_t* entry = nullptr;
  if (row >= 0 && row < PartitionEntryCount && image.size >= PartitionSignatureOffset + 2)
    entry = image.shown + EntryOffset(row);
  const uint8_t type = entry ? entry[PartitionFieldTable[FieldSystemId].EntryOffset] : 0;
  if (type == 0) attr = uint8_t((attr & 0xF0) | LightGrey);
  DrawFieldRow(image, record, row, attr, cells);

  const ObjectViewPalette& palette = GetPalette();
  const uint8_t labels = PaletteColour(palette, PalRecordLine);
  if (entry && type != 0) {
    if (IsExtendedType(type) && std::size_t(TableMarkCell) < cells.size())
      cells[TableMarkCell] = Cell((cells[TableMarkCell] & 0xFF00) | TableMarkChar);
    if (const char* name = PartitionTypeName(type)) PutChars(cells, TypeNameCell, name);
    char size[12];
    const uint16_t unit = Descriptor.Disk ? Descriptor.Disk->SectorSize : 512;
    FormatSize(size, Le32(entry + PartitionFieldTable[FieldSectorCount].EntryOffset), unit);
    size[9] = ' ';
    for (std::size_t i = 0; i < 10 && SizeCell + i < cells.size(); ++i) {
      Cell& c = cells[SizeCell + i];
      c = Cell((((c >> 8) & 0xF0) | (labels & 0x0F)) << 8 | uint8_t(size[i]));
    }
  }
  if (row == SignatureRow) {
    for (std::size_t i = 0; SignatureLabel[i] && i < cells.size(); ++i)
      cells[i] = Cell(labels << 8 | uint8_t(SignatureLabel[i]));
  }
}

// Following an entry --------------------------------------------------------------

void PartitionTableView::Activate(Event&) {
  const int32_t row = Descriptor.CursorItem;
  if (!(State & SfFocused) || row < 0 || row >= PartitionEntryCount) return;
  PhysicalDisk* disk = Descriptor.Disk;
  ObjectDescriptor* slot = OwnerSlot;
  if (!disk || !slot) return;
  // The loaded copy, so that unsaved edits count.
  uint8_t entry[PartitionEntrySize] = {};
  if (ReadObjectBytes(Descriptor.CursorRecord, EntryOffset(row), PartitionEntrySize, true, entry) != StatusOk)
    return;
  const EntryImage e = DecodeEntry(entry);
  const uint8_t type = uint8_t(EntryValue(e, FieldSystemId));
  const uint32_t count = EntryValue(e, FieldSectorCount);
  const int32_t table = PhysicalSectorOf(Descriptor.CursorRecord);
  if (type == 0 || count == 0 || table < 0) return;
  // Relative sectors are unsigned 32-bit: the sum is taken in 64 bits and
  // can only overshoot the disk, never wrap below it.
  int64_t target = 0;
  ViewKind kind;
  if (IsExtendedType(type)) {
    // A link counts from the start of the primary extended partition, which
    // the MBR on the disk gives: the extended entry that holds this table,
    // also where another primary runs over it; failing that, any entry that
    // holds it (an extended partition of another type).
    int64_t base = 0;
    if (table != 0) {
      std::array<uint8_t, 16> mbrEntry{};
      if (FindMbrSlot(disk, table, mbrEntry, true) < 0 && FindMbrSlot(disk, table, mbrEntry) < 0) return;
      base = Le32(mbrEntry.data() + PartitionFieldTable[FieldRelativeSector].EntryOffset);
    }
    target = base + EntryValue(e, FieldRelativeSector);
    kind = ViewKind::PartitionTable;
  } else {
    target = int64_t(table) + EntryValue(e, FieldRelativeSector);
    kind = BootKindOfType(type);
  }
  if (target < 0 || target >= disk->TotalSectors) return;
  // A request the window has not taken yet is replaced, not leaked.
  if (slot->ViewKind != ViewKind::None || slot->RecordBuffer) FreeDescriptor(*slot);
  InitDescriptor(*slot, nullptr, disk, ObjectKind::SectorRange);
  slot->Range.SectorCount = disk->TotalSectors;
  slot->CursorRecord = int32_t(target);
  slot->ViewKind = kind;
  PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(slot));
}
