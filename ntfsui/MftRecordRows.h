// The row model of the MFT record view: attribute positions in the order of
// the attribute walk, and the mapping of rows to lines and detail rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// What a row shows: line 0 (the header) or the attribute position Line,
// and with Detail >= 0 that line's detail row.
struct RowPlace {
  int32_t Line = 0;
  int32_t Detail = -1;
};

// Row `row` of a record with detail rows open at `openLine` (-1: none) with
// `openCount` rows.
RowPlace MapRecordRow(int32_t row, int32_t openLine, int32_t openCount);

// An attribute position n (from 1) of the walk over a FILE record.
struct AttrPosition {
  bool Reached = false;             // the walk has a position n
  std::size_t Offset = 0;           // of the position in the record
  std::span<const std::byte> Record;  // the sound attribute record there, else empty
  bool EndMarker = false;           // the position holds the end marker
};
AttrPosition AttrPositionAt(std::span<const std::byte> record, int32_t n);
// The positions of the walk, the end marker and unsound records included.
int32_t AttrPositionCount(std::span<const std::byte> record);
