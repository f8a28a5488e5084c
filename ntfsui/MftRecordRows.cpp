/*
 * Translates rows of the record view into attribute positions without keeping state: MapRecordRow
 * yields a line, and AttrPositionAt finds that line's attribute by walking the record from its
 * start.
 */
#include "ntfsui/MftRecordRows.h"

#include "ntfs/AttrRecord.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

RowPlace MapRecordRow(int32_t row, int32_t openLine, int32_t openCount) {
  if (row <= 0) return {0, -1};
  if (openLine < 0 || openCount <= 0 || row <= openLine) return {row, -1};
  if (int64_t(row) <= int64_t(openLine) + openCount) return {openLine, row - openLine - 1};
  return {row - openCount, -1};
}

AttrPosition AttrPositionAt(std::span<const std::byte> record, int32_t n) {
  if (n < 1) return {};
  AttrWalk walk(record);
  for (int32_t k = 1; !walk.Done(); ++k, walk.Next()) {
    if (k != n) continue;
    AttrPosition at;
    at.Reached = true;
    at.Offset = walk.Offset();
    at.Record = walk.Record();
    const RecordBytes in(record.subspan(at.Offset));
    at.EndMarker = in.Holds(0, 4) && in.Get(AttrHeader::Type) == AttrEnd;
    return at;
  }
  return {};
}

int32_t AttrPositionCount(std::span<const std::byte> record) {
  int32_t count = 0;
  for (AttrWalk walk(record); !walk.Done(); walk.Next()) ++count;
  return count;
}
