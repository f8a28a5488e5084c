/*
 * Lists the entries of a folder's index nodes, with each node shown as one record whose row 0 is a
 * status line and whose row n is entry n - 1. ReadRecord delivers a node's bytes with the fix-ups
 * undone, and DrawRow and CursorMoved then find an entry in them through the same attribute
 * offset, so the line drawn and the entry selected agree. CursorMoved leaves the selected record
 * number and flags in EntryRecordNumber and EntryFlags. Activate, OpenEntryData, CanRecover and
 * GetHelpCtx work from those two fields and the cursor position alone, so they depend on
 * CursorMoved having run for the current row.
 */
#include "ntfsui/NtfsDirectoryView.h"

#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/DetailRow.h"
#include "ntfsui/MftDetailLines.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "shell/HintText.h"
#include "ui/Commands.h"
#include "shell/Commands.h"

namespace {

constexpr const char* Header = " MFTNUM NAME                      SIZE      ATTRIBUTES   MODIFIED";
constexpr uint32_t FolderFlag = 0x10000000;  // $FILE_NAME flags: a folder
// Used for a raw record whenever its own header gives no usable size.
constexpr int32_t DefaultRecordSize = 1024;
// An INDX block: its VCN, then the node's index header.
constexpr int32_t BlockVcnOffset = 0x10;
constexpr int32_t NodeHeaderOffset = 0x18;
// An index entry of $I30: the file reference, its length and flags, then
// the $FILE_NAME key (parent reference at 0x10, flags at 0x48).
constexpr int32_t EntryParentOffset = 0x10;
constexpr int32_t EntryKeyFlagsOffset = 0x48;
constexpr uint32_t EntryLastFlag = 0x02;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }

// The openers fill the owner's slot in place, so it must hold no view, no record buffer and no
// stream before one is called.
bool SlotEmpty(const ObjectDescriptor& d) {
  return d.ViewKind == ViewKind::None && !d.RecordBuffer && !d.Stream;
}

RecordSpan Bytes(const uint8_t* record, int32_t size) {
  return std::as_bytes(std::span(record, size_t(std::max(size, 0))));
}

// Entry n of a node as the rows locate it: its bytes and its offset in the
// record; nil (and -1) when there is none.
struct Entry {
  const uint8_t* at = nullptr;
  int32_t offset = -1;
  bool last = false;
};
// Needs the entry's first 16 bytes inside the record, because the flags at 0x0C are read from
// them. An entry cut off earlier counts as missing, with a null pointer and offset -1.
Entry EntryOf(const uint8_t* record, int32_t size, int32_t attr, int32_t n) {
  Entry e;
  e.offset = IndexEntryAt(Bytes(record, size), attr, n);
  if (e.offset < 0 || e.offset + 0x10 > size) return Entry{};
  e.at = record + e.offset;
  e.last = (Le32(e.at + 0x0C) & EntryLastFlag) != 0;
  return e;
}

}  // namespace

NtfsDirectoryView::NtfsDirectoryView(const Rect& bounds, ObjectDescriptor& descriptor)
    : ObjectView(bounds, descriptor, 1, Header) {}

ObjectView* NewNtfsDirectoryView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new NtfsDirectoryView(bounds, descriptor);
}

// Tells the two meanings of record 0 apart. In a root-first pair the stream's main attribute is
// the resident $INDEX_ROOT, so record 0 is a FILE record. When an allocation is shown without its
// root, the attribute is non-resident and record 0 is already an INDX block.
bool NtfsDirectoryView::IsRootRecord(int32_t record) const {
  if (record != 0) return false;
  const NtfsStreamContext* s = NtfsStreamOf(Descriptor);
  return s && s->Attr() && !s->Attr()->NonResident;
}

int32_t NtfsDirectoryView::NodeAttribute(int32_t record) const {
  // The stream and its attribute need no null test here, as IsRootRecord is true only when both
  // exist.
  return IsRootRecord(record) ? NtfsStreamOf(Descriptor)->Attr()->OffsetInRecord : WholeRecord;
}

