// The FAT table view: the three widths, the FAT12 records and their
// entries, the layout, F5, the grey entries past the volume, the edits and
// the save of a FAT12 record over the two sectors its entries lie in.
#include "fatui/FatTableView.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/FormatArgs.h"
#include "core/MessageLine.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatVolume.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "host/Disk.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectViewTitle.h"
#include "viewer/ViewCommands.h"

namespace {

constexpr uint16_t CmdViewFatTable = 145;  // F5

// The shared save question, its focus on Yes.
constexpr const char* SaveQuestion = "\3Sector %lu was modified.\r\3Save?";
constexpr MsgBoxFlags FocusFirst = 2;

// One width of the table.
struct TableWidth {
  const char* title;
  int16_t charsPerItem;  // before the layout widens the items
  uint16_t size;         // bytes of a value in a row's FieldImage
  uint16_t width;
  const char* format;
  int32_t largestCluster;  // without a volume
};
constexpr TableWidth Fat12Width{" FAT12", 5, 2, 4, "%4hu", 0x0FEF};
constexpr TableWidth Fat16Width{" FAT16", 6, 2, 5, "%5hu", 0xFFEF};
constexpr TableWidth Fat32Width{" FAT32", 10, 4, 10, "%10lu", 0x0FFFFFEF};

const TableWidth& WidthOf(ViewKind kind) {
  switch (kind) {
    case ViewKind::Fat12Table: return Fat12Width;
    case ViewKind::Fat32Table: return Fat32Width;
    default: return Fat16Width;
  }
}

constexpr int PastLastClusterMark = PalPastLastCluster;

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, -1, INT32_MAX)); }

// A hand-over slot that still holds an object (one the window has not taken
// yet) is never filled again: what it holds would be lost.
bool SlotIsEmpty(const ObjectDescriptor& slot) {
  return slot.ViewKind == ViewKind::None && slot.RecordBuffer == nullptr && slot.Stream == nullptr;
}

}  // namespace

ObjectView* NewFatTableView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new FatTableView(bounds, descriptor, FatVolumeOf(descriptor));
}

int64_t Fat12FirstEntry(int64_t record, uint32_t sectorSize) { return (2 * record * sectorSize + 2) / 3; }

FatTableView::FatTableView(const Rect& bounds, ObjectDescriptor& descriptor, FatVolume* volume)
    : ObjectView(bounds, descriptor, 0, nullptr) {
  if (Descriptor.Kind == ObjectKind::SectorRange) volume_ = volume;
  MaxCluster = volume_ ? volume_->HighestCluster : WidthOf(Descriptor.ViewKind).largestCluster;
  CursorCluster = -1;
  Layout();
}

// The widths ---------------------------------------------------------------------

int FatTableView::Bits() const {
  switch (Descriptor.ViewKind) {
    case ViewKind::Fat12Table: return 12;
    case ViewKind::Fat32Table: return 32;
    default: return 16;
  }
}

uint32_t FatTableView::SectorBytes() const { return Descriptor.Disk ? Descriptor.Disk->SectorSize : 0; }

void FatTableView::Layout() {
  const TableWidth& t = WidthOf(Descriptor.ViewKind);
  const int columns = Size.x - 2;
  int per = std::max(columns / t.charsPerItem, 1);
  // FAT12 entries go in pairs.
  if (Bits() == 12) {
    per &= ~1;
    if (per == 0) per = 2;
  }
  // The same number of rows, filled evenly.
  const int64_t n = ItemCountOf(0);
  if (n > 0) {
    const int64_t rows = (n + per - 1) / per;
    per = int((n + rows - 1) / rows);
  }
  ItemsPerRow = int16_t(per);
  // The spare columns go to the items.
  CharsPerItem = int16_t(std::max(columns / per, 1));
  FirstItemColumn = int16_t(columns >= per * CharsPerItem + 1 ? 1 : 0);
  if (Descriptor.CursorItem >= 0) {
    CursorRow = Descriptor.CursorItem / per;
    CursorColumn = Descriptor.CursorItem % per;
  }
}

void FatTableView::ChangeBounds(const Rect& bounds) {
  const int32_t top = TopRow == -1 ? -1 : OffsetOfItem(TopRecord, Clamp32(int64_t(TopRow) * PerRow()));
  View::ChangeBounds(bounds);
  Layout();
  if (top < 0) {
    TopRow = -1;
  } else {
    int32_t column = 0;
    OffsetToRowCol(TopRecord, top, TopRow, column);
  }
}

