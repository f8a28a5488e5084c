// MftRecordView: MFT FILE records as a structured list, one record at a
// time: a header line, one line for every attribute position of the record
// (the end marker and positions without a sound record included), and on
// demand one block of detail rows under the header or under one attribute.
// Its objects are the unnamed $DATA of $MFT (record n is MFT record n), the
// data of $MFTMirr, and sector ranges whose cursor sector holds a FILE
// record (a search hit, or "View as" MFT record over any object).
//
// Space opens and closes the detail rows of the line under the cursor;
// Enter follows links: from the parent row of a $FILE_NAME to that entry in
// the parent folder, from the header to the file's entry in its parent
// folder (a base record of $MFT) or to the base record (through the volume
// document), and from an attribute line to the attribute's data.
//
// Rows: row 0 is the header line, row n the attribute position n; with
// detail rows open at line L (N rows), rows L + 1 .. L + N are the detail
// rows and every later line moves down by N. Only the cursor record shows
// detail rows.
#pragma once

#include <cstdint>

#include "ntfsui/MftDetailKind.h"
#include "ntfsui/MftRecordRows.h"
#include "viewer/ObjectView.h"

struct NtfsVolume;

class MftRecordView : public ObjectView {
 public:
  // Takes `descriptor` over.
  MftRecordView(const Rect& bounds, ObjectDescriptor& descriptor);

  void HandleOwnEvent(Event& event) override;
  uint16_t GetHelpCtx() override;
  // The volume's MFT record size; without a volume the size the record's
  // update-sequence count declares (1024 when it declares none).
  int32_t RecordSize(int32_t record) override;
  // The object's read, then the FILE fix-ups: a record that fails them is
  // read with StatusReadError (and drawn in the error colour).
  ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override;
  int32_t OffsetOfItem(int32_t record, int32_t item) override;
  int32_t ItemOfOffset(int32_t record, int32_t offset) override;
  void Activate(Event& event) override;
  void RecordLoaded(uint8_t* buffer) override;
  void CursorMoved(uint8_t* buffer) override;
  int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) override;
  void GetTitle(char* text, uint16_t maxLen) override;
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override;

  // The mounted volume of the object, or nil.
  NtfsVolume* ObjectNtfsVolume() const;
  // What row `row` of `record` shows, with the detail rows as they are open.
  RowPlace PlaceOfRow(int32_t record, int32_t row) const;

  // The MFT record number of the cursor record when the object is the
  // unnamed $DATA of $MFT, else -1.
  int32_t ShownRecordNumber = -1;
  // The record's base record (its own number for a base record); -1 until
  // a record has been seen and after every record change.
  int32_t BaseRecordNumber = -1;
  // The record's own number, -1 for a record of the older layout.
  int32_t OwnRecordNumber = -1;
  // The attribute under the cursor is non-resident or has a value.
  uint8_t HasData = 0;
  // The line under the cursor holds a sound attribute record.
  uint8_t AttrValid = 0;
  // The line whose detail rows are shown: -1 none, 0 the header, n the
  // attribute at position n; and their kind (None for the header's).
  int16_t OpenDetailLine = -1;
  MftDetailKind OpenDetailKind = MftDetailKind::None;
  // The line under the cursor (a detail row counts as its line), -1 before
  // the first cursor move in a record; and its kind.
  int16_t CursorLine = -1;
  MftDetailKind CursorKind = MftDetailKind::None;
  uint16_t CursorAttrId = 0xFFFF;
  int32_t OpenDetailCount = 0;
  // The record offset of the attribute whose detail rows are open.
  uint16_t OpenAttrOffset = 0;

 private:
  // Space: opens or closes the detail rows of the line under the cursor.
  void ToggleDetails();
  // Enter on the parent row of an open $FILE_NAME.
  void OpenParentEntry();
  // Enter on the header line.
  void FollowHeader();
  // Enter on an attribute line: the attribute's data.
  void OpenAttributeData();
  // A copy of the cursor record (nil when memory is short); `status` is
  // the read's.
  uint8_t* CopyCursorRecord(ObjectStatus& status);
  // Whether the object is the unnamed $DATA of $MFT.
  bool ShowsMftData() const;
  bool SlotFree() const;
};

// The view factory's builder for ViewKind MftRecord: nil, with the
// descriptor left to its owner, when memory is short.
ObjectView* NewMftRecordView(const Rect& bounds, ObjectDescriptor& descriptor);
