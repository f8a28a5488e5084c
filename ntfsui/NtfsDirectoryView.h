// The NTFS directory view: the entries of $I30 index nodes, one line each
// under a column header: the $INDEX_ROOT in its MFT record, then the INDX
// blocks of the $INDEX_ALLOCATION, each node after a status line; also a
// raw INDX block found at a disk sector. Enter enters a folder, opens a
// file's data, or (on the root's first line) goes up to the parent folder;
// Ctrl+U recovers a file entry's data.
#pragma once

#include <cstdint>

#include "viewer/ObjectView.h"

class NtfsDirectoryView final : public ObjectView {
 public:
  NtfsDirectoryView(const Rect& bounds, ObjectDescriptor& descriptor);

  void HandleOwnEvent(Event& event) override;
  uint16_t GetHelpCtx() override;
  int32_t RecordSize(int32_t record) override;
  // An INDX block comes fixed up (ErrInvalid when a block is torn; its
  // bytes are listed as read).
  ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override;
  int32_t OffsetOfItem(int32_t record, int32_t item) override;
  int32_t ItemOfOffset(int32_t record, int32_t offset) override;
  void Activate(Event& event) override;
  void RecordLoaded(uint8_t* buffer) override;
  void CursorMoved(uint8_t* buffer) override;
  // The status line and the node's entries (its last entry included).
  int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) override;
  void GetTitle(char* text, uint16_t maxLen) override;
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override;
  // A file's entry, of a folder read through its volume.
  bool CanRecover() override;

  // The entry under the cursor: its MFT record number (on a status line the
  // folder's own, -1 for a raw block; -1 on the last entry or no entry) and
  // its $FILE_NAME flags (0 on a status line).
  int32_t EntryRecordNumber = -1;
  uint32_t EntryFlags = 0;

 private:
  // Record 0 of a folder object: the MFT record that holds its $INDEX_ROOT.
  bool IsRootRecord(int32_t record) const;
  // Where the node lies in a record's bytes: the offset of the $INDEX_ROOT's
  // attribute record in the root record, WholeRecord for an INDX block.
  int32_t NodeAttribute(int32_t record) const;
  // Fills the slot with the data of the entry under the cursor.
  bool OpenEntryData();
};

ObjectView* NewNtfsDirectoryView(const Rect& bounds, ObjectDescriptor& descriptor);