void FatTableView::CycleKind() {
  // Unsaved changes of the record are offered for saving first: the record
  // is read again at its new size.
  if (!Valid(CmdConfirmLeave)) return;
  ObjectDescriptor& d = Descriptor;
  const int32_t kept = TopRow == -1 ? -1 : OffsetOfItem(TopRecord, Clamp32(int64_t(TopRow) * PerRow()));
  switch (d.ViewKind) {
    case ViewKind::Fat12Table: d.ViewKind = ViewKind::Fat16Table; break;
    case ViewKind::Fat16Table: d.ViewKind = ViewKind::Fat32Table; break;
    default: d.ViewKind = ViewKind::Fat12Table; break;
  }
  FieldEditActive = 0;
  d.Loaded = 0;
  Layout();
  if (kept < 0) {
    TopRow = -1;
  } else {
    int32_t column = 0;
    OffsetToRowCol(TopRecord, kept, TopRow, column);
  }
  SetPosition(d.CursorRecord, std::max(ItemOfOffset(d.CursorRecord, d.CursorOffset), 0), 0, false);
  if (Title) Title->DrawView();
  DrawView();
}

// Records and items -----------------------------------------------------------------

int32_t FatTableView::RecordSize(int32_t record) {
  const int32_t size = ObjectView::RecordSize(record);
  // The last entry of records 0 and 1 of every three ends in the next sector.
  if (Bits() == 12 && Descriptor.Kind == ObjectKind::SectorRange && size > 0 && record >= 0 && record % 3 != 2)
    return size + 1;
  return size;
}

int32_t FatTableView::ItemCount(int32_t record, const uint8_t*, int32_t size) {
  switch (Bits()) {
    case 12: {
      const uint32_t s = SectorBytes();
      if (s == 0 || record < 0) return 0;
      return int32_t(Fat12FirstEntry(int64_t(record) + 1, s) - Fat12FirstEntry(record, s));
    }
    case 32: return std::max(size, 0) / 4;
    default: return std::max(size, 0) / 2;
  }
}

int32_t FatTableView::ItemsInRow(int32_t record, int32_t row) {
  // The counts do not depend on the bytes: no record is read for them.
  if (record < 0 || record >= RecordCount() || row < 0) return 0;
  const int64_t left = int64_t(ItemCount(record, nullptr, RecordSize(record))) - int64_t(row) * PerRow();
  return int32_t(std::clamp<int64_t>(left, 0, PerRow()));
}

int32_t FatTableView::OffsetOfItem(int32_t record, int32_t item) {
  if (item < 0) return -1;
  switch (Bits()) {
    case 12: {
      const uint32_t s = SectorBytes();
      if (s == 0 || record < 0) return -1;
      // The byte in which the entry begins.
      return Clamp32(3 * (Fat12FirstEntry(record, s) + item) / 2 - int64_t(record) * s);
    }
    case 32: return Clamp32(int64_t(item) * 4);
    default: return Clamp32(int64_t(item) * 2);
  }
}

int32_t FatTableView::ItemOfOffset(int32_t record, int32_t offset) {
  if (offset < 0) return -1;
  switch (Bits()) {
    case 12: {
      const uint32_t s = SectorBytes();
      if (s == 0 || record < 0) return 0;
      // The last entry that begins at or before the byte, so that every
      // item's own offset gives the item back. Where the record's first
      // entry begins: byte 0 (0), the high half of byte 0 (1), byte 1 (2).
      switch (int64_t(record) * s % 3) {
        case 0: return (2 * offset + 1) / 3;
        case 1: return 2 * offset / 3;
        default: return offset == 0 ? 0 : (2 * offset - 1) / 3;
      }
    }
    case 32: return offset / 4;
    default: return offset / 2;
  }
}

int32_t FatTableView::EntryNumber(int32_t record, int32_t item) {
  if (record < 0 || item < 0) return -1;
  const uint32_t s = SectorBytes();
  int64_t first = 0;
  switch (Bits()) {
    case 12: first = Fat12FirstEntry(record, s); break;
    case 32: first = int64_t(record) * (s / 4); break;
    default: first = int64_t(record) * (s / 2); break;
  }
  if (first > INT32_MAX || first + item > INT32_MAX) return -1;
  return int32_t(first + item);
}

// The cursor and Enter ------------------------------------------------------------