int32_t NtfsDirectoryView::RecordSize(int32_t record) {
  if (Descriptor.Kind == ObjectKind::Stream) return ObjectRecordSize(Descriptor, record);
  // A raw record at a disk sector: its size by its update sequence (the
  // fix-up stride is 512 bytes on any disk).
  const int32_t sector = PhysicalSectorOf(record);
  if (sector == -1) return DefaultRecordSize;
  uint8_t head[16] = {};
  if (ReadDiskBytes(Descriptor.Disk, sector, 0, head, sizeof head) != 0) return DefaultRecordSize;
  const uint32_t magic = Le32(head);
  if (magic != FileMagic && magic != IndxMagic) return DefaultRecordSize;
  // The count includes the sequence number itself, so 9 means 8 fix-ups of 512 bytes, a record of
  // 4096 bytes. A count below 2 would describe no data at all.
  const uint16_t count = Le16(head + 6);
  if (count < 2 || count > 128) return DefaultRecordSize;
  const uint32_t size = FixupRecordSize(count);
  return size == 0 || size > uint32_t(MaxBufferedRecord) ? DefaultRecordSize : int32_t(size);
}

ObjectStatus NtfsDirectoryView::ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                                           uint16_t& dataEnd) {
  ObjectStatus status = ObjectView::ReadRecord(record, buffer, size, dataStart, dataEnd);
  // The root record is a FILE record, so neither the INDX fix-up nor the node's length at 0x1C
  // applies to it.
  if (IsRootRecord(record)) return status;
  // A failed fix-up replaces only a good status, so an earlier read error stays visible to the
  // caller.
  if (!ApplyFixups(std::as_writable_bytes(std::span(buffer, size)), IndxMagic) && status == StatusOk)
    status = StatusReadError;
  // The node's bytes in use, from the disk: a count past the block (or one
  // that would read as negative) leaves the whole block as data.
  const uint32_t inUse = size >= NodeHeaderOffset + 8 ? Le32(buffer + NodeHeaderOffset + 4) : size;
  // The length counts from the node header at 0x18, so 0x28 bytes in use end at 0x40. In a
  // 4096-byte block the largest length accepted is 4096 - 24 = 4072.
  const int32_t end = inUse <= uint32_t(std::max<int32_t>(int32_t(size) - NodeHeaderOffset, 0))
                          ? NodeHeaderOffset + int32_t(inUse)
                          : size;
  // The end only ever shrinks: what the base class could not read stays outside the data. The
  // start is then pulled back so that it never lies past the end.
  dataEnd = uint16_t(std::min<int32_t>(end, dataEnd));
  if (dataStart > dataEnd) dataStart = dataEnd;
  return status;
}

int32_t NtfsDirectoryView::ItemCount(int32_t record, const uint8_t* buffer, int32_t size) {
  // Without bytes just the status line can be counted.
  if (!buffer) return 1;
  return 1 + IndexEntryCount(Bytes(buffer, size), NodeAttribute(record));
}

// Reads the record anew into a buffer of its own, through ReadRecord, so that the entry is located
// in the same fixed-up bytes as the drawn rows. A missing entry gives the record's last byte; a
// failed allocation gives 0, the same as the status line.
int32_t NtfsDirectoryView::OffsetOfItem(int32_t record, int32_t item) {
  if (item <= 0) return 0;
  const int32_t size = std::min(RecordSize(record), MaxBufferedRecord);
  if (size <= 0) return 0;
  auto* buffer = static_cast<uint8_t*>(MemAlloc(size));
  if (!buffer) return 0;
  uint16_t start = 0, end = 0;
  ReadRecord(record, buffer, uint16_t(size), start, end);
  const Entry e = EntryOf(buffer, size, NodeAttribute(record), item - 1);
  MemFree(buffer);
  return e.at ? e.offset : size - 1;
}

