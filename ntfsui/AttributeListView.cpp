/*
 * Shows the entries of an attribute list as rows and opens the attribute that the row under the
 * cursor names. RecordSize sets how many bytes a record has, ListBytes cuts them to those that
 * hold entries, and ListAttribute says where the list lies in them. Counting, drawing and the
 * cursor lookup use the last two alike, so that a row number means the same entry in each.
 * CursorMoved leaves the entry's record number and attribute id in the view, where Activate finds
 * them later.
 */
#include "ntfsui/AttributeListView.h"

#include <algorithm>

#include "ntfs/NtfsFile.h"
#include "ntfsui/MftDetailLines.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "shell/Commands.h"

namespace {

constexpr int32_t EntryReferenceOffset = 0x10;
constexpr int32_t EntryAttrIdOffset = 0x18;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The high half is widened before the shift: as a promoted int, 0x8000 << 16 would not fit.
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }

RecordSpan Bytes(const uint8_t* record, int32_t size) {
  // A negative size gives an empty span; cast directly, it would become a huge length.
  return std::as_bytes(std::span(record, size_t(std::max(size, 0))));
}

bool SlotEmpty(const ObjectDescriptor& d) {
  return d.ViewKind == ViewKind::None && !d.RecordBuffer && !d.Stream;
}

}  // namespace

AttributeListView::AttributeListView(const Rect& bounds, ObjectDescriptor& descriptor)
    : ObjectView(bounds, descriptor, 0, nullptr) {}

ObjectView* NewAttributeListView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new AttributeListView(bounds, descriptor);
}

bool AttributeListView::ResidentList() const {
  const NtfsStreamContext* s = NtfsStreamOf(Descriptor);
  return s && s->Attr() && !s->Attr()->NonResident;
}

int32_t AttributeListView::ListAttribute() const {
  return ResidentList() ? NtfsStreamOf(Descriptor)->Attr()->OffsetInRecord : WholeRecord;
}

int32_t AttributeListView::ListBytes(int32_t size) const {
  const NtfsStreamContext* s = NtfsStreamOf(Descriptor);
  if (!s || !s->Attr() || !s->Attr()->NonResident) return size;
  // The entries end with the list's data, not with its clusters.
  return int32_t(std::min<uint64_t>(uint64_t(std::max(size, 0)), s->Attr()->DataSize));
}

void AttributeListView::HandleOwnEvent(Event& event) { ObjectView::HandleOwnEvent(event); }

int32_t AttributeListView::RecordCount() {
  return Descriptor.Kind == ObjectKind::Stream ? 1 : ObjectView::RecordCount();
}

int32_t AttributeListView::RecordSize(int32_t record) {
  const NtfsStreamContext* s = NtfsStreamOf(Descriptor);
  if (!s || !s->Attr()) return ObjectView::RecordSize(record);
  // A resident list lies inside its file record, so the whole record is the unit read and
  // ListAttribute points into it.
  if (!s->Attr()->NonResident) return s->FileRecordSize();
  // The size read from the disk is only trusted up to what a list can be.
  const uint64_t allocated = s->Attr()->AllocatedSize;
  const uint64_t size = allocated <= uint64_t(MaxAttributeListBytes) ? allocated : s->Attr()->DataSize;
  return int32_t(std::min<uint64_t>(size, uint64_t(MaxAttributeListBytes)));
}

// Both mappings are constant; CursorMoved sets the true offset of an entry, as it has the bytes to
// look it up in.
int32_t AttributeListView::OffsetOfItem(int32_t, int32_t) { return 0; }
int32_t AttributeListView::ItemOfOffset(int32_t, int32_t) { return 0; }

int32_t AttributeListView::ItemCount(int32_t record, const uint8_t* buffer, int32_t size) {
  if (!buffer) return 1;
  // Counted from the bytes at hand, so that the entries of an edited copy
  // are the ones counted.
  (void)record;
  return AttrListEntryCount(Bytes(buffer, ListBytes(size)), ListAttribute());
}

void AttributeListView::CursorMoved(uint8_t* buffer) {
  UpdateSelection();
  Descriptor.CursorOffset = 0;
  // Cleared before the checks, so each early return leaves "no entry". EntryAttrId is not cleared
  // and means something only while this is not -1.
  EntryRecordNumber = -1;
  if (!buffer) return;
  const int32_t size = RecordBytesHeld(Descriptor.CursorRecord, buffer);
  const int32_t bytes = ListBytes(size);
  const int32_t at = AttrListEntryAt(Bytes(buffer, bytes), ListAttribute(), Descriptor.CursorItem);
  // The id is the last field read, so 0x18 + 2 = 26 bytes of the entry must lie inside the list.
  if (at < 0 || at + EntryAttrIdOffset + 2 > bytes) return;
  const uint8_t* entry = buffer + at;
  Descriptor.CursorOffset = at;
  // Keeps the low 32 bits of the reference; its sequence number, in the top 16 bits, is dropped.
  EntryRecordNumber = int32_t(Le32(entry + EntryReferenceOffset));
  EntryAttrId = Le16(entry + EntryAttrIdOffset);
}

void AttributeListView::DrawRow(RecordImage& image, int32_t, int32_t row, uint8_t attr, std::span<Cell> cells) {
  if (!image.shown || cells.empty()) return;
  uint8_t colour = attr;
  // The cursor row takes its background from the palette and keeps its own text colour: palette
  // 0x30 with colour 0x1E gives 0x3E.
  if ((State & SfFocused) && row == Descriptor.CursorItem)
    colour = uint8_t((PaletteColour(GetPalette(), PalListLine) & 0xF0) | (colour & 0x0F));
  DrawAttrListEntry(Bytes(image.shown, ListBytes(image.size)), ListAttribute(), row, colour, cells);
}

void AttributeListView::Activate(Event&) {
  if (EntryRecordNumber == -1) return;
  NtfsStreamContext* s = NtfsStreamOf(Descriptor);
  // Without a volume the attribute can't be opened here, so the number of the record that holds it
  // is posted instead.
  if (!s || !s->Fields.Volume) {
    PostEvent(EvCommand, CmdOpenMftRecord, EntryRecordNumber);
    return;
  }
  if (!OwnerSlot || !SlotEmpty(*OwnerSlot)) return;
  // The opener gets a clone, not the view's own file. It is closed here only when opening fails;
  // after a success it must stay open.
  NtfsFile clone;
  if (!CloneFile(clone, s->Fields.File)) return;
  if (OpenAttributeByIdObject(s->Fields.Volume, Descriptor.Disk, clone, EntryRecordNumber, EntryAttrId, *OwnerSlot,
                              true))
    PostEvent(EvCommand, CmdOpenAttribute, reinterpret_cast<intptr_t>(OwnerSlot));
  else
    CloseFile(clone);
}