void FatTableView::CursorMoved(uint8_t*) {
  UpdateSelection();
  CursorCluster = EntryNumber(Descriptor.CursorRecord, Descriptor.CursorItem);
}

void FatTableView::Activate(Event& event) {
  // The sectors of the cluster, in the data view; nothing for a cluster
  // the opener refuses (negative, above the highest).
  if (!volume_ || !OwnerSlot || !SlotIsEmpty(*OwnerSlot)) return;
  if (!OpenClusterSectors(*volume_, CursorCluster, *OwnerSlot)) return;
  OwnerSlot->ViewKind = DefaultViewKind;
  PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
  ClearEvent(event);
}

// Fields --------------------------------------------------------------------------

bool FatTableView::GetFieldInfo(int32_t, int32_t, int16_t column, FieldInfo& info) {
  if (column < 0 || column >= PerRow()) return false;
  const TableWidth& t = WidthOf(Descriptor.ViewKind);
  info.Offset = uint16_t(column * t.size);
  info.Size = t.size;
  info.Column = uint16_t(FirstItemColumn + column * CharsPerItem);
  info.Width = t.width;
  info.Format = t.format;
  return true;
}

bool FatTableView::GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                                 FieldMarks* marks) {
  if (!buffer) return false;
  const int32_t held = RecordBytesHeld(record, buffer);
  const TableWidth& t = WidthOf(Descriptor.ViewKind);
  const int32_t firstItem = Clamp32(int64_t(std::max(row, 0)) * PerRow());
  const int32_t count = std::min<int32_t>(ItemsInRow(record, row), int32_t(image.size() / t.size));
  const int32_t at = OffsetOfItem(record, firstItem);
  if (count <= 0 || at < 0) return true;
  auto byteAt = [&](int64_t p) -> uint32_t { return p >= 0 && p < held ? buffer[p] : 0; };

  if (marks) {
    const int64_t first = EntryNumber(record, firstItem);
    for (int32_t i = 0; i < count && i < int32_t(marks->size()); ++i)
      (*marks)[size_t(i)] = first < 0 || first + i > MaxCluster ? PastLastClusterMark : 0;
  }
  if (Bits() != 12) {
    for (int32_t i = 0; i < count * t.size; ++i) image[size_t(i)] = uint8_t(byteAt(int64_t(at) + i));
    return true;
  }
  // FAT12: an even entry is the low 12 bits of the word where it begins,
  // an odd one the high 12 bits of the word that begins in the byte where
  // its own bits begin.
  bool odd = (Fat12FirstEntry(record, SectorBytes()) + firstItem) % 2 != 0;
  int64_t p = at;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t word = byteAt(p) | byteAt(p + 1) << 8;
    const uint16_t value = uint16_t(odd ? word >> 4 : word & 0xFFF);
    image[size_t(2 * i)] = uint8_t(value);
    image[size_t(2 * i + 1)] = uint8_t(value >> 8);
    p += odd ? 2 : 1;
    odd = !odd;
  }
  return true;
}

void FatTableView::SetFieldValue(FieldImage& image, uint8_t* buffer) {
  ObjectDescriptor& d = Descriptor;
  if (!buffer || !d.Loaded) return;
  if (Bits() == 12) {
    StoreFat12Row(image, buffer);
    return;
  }
  const TableWidth& t = WidthOf(d.ViewKind);
  const int32_t at = OffsetOfItem(d.CursorRecord, Clamp32(int64_t(CursorRow) * PerRow()));
  if (at < 0) return;
  const int64_t bytes = std::min<int64_t>(int64_t(ItemsInRow(d.CursorRecord, CursorRow)) * t.size,
                                          int64_t(d.RecordLength) - at);
  if (bytes <= 0) return;
  std::memcpy(buffer + at, image.data(), size_t(std::min<int64_t>(bytes, int64_t(image.size()))));
  d.Modified = 1;
  UpdateCommands();
}

