// The entries of an $ATTRIBUTE_LIST as detail rows and as the lines of the
// attribute-list view.
#include <algorithm>
#include <array>

#include "ntfs/NtfsLayout.h"
#include "ntfsui/DetailRow.h"
#include "ntfsui/MftDetailKind.h"
#include "ntfsui/MftDetailLines.h"

namespace {

// The list's bytes [Begin, End) in the record bytes; none for an attribute
// record shorter than 32 bytes or without a value.
struct ListBytes {
  uint64_t Begin = 0;
  uint64_t End = 0;
  bool Present = false;
};

ListBytes ListOf(RecordSpan record, int32_t attr) {
  if (attr == WholeRecord) return {0, record.size(), true};
  const AttrExtent e = AttributeExtent(record, attr);
  if (!e.ValueInside() || e.Length < 32) return {};
  return {e.ValueOffset, uint64_t(e.ValueOffset) + e.ValueLength, true};
}

// An entry is walked to while more than 22 bytes are left from it and its
// length fits in what is left; a length of 0 ends the list after it.
constexpr uint64_t MoreThan = 22;

constexpr int NameColumn = 13;

bool Fits(const RecordBytes& in, const ListBytes& list, uint64_t at) {
  if (at >= list.End || list.End - at <= MoreThan) return false;
  return in.Get(AttrListEntry::Length, at) <= list.End - at;
}

// Walks to entry n: its offset, or -1 when the list ends before it.
int64_t Walk(const RecordBytes& in, const ListBytes& list, int64_t n) {
  if (!list.Present || n < 0) return -1;
  uint64_t at = list.Begin;
  if (!Fits(in, list, at)) return -1;
  for (int64_t k = 0; k < n; ++k) {
    const uint64_t length = in.Get(AttrListEntry::Length, at);
    if (length == 0) return -1;
    at += length;
    if (!Fits(in, list, at)) return -1;
  }
  return int64_t(at);
}

}  // namespace

uint16_t AttrListEntryCount(RecordSpan record, int32_t attr) {
  const ListBytes list = ListOf(record, attr);
  if (!list.Present) return 0;
  const RecordBytes in(record);
  uint32_t count = 0;
  uint64_t at = list.Begin;
  while (count < UINT16_MAX && Fits(in, list, at)) {
    ++count;
    const uint64_t length = in.Get(AttrListEntry::Length, at);
    if (length == 0) break;
    at += length;
  }
  return uint16_t(count == 0 ? 1 : count);
}

int32_t AttrListEntryAt(RecordSpan record, int32_t attr, int32_t n) {
  const ListBytes list = ListOf(record, attr);
  const RecordBytes in(record);
  const int64_t at = Walk(in, list, n);
  if (at < 0) return -1;
  // A name must lie wholly inside the list.
  const uint64_t units = in.Get(AttrListEntry::NameLength, uint64_t(at));
  if (units != 0 && in.Get(AttrListEntry::NameOffset, uint64_t(at)) + 2 * units > list.End - uint64_t(at)) return -1;
  return int32_t(at);
}

void DrawAttrListEntry(RecordSpan record, int32_t attr, int32_t index, uint8_t colour, std::span<Cell> cells) {
  DetailRow row(cells);
  const int32_t at = AttrListEntryAt(record, attr, index);
  if (at >= 0) {
    const ListBytes list = ListOf(record, attr);
    // The entry's header as far as the list holds it: the walk leaves room
    // for every field but the attribute id.
    const RecordBytes in(record.subspan(std::size_t(at), std::size_t(list.End - uint64_t(at))));
    const uint32_t type = uint32_t(in.Get(AttrListEntry::Type));
    // The attribute id lies past the 22 bytes the walk asks for.
    const int typeEnd =
        in.Holds(AttrListEntry::AttrId.Offset, AttrListEntry::AttrId.Size)
            ? row.Format(0, "[%5lu] 0x%lx", FormatArgs().Push32(uint32_t(in.Get(AttrListEntry::AttrId))).Push32(type), 80)
            : row.Format(0, "[%5S] 0x%lx", FormatArgs().PushText("").Push32(type), 80);
    if (const char* name = AttrTypeName(type)) row.Format(NameColumn, "%23S", FormatArgs().PushText(name));
    const uint64_t units = in.Get(AttrListEntry::NameLength);
    if (units != 0) {
      std::array<char, 80> name;
      const std::size_t n = NameToOem(in.Bytes(in.Get(AttrListEntry::NameOffset), 2 * units), 79, name);
      row.Text(std::max(NameColumn, typeEnd + 1), name.data(), n);
    }
    const uint64_t reference = in.Get(AttrListEntry::Reference);
    row.Format(36, ": %lu (%lu) ", FormatArgs().Push32(uint32_t(reference)).Push32(SequenceOf(reference)),
               LastTextColumn - 36);
    row.Format(54, "start vcn: %lu", FormatArgs().Push32(uint32_t(in.Get(AttrListEntry::StartVcn))),
               LastTextColumn - 54);
  }
  row.Put(colour);
}