int32_t NtfsDirectoryView::ItemOfOffset(int32_t, int32_t) { return 0; }

void NtfsDirectoryView::RecordLoaded(uint8_t*) {}

void NtfsDirectoryView::CursorMoved(uint8_t* buffer) {
  UpdateSelection();
  EntryFlags = 0;
  const NtfsStreamContext* s = NtfsStreamOf(Descriptor);
  // This is the answer for a status line; the code below replaces it when the cursor is on an
  // entry.
  EntryRecordNumber = s ? s->Fields.File.BaseRecord : -1;
  if (Descriptor.CursorItem <= 0 || !buffer) return;
  const int32_t record = Descriptor.CursorRecord;
  const int32_t size = RecordBytesHeld(record, buffer);
  // The entry the row draws: one locator for both.
  const Entry e = EntryOf(buffer, size, NodeAttribute(record), Descriptor.CursorItem - 1);
  if (!e.at) {
    EntryRecordNumber = -1;
    return;
  }
  Descriptor.CursorOffset = e.offset;
  // The last entry carries no $FILE_NAME key, and the flags at 0x48 need 76 bytes from the entry's
  // start. In either case no record number is offered, though the cursor offset still points at
  // the entry.
  if (e.last || size - e.offset < EntryKeyFlagsOffset + 4) {
    EntryRecordNumber = -1;
    return;
  }
  // The low 32 bits of the 64-bit file reference; the sequence number in its top 16 bits is
  // dropped.
  EntryRecordNumber = int32_t(Le32(e.at));
  EntryFlags = Le32(e.at + EntryKeyFlagsOffset);
}

// The text needs room for maxLen + 1 bytes, because the terminator follows up to maxLen
// characters.
void NtfsDirectoryView::GetTitle(char* text, uint16_t maxLen) {
  const char* title = " NTFS directory";
  const size_t n = std::min<size_t>(std::strlen(title), maxLen);
  std::memcpy(text, title, n);
  text[n] = '\0';
}

void NtfsDirectoryView::DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) {
  if (!image.shown || cells.empty()) return;
  // The high four bits are the background and the low four the foreground. A free block changes
  // the foreground and the cursor row the background, so a free entry under the cursor shows both.
  uint8_t colour = attr;
  // A block the $I30 bitmap marks free.
  if (image.status == 0 && !ObjectRecordInUse(Descriptor, record)) colour = uint8_t((colour & 0xF0) | 7);
  if ((State & SfFocused) && record == Descriptor.CursorRecord && row == Descriptor.CursorItem)
    colour = uint8_t((PaletteColour(GetPalette(), PalListLine) & 0xF0) | (colour & 0x0F));
  const int32_t size = image.size;
  if (row >= 1) {
    DrawIndexEntry(Bytes(image.shown, size), NodeAttribute(record), row - 1, colour, cells);
    return;
  }
  DetailRow line(cells);
  if (IsRootRecord(record)) {
    // The way up: the folder's own number and "..".
    const NtfsStreamContext* s = NtfsStreamOf(Descriptor);
    const int32_t folder = s ? s->Fields.File.BaseRecord : -1;
    if (folder == -1)
      line.Text(0, "     - ", 7);
    else
      line.Format(0, "%7lu", FormatArgs().Push32(uint32_t(folder)), 7);
    line.Text(8, "..", 2);
    line.Put(colour);
    return;
  }
  // An INDX block: its size, its VCN and the folder its first entry names.
  const uint16_t count = size >= 8 ? Le16(image.shown + 6) : 0;
  const uint32_t sectorSize = Descriptor.Disk && Descriptor.Disk->SectorSize ? Descriptor.Disk->SectorSize : 512;
  // The size comes from 512-byte fix-up strides but is shown in disk sectors: a 4096-byte block is
  // 8 sectors of 512 bytes, or 1 sector of 4096.
  const uint32_t sectors = FixupRecordSize(count) / sectorSize;
  const uint32_t vcn = size >= BlockVcnOffset + 4 ? Le32(image.shown + BlockVcnOffset) : 0;
  int column = line.Format(0, "record size: %lu sectors   clusno: %lu", FormatArgs().Push32(sectors).Push32(vcn), 80);
  // Every name in a folder's index gives that folder as its parent, so the first entry identifies
  // the block's owner. An empty node has just the last entry, which has no key to read.
  const Entry first = EntryOf(image.shown, size, WholeRecord, 0);
  if (first.at && !first.last && size - first.offset >= EntryParentOffset + 4 && column < 80)
    line.Format(column, "   folder MFT number: %lu", FormatArgs().Push32(Le32(first.at + EntryParentOffset)),
                80 - column);
  line.Put(colour);
}

