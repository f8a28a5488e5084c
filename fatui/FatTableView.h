// The FAT table view: one copy of the file allocation table as a grid of
// entries, each item the entry of one cluster, read as 12, 16 or 32 bits by
// the descriptor's ViewKind (Fat12Table, Fat16Table, Fat32Table). Records are
// the sectors of the copy; a FAT12 record holds the entries that begin in
// its sector, and is one byte longer than the sector when its last entry
// ends in the next one, so that every entry it shows is whole. Entries past
// the volume's highest cluster are grey. F5 reads the table at the next
// width in place (12, 16, 32, 12, ...); Enter shows the sectors of the
// cluster under the cursor. In edit mode entries are typed as decimal
// numbers and saved as any sector is; a FAT12 entry is stored into the bits
// it occupies, its neighbours' nibbles kept, and a record whose last entry
// ends in the next sector writes that entry's bits of it too.
#pragma once

#include <cstdint>
#include <span>

#include "viewer/ObjectView.h"

struct FatVolume;

// The first FAT12 entry that begins in record `record` of a table of
// `sectorSize`-byte sectors: entry k begins in byte 3k div 2.
int64_t Fat12FirstEntry(int64_t record, uint32_t sectorSize);

class FatTableView final : public ObjectView {
 public:
  // Takes `descriptor` over. `volume`: the mounted volume a sector range
  // belongs to (nil for none); it gives the highest cluster that the grey
  // entries follow and the clusters that Enter opens.
  FatTableView(const Rect& bounds, ObjectDescriptor& descriptor, FatVolume* volume);

  void ChangeBounds(const Rect& bounds) override;
  void HandleOwnEvent(Event& event) override;
  int32_t RecordSize(int32_t record) override;
  int32_t OffsetOfItem(int32_t record, int32_t item) override;
  int32_t ItemOfOffset(int32_t record, int32_t offset) override;
  void Activate(Event& event) override;
  void CursorMoved(uint8_t* buffer) override;
  int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) override;
  // As the shared one, from the counts alone (no record is read for them).
  int32_t ItemsInRow(int32_t record, int32_t row) override;
  // FAT12: the sector, and the bits of the next sector's first byte that
  // the record's last entry holds.
  ObjectStatus SaveRecord(bool ask) override;
  bool GetFieldInfo(int32_t record, int32_t row, int16_t column, FieldInfo& info) override;
  // The row's entries as 16-bit (FAT12, FAT16) or 32-bit values; marks grey
  // the entries past MaxCluster. False without the record's bytes.
  bool GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                     FieldMarks* marks) override;
  void SetFieldValue(FieldImage& image, uint8_t* buffer) override;
  void GetTitle(char* text, uint16_t maxLen) override;
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override;

  // ItemsPerRow, CharsPerItem and FirstItemColumn for the width and kind.
  void Layout();
  // F5: the next width, the top row and the cursor kept on their bytes.
  void CycleKind();
  // The entry number of an item, -1 when it does not fit in 31 bits.
  int32_t EntryNumber(int32_t record, int32_t item);

  // The highest entry that stands for a cluster: the volume's highest
  // cluster, or the largest cluster number of the width the view was made
  // with. F5 keeps it.
  int32_t MaxCluster = 0;
  // The entry under the cursor, -1 when it cannot be computed.
  int32_t CursorCluster = -1;

 private:
  int Bits() const;
  // The row's FAT12 values into the record's bytes (none above 0FFFh).
  void StoreFat12Row(const FieldImage& image, uint8_t* buffer);
  uint32_t SectorBytes() const;
  FatVolume* volume_ = nullptr;  // not owned
};

// The view factory's builder for the three table kinds (nil, the
// descriptor left with its owner, when memory is short).
ObjectView* NewFatTableView(const Rect& bounds, ObjectDescriptor& descriptor);

// The messages of FAT12 edits: a value too large for 12 bits, and bits of
// the table's last entry that lie past its end.
inline constexpr const char* Fat12RangeText = "A FAT12 entry holds 0 to 4095";
inline constexpr const char* Fat12PastTableText = "The entry ends past the table: not saved";
