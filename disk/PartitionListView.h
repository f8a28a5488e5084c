// The list of the Partitions dialog: one line per row of a PartitionList in
// display order, drawn as a tree with where each row's information came
// from (T, B, C), its first and last sector, overlap marks and its size.
#pragma once

#include <cstdint>

#include "disk/Partition.h"
#include "ui/ListView.h"

// Positions in a line (the list draws one blank before it).
inline constexpr int ListMarksAt = 18;       // T, B, C
inline constexpr int ListTreeAt = 22;        // tree characters, then the row marker
inline constexpr int ListFirstSectorAt = 26; // "%10lu"
inline constexpr int ListLastSectorAt = 36;  // " - %10lu"; "!" here when the start overlaps
inline constexpr int ListEndMarkAt = 49;     // "!" when the end exceeds
inline constexpr int ListSizeAt = 50;        // nine characters; not for tables

class PartitionListView : public ListView {
 public:
  // With `tracking`, every focus is announced to the disk window.
  PartitionListView(const Rect& bounds, PartitionList* list, bool tracking);

  void GetText(int32_t index, char* text, int16_t width, ListColours& colours) override;
  // Focuses the item; with Tracking the window is told at once (broadcast
  // CmdShowPartitionSector or CmdGotoTableEntry through the root view, by
  // the list's SectorsCorrespond), also when the item was focused already.
  // A double click of the left button presses the dialog's default button.
  void FocusItem(int32_t index, const Event& event) override;

  // The row shown at `position`, or -1.
  int RowAt(int position) const;
  // The focused row, or -1.
  int FocusedRow() const { return RowAt(Focused); }

  PartitionList* PartitionData;  // not owned
  uint8_t Tracking;
};