void NtfsDirectoryView::Activate(Event&) {
  NtfsStreamContext* s = NtfsStreamOf(Descriptor);
  // Only this line leads upwards; the status lines of later nodes do not.
  const bool topLine = Descriptor.CursorRecord == 0 && Descriptor.CursorItem == 0;
  if (EntryRecordNumber == -1) {
    // A folder record read at a raw sector: its MFT record.
    if (topLine && s && OwnerSlot && SlotEmpty(*OwnerSlot) &&
        OpenRecordRefObject(Descriptor.Disk, s->Fields.File, *OwnerSlot))
      PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
    return;
  }
  if (topLine) {
    // "..": the folder's entry in its parent, else its MFT record.
    if (s && OwnerSlot && SlotEmpty(*OwnerSlot) && OpenEntryInParentObject(s->Fields.Volume, EntryRecordNumber, *OwnerSlot))
      PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
    else
      PostEvent(EvCommand, CmdOpenMftRecord, EntryRecordNumber);
    return;
  }
  // The command carries just the record number, so the receiver decides between a folder and a
  // file.
  PostEvent(EvCommand, CmdOpenRecordContent, EntryRecordNumber);
}

bool NtfsDirectoryView::OpenEntryData() {
  const NtfsStreamContext* s = NtfsStreamOf(Descriptor);
  // The slot is tested before the opener runs, so an object still held there is not overwritten.
  // Status lines are refused because their number is the folder's own.
  if (EntryRecordNumber == -1 || Descriptor.CursorItem == 0 || !s || !OwnerSlot || !SlotEmpty(*OwnerSlot)) return false;
  return OpenDataObject(s->Fields.Volume, EntryRecordNumber, *OwnerSlot);
}

void NtfsDirectoryView::HandleOwnEvent(Event& event) {
  ObjectView::HandleOwnEvent(event);
  if (event.what == EvCommand && event.command == CmdRecoveryFile) {
    if (OpenEntryData()) PostEvent(EvCommand, CmdRecoverObject, reinterpret_cast<intptr_t>(OwnerSlot));
    // The command is consumed even when no data could be opened, so that no other handler acts on
    // it.
    ClearEvent(event);
  }
}

bool NtfsDirectoryView::CanRecover() {
  return EntryRecordNumber != -1 && Descriptor.CursorItem != 0 && Descriptor.Kind == ObjectKind::Stream &&
         !(EntryFlags & FolderFlag);
}

uint16_t NtfsDirectoryView::GetHelpCtx() {
  const bool stream = Descriptor.Kind == ObjectKind::Stream;
  if (Descriptor.CursorItem > 0) {
    if (EntryRecordNumber == -1) return HintBack;
    if (EntryFlags & FolderFlag) return 0x162;
    // The recovery hint is added under the same conditions that CanRecover tests, so the two must
    // be changed together.
    return stream ? uint16_t(0x161 | HintRecovery) : 0x161;
  }
  if (EntryRecordNumber == -1) return stream ? 0x163 : HintBack;
  return Descriptor.CursorRecord == 0 ? 0x164 : HintBack;
}
