// PartitionTableView: one sector shown as a classic partition table, the
// four entries as rows of ten editable fields (type, boot flag, start and
// end cylinder/head/sector, relative sector, number of sectors) and a row
// for the signature word. Each entry row also shows its type's name and the
// size its count makes; values that contradict the disk's partition tree
// are marked invalid. Enter opens what an entry points to: the next table
// of an extended entry, otherwise the boot record of the partition.
#pragma once

#include "viewer/ObjectView.h"

class PartitionTableView : public ObjectView {
 public:
  // Takes `descriptor` over (a sector range whose records are sectors).
  PartitionTableView(const Rect& bounds, ObjectDescriptor& descriptor);

  void HandleOwnEvent(Event& event) override;
  uint16_t GetHelpCtx() override;
  int32_t OffsetOfItem(int32_t record, int32_t item) override;
  int32_t ItemOfOffset(int32_t record, int32_t offset) override;
  void Activate(Event& event) override;
  void CursorMoved(uint8_t* buffer) override;
  int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) override;
  int32_t ItemsInRow(int32_t record, int32_t row) override;
  bool GetFieldInfo(int32_t record, int32_t row, int16_t column, FieldInfo& info) override;
  bool GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                     FieldMarks* marks) override;
  void SetFieldValue(FieldImage& image, uint8_t* buffer) override;
  void GetTitle(char* text, uint16_t maxLen) override;
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override;
};

// The view factory's builder for ViewKind PartitionTable: nil, with the
// descriptor left to its owner, when memory is short.
ObjectView* NewPartitionTableView(const Rect& bounds, ObjectDescriptor& descriptor);

// Help contexts: an entry that leads to a table, one that leads to a boot
// record, anything else (the Esc hint alone).
inline constexpr uint16_t HelpGotoPartitionTable = 0x142;
inline constexpr uint16_t HelpGotoBootSector = 0x141;
inline constexpr uint16_t HelpBackOnly = 0x4000;
