// One line of the NTFS file panel's listing, packed into eight bytes: an MFT
// record read through the volume's $MFT, an entry of the listed folder's
// $I30 index (by its position in the index), or a record of an MFT fragment
// that the volume detection found on the disk.
//
// Bits 0-30 hold the record number (0 .. 2^31 - 1), bits 31-61 the value
// (the index position, or the fragment's number), bits 62-63 the kind:
// 0 a fragment record, 1 an $MFT record, 2 an index entry.
#pragma once

#include <cstdint>

// The kinds as the panel passes them about: an $MFT record, an index entry,
// or (0 and up) the number of the MFT fragment that holds the record.
inline constexpr int32_t MftItemKind = -1;
inline constexpr int32_t IndexItemKind = -2;

inline constexpr int64_t MaxItemRecord = 0x7FFFFFFF;
inline constexpr int64_t MaxItemValue = 0x7FFFFFFF;

struct PanelItem {
  uint64_t Bits = 0;
  friend bool operator==(PanelItem a, PanelItem b) { return a.Bits == b.Bits; }
};

// False (and the item left empty) when the record number or the value does
// not fit: a record number outside 0 .. MaxItemRecord, an index position
// outside 0 .. MaxItemValue, a fragment number that is negative or too large.
bool PackPanelItem(int64_t recordNumber, int32_t kind, int64_t value, PanelItem& item);
// The record number, the kind (-1, -2 or the fragment number) and the value
// (the index position for kind -2, else 0).
void UnpackPanelItem(PanelItem item, int32_t& recordNumber, int32_t& kind, int64_t& value);

// The record number alone.
inline int32_t ItemRecord(PanelItem item) { return int32_t(item.Bits & 0x7FFFFFFF); }
inline int32_t ItemKind(PanelItem item) {
  const uint32_t tag = uint32_t(item.Bits >> 62);
  return tag == 1 ? MftItemKind : tag == 2 ? IndexItemKind : int32_t((item.Bits >> 31) & 0x7FFFFFFF);
}
