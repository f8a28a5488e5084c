/*
 * Packs a panel item's record number, kind and value into one 64-bit word and takes them apart
 * again, refusing what the fields cannot hold.
 */
#include "ntfsui/PanelItem.h"

namespace {

constexpr int RecordBits = 31;
constexpr int KindShift = 62;
constexpr uint64_t FieldMask = 0x7FFFFFFF;
constexpr uint64_t MftTag = 1;
constexpr uint64_t IndexTag = 2;

}  // namespace

bool PackPanelItem(int64_t recordNumber, int32_t kind, int64_t value, PanelItem& item) {
  item.Bits = 0;
  if (recordNumber < 0 || recordNumber > MaxItemRecord) return false;
  uint64_t bits = uint64_t(recordNumber);
  if (kind == MftItemKind) {
    bits |= MftTag << KindShift;
  } else if (kind == IndexItemKind) {
    if (value < 0 || value > MaxItemValue) return false;
    bits |= IndexTag << KindShift | uint64_t(value) << RecordBits;
  } else if (kind >= 0) {
    // A non-negative int32_t fits the 31-bit field, so no upper check is needed. Fragment 3,
    // record 5 gives 3 * 2^31 + 5, with tag 0.
    bits |= uint64_t(kind) << RecordBits;
  } else {
    return false;
  }
  item.Bits = bits;
  return true;
}

void UnpackPanelItem(PanelItem item, int32_t& recordNumber, int32_t& kind, int64_t& value) {
  recordNumber = int32_t(item.Bits & FieldMask);
  const uint64_t tag = item.Bits >> KindShift;
  const uint64_t field = (item.Bits >> RecordBits) & FieldMask;
  // Only an index item carries a value; for a fragment record the same field is its kind.
  value = 0;
  if (tag == MftTag) {
    kind = MftItemKind;
  } else if (tag == IndexTag) {
    kind = IndexItemKind;
    value = int64_t(field);
  } else {
    kind = int32_t(field);
  }
}
