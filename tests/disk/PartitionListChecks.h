// The structure every partition list keeps, whatever the disk holds: shared
// by the mutation test and the fuzz target. CheckPartitionList gives the
// first rule broken, or an empty text.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"

namespace partition_test {

inline bool IsTreeRow(const PartitionList& list, int r) {
  const PartitionEntry& e = list.Rows[r];
  return (r == 0 || e.PrimarySlot >= 0) && e.Kind != PartitionKind::Unallocated;
}

// The row above `row` in the display tree (the nearest earlier row of a
// lower level), -1 for the root.
inline int DisplayParentOf(const PartitionList& list, int row) {
  const int at = DisplayPositionOf(list, row);
  for (int j = at - 1; j >= 0; --j) {
    const int r = list.DisplayOrder[j];
    if (list.Rows[r].Level < list.Rows[row].Level) return r;
  }
  return -1;
}

inline std::string CheckPartitionList(const PartitionList& list) {
  auto row = [](int r) { return "row " + std::to_string(r) + ": "; };
  const int n = list.RowCount;
  if (n < 0 || n > MaxPartitionRows) return "row count " + std::to_string(n);
  std::array<bool, MaxPartitionRows> shown{};
  for (int j = 0; j < n; ++j) {
    const int r = list.DisplayOrder[j];
    if (r >= n || shown[r]) return "display order is no permutation at " + std::to_string(j);
    shown[r] = true;
  }
  if (n > 0 && list.DisplayOrder[0] != 0) return "the root is not shown first";
  const int64_t total = list.Disk ? list.Disk->TotalSectors : INT32_MAX;
  for (int r = 0; r < n; ++r) {
    const PartitionEntry& e = list.Rows[r];
    if (e.Parent < -1 || e.Parent >= n) return row(r) + "parent out of range";
    if (e.Level > 4) return row(r) + "level " + std::to_string(e.Level);
    if (e.FirstSector < 0 || e.SectorCount < 0) return row(r) + "negative start or count";
    if (int64_t(e.FirstSector) + e.SectorCount > total) return row(r) + "ends beyond the disk";
    if (e.Parent >= 0 && e.SlotInParent >= 0 && list.Rows[e.Parent].Children[e.SlotInParent] != r &&
        e.Kind != PartitionKind::Unallocated) {
      return row(r) + "its parent's table does not hold it";
    }
    for (int k = 0; k < 4; ++k) {
      const int c = e.Children[k];
      if (c < -1 || c >= n) return row(r) + "child out of range";
      // A child is a child of this table only: one parent per row.
      if (c >= 0 && (list.Rows[c].Parent != r || list.Rows[c].SlotInParent != k)) {
        return row(r) + "child " + std::to_string(c) + " has another parent";
      }
      const int l = e.LinkedRows[k];
      if (l < -1 || l >= n) return row(r) + "linked row out of range";
    }
    int up = r;
    for (int steps = 0; up >= 0; ++steps) {
      if (steps > n) return row(r) + "is its own ancestor";
      up = list.Rows[up].Parent;
    }
  }
  // Following the children never comes back to a row on the way down.
  std::array<uint8_t, MaxPartitionRows> state{};  // 0 new, 1 on the way, 2 done
  std::array<std::pair<int, int>, MaxPartitionRows + 1> stack;
  for (int root = 0; root < n; ++root) {
    if (state[root]) continue;
    int depth = 0;
    stack[depth++] = {root, 0};
    state[root] = 1;
    while (depth > 0) {
      auto& [r, k] = stack[depth - 1];
      if (k == 4) {
        state[r] = 2;
        --depth;
        continue;
      }
      const int c = list.Rows[r].Children[k++];
      if (c < 0 || state[c] == 2) continue;
      if (state[c] == 1) return row(c) + "is its own descendant";
      state[c] = 1;
      stack[depth++] = {c, 0};
    }
  }
  // One row per table entry: the table's sector and the entry's slot.
  std::set<std::pair<int32_t, int>> entries;
  for (int r = 0; r < n; ++r) {
    const PartitionEntry& e = list.Rows[r];
    if (e.Parent < 0 || e.SlotInParent < 0) continue;
    if (!entries.insert({list.Rows[e.Parent].FirstSector, e.SlotInParent}).second) {
      return row(r) + "a second row for entry " + std::to_string(e.SlotInParent) +
             " of the table at " + std::to_string(list.Rows[e.Parent].FirstSector);
    }
  }
  // Gaps lie on the disk, and over no row of the tree other than the
  // containers they lie in.
  for (int g = 0; g < n; ++g) {
    const PartitionEntry& gap = list.Rows[g];
    if (gap.Kind != PartitionKind::Unallocated) continue;
    if (gap.SectorCount <= 0) return row(g) + "an empty gap";
    std::array<bool, MaxPartitionRows> container{};
    for (int up = DisplayParentOf(list, g), steps = 0; up >= 0 && steps <= n;
         up = DisplayParentOf(list, up), ++steps) {
      container[up] = true;
    }
    const int64_t first = gap.FirstSector, end = first + gap.SectorCount;
    for (int r = 0; r < n; ++r) {
      if (container[r] || !IsTreeRow(list, r)) continue;
      const PartitionEntry& e = list.Rows[r];
      const int64_t f = e.FirstSector, l = f + std::max<int32_t>(e.SectorCount, 1);
      if (f < end && first < l) {
        return row(g) + "a gap over row " + std::to_string(r);
      }
    }
  }
  return "";
}

}  // namespace partition_test
