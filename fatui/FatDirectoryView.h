// The FAT directory view: a FAT folder (a folder's chain, the FAT12/16 root
// region, or any sectors that hold directory entries) one 32-byte entry a
// row under a column header: name, extension, size, start cluster,
// attribute letters and the two time stamps of an 8.3 entry; the flag,
// number, characters, cluster word and checksum of a long-name piece.
// Values that contradict each other are marked, free and deleted entries
// dimmed, a folder's entry flagged. In edit mode every field can be typed
// into, and Space, Ins, Gray+ or Gray- on an attribute letter toggles it.
// Enter opens the entry under the cursor (a folder's entries, a file's
// data); Ctrl+U recovers the file.
#pragma once

#include <cstdint>
#include <span>

#include "fat/FatDirEntry.h"
#include "fat/LongName.h"
#include "viewer/ObjectView.h"

// The decoded value of one entry that the rows' fields address (a
// FieldImage), and back.
void DecodeFatDirEntry(std::span<const uint8_t, 32> entry, FieldImage& image);
// The edited value into the entry's bytes, from its current ones.
void EncodeFatDirEntry(const FieldImage& image, std::span<uint8_t, 32> entry);
// Whether the bytes are a long-name piece's row: attribute 0Fh and the byte
// after it 0.
bool IsLongNamePieceRow(std::span<const uint8_t, 32> entry);

class FatDirectoryView final : public ObjectView {
 public:
  FatDirectoryView(const Rect& bounds, ObjectDescriptor& descriptor);

  void HandleOwnEvent(Event& event) override;
  uint16_t GetHelpCtx() override;
  int32_t OffsetOfItem(int32_t record, int32_t item) override;
  int32_t ItemOfOffset(int32_t record, int32_t offset) override;
  void Activate(Event& event) override;
  void RecordLoaded(uint8_t* buffer) override;
  void CursorMoved(uint8_t* buffer) override;
  int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) override;
  // 11 fields in a long-name piece's row, 23 in an 8.3 entry's.
  int32_t ItemsInRow(int32_t record, int32_t row) override;
  bool BeginFieldEdit() override;
  bool GetFieldInfo(int32_t record, int32_t row, int16_t column, FieldInfo& info) override;
  bool GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                     FieldMarks* marks) override;
  void SetFieldValue(FieldImage& image, uint8_t* buffer) override;
  void GetTitle(char* text, uint16_t maxLen) override;
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override;
  // A file's entry (with a start cluster) of a folder of a mounted volume.
  bool CanRecover() override;

  // The 8.3 entry that the cursor's row belongs to (for a long-name piece:
  // the entry its pieces name) and its name; EntryValid when they describe
  // an entry of a mounted volume.
  bool EntryValid = false;
  FatDirEntry Entry;
  char LongName[MaxLongName + 1] = {};
  // Where that entry stands in the object.
  int32_t EntryRecord = 0;
  int32_t EntryOffset = 0;

 private:
  // The entry of (record, row) as the rows read it (the loaded copy for the
  // cursor record).
  FatDirEntry EntryAt(int32_t record, int32_t row);
  void UpdateCurrentEntry();
  // Fills the window's slot with what the entry opens; false when nothing.
  bool OpenCurrentEntry();
  void ToggleAttribute();
  int32_t EntriesPerRecord();
  // Whether the row is a long-name piece's, from the row GetFieldValue
  // decoded last when it is that one (every field of a row asks).
  bool RowIsPiece(int32_t record, int32_t row);

  struct RowKind {
    int32_t record = -1;
    int32_t row = -1;
    bool piece = false;
  } lastRow_;
};

// The view factory's builder for ViewKind FatDirectory (nil, the descriptor
// left with its owner, when memory is short).
ObjectView* NewFatDirectoryView(const Rect& bounds, ObjectDescriptor& descriptor);