void FatTableView::StoreFat12Row(const FieldImage& image, uint8_t* buffer) {
  ObjectDescriptor& d = Descriptor;
  const int32_t firstItem = Clamp32(int64_t(CursorRow) * PerRow());
  const int32_t count = std::min<int32_t>(ItemsInRow(d.CursorRecord, CursorRow), int32_t(image.size() / 2));
  const int32_t at = OffsetOfItem(d.CursorRecord, firstItem);
  if (count <= 0 || at < 0) return;
  auto valueOf = [&](int32_t i) { return uint16_t(image[size_t(2 * i)] | image[size_t(2 * i + 1)] << 8); };
  for (int32_t i = 0; i < count; ++i)
    if (valueOf(i) > 0xFFF) {
      ShowMessageLine(Fat12RangeText);
      return;
    }
  // The inverse of the decode: each entry's 12 bits into the bytes where
  // it lies, the nibbles of its neighbours kept.
  bool odd = (Fat12FirstEntry(d.CursorRecord, SectorBytes()) + firstItem) % 2 != 0;
  int64_t p = at;
  for (int32_t i = 0; i < count; ++i) {
    if (p + 1 >= int64_t(d.RecordLength)) break;
    const uint16_t v = valueOf(i);
    if (odd) {
      buffer[p] = uint8_t((buffer[p] & 0x0F) | (v & 0x0F) << 4);
      buffer[p + 1] = uint8_t(v >> 4);
      p += 2;
    } else {
      buffer[p] = uint8_t(v);
      buffer[p + 1] = uint8_t((buffer[p + 1] & 0xF0) | v >> 8);
      p += 1;
    }
    odd = !odd;
  }
  d.Modified = 1;
  UpdateCommands();
}

ObjectStatus FatTableView::SaveRecord(bool ask) {
  if (FieldEditActive) EndFieldEdit();
  ObjectDescriptor& d = Descriptor;
  const uint32_t s = SectorBytes();
  // A record of one sector is saved as any sector is.
  if (Bits() != 12 || s == 0 || d.RecordLength != s + 1) return ObjectView::SaveRecord(ask);
  if (!d.Loaded || !d.Modified) return StatusOk;
  PhysicalDisk* disk = d.Disk;
  const int32_t sector = PhysicalSectorOf(d.CursorRecord);
  if (!disk || !d.RecordBuffer || sector == -1) return StatusReadError;
  // The record's last entry ends in byte 0 of the next sector: the whole
  // byte when the entry is odd, its low half when even; the rest of that
  // sector is the next record's.
  const int64_t last = Fat12FirstEntry(int64_t(d.CursorRecord) + 1, s) - 1;
  const uint8_t mine = last % 2 ? 0xFF : 0x0F;
  std::vector<uint8_t> sectors(size_t(2) * s);
  std::memcpy(sectors.data(), d.RecordBuffer, s);
  const int32_t next = PhysicalSectorOf(d.CursorRecord + 1);
  int32_t count = 1;
  if (next == -1) {
    // Past the table's end the record reads zeros: bits typed there have
    // no place to go.
    if (d.RecordBuffer[s] & mine) {
      ShowMessageLine(Fat12PastTableText);
      return StatusReadError;
    }
  } else {
    if (ReadDiskBytes(disk, next, 0, sectors.data() + s, uint16_t(s)) != DiskOk) return StatusReadError;
    const uint8_t merged = uint8_t((sectors[s] & ~mine) | (d.RecordBuffer[s] & mine));
    if (merged != sectors[s]) {
      sectors[s] = merged;
      count = 2;
    }
  }
  if (ask && MessageBox(SaveQuestion, FormatArgs().Push32(uint32_t(sector)), MbYes | MbNo | FocusFirst) != CmdYes)
    return StatusReadError;
  host::ConfirmDiskWrite(disk->BiosDrive);
  const bool written = WriteDiskSectors(disk, sector, count, sectors.data()) == DiskOk;
  PostEvent(EvBroadcast, CmdSectorWritten, sector);
  InvalidatePartitionsOnWrite(disk, sector, count);
  if (!written) return StatusReadError;
  d.Modified = 0;
  UpdateCommands();
  return StatusOk;
}

void FatTableView::GetTitle(char* text, uint16_t maxLen) {
  if (!text) return;
  text[0] = '\0';
  const ViewKind kind = Descriptor.ViewKind;
  if (kind != ViewKind::Fat12Table && kind != ViewKind::Fat16Table && kind != ViewKind::Fat32Table) return;
  const char* title = WidthOf(kind).title;
  const size_t n = std::min<size_t>(std::strlen(title), maxLen);
  std::memcpy(text, title, n);
  text[n] = '\0';
}

void FatTableView::DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) {
  DrawFieldRow(image, record, row, attr, cells);
}

// Events --------------------------------------------------------------------------

void FatTableView::HandleOwnEvent(Event& event) {
  ObjectView::HandleOwnEvent(event);
  if (event.what == EvCommand && event.command == CmdViewFatTable) {
    CycleKind();
    ClearEvent(event);
  }
}
