// HexTextView: the object view that shows any object as raw data, either in
// hexadecimal with a text column (ViewKind Hex) or as text only (ViewKind
// Text), and the place where bytes are typed in edit mode. It is the view of
// plain sectors, of file data and of the disk window's one-row whole-disk
// view. F2/F3 switch it between hex and text in place; an encoding change
// lays it out again.
//
// Items: in Hex one byte; in Text one character, which is two bytes under a
// wide encoding (UTF-16). A record of odd size then has a last byte that is
// no item. Any other ViewKind gives one item at offset 0. A view follows a
// change of the current encoding when it receives CmdEncodingChanged.
#pragma once

#include <cstdint>

#include "viewer/ObjectView.h"

// Fills `slot` with the MFT record of the file that the stream object
// `stream` belongs to; true when it did (the slot then owns what it holds).
// Installed by the program that has NTFS streams; without one, Enter on a
// stream does nothing.
using RecordRefOpener = bool (*)(const ObjectDescriptor& stream, ObjectDescriptor& slot);
void SetRecordRefOpener(RecordRefOpener opener);

class HexTextView : public ObjectView {
 public:
  // Takes `descriptor` over (it is zero-filled and becomes the view's
  // OwnerSlot), as every object view does; no title rows below the title.
  HexTextView(const Rect& bounds, ObjectDescriptor& descriptor);

  void ChangeBounds(const Rect& bounds) override;
  void HandleOwnEvent(Event& event) override;
  uint16_t GetHelpCtx() override;
  int32_t OffsetOfItem(int32_t record, int32_t item) override;
  int32_t ItemOfOffset(int32_t record, int32_t offset) override;
  void Activate(Event& event) override;
  void CursorMoved(uint8_t* buffer) override;
  int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) override;
  void GetTitle(char* text, uint16_t maxLen) override;
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override;
  bool CanRecover() override;

  // ItemsPerRow, CharsPerItem, FirstItemColumn and Gap for the view's width
  // and kind.
  void Layout();
  // Typing in edit mode: a hex digit in Hex sets the nibble under the
  // cursor, any other character is stored encoded at the cursor.
  void EnterChar(uint8_t ch);
  // Backspace in edit mode: the item at the cursor is read again from the
  // object, and the cursor moves back one item.
  void UndoByte();

  // Blank columns between the hex part and the text part (1 to 3).
  int16_t Gap = 3;

 protected:
  // Bytes per item: 2 in Text under a wide encoding, else 1.
  int32_t ItemBytes() const;
  // CurrentEncodingWide as of the last layout: the items keep their bytes
  // until the view has laid itself out for a new encoding, so that the top
  // row and the cursor can be found again in bytes.
  uint8_t ItemWide = 0;
  // The byte offset of the top row's first item, -1 when the top position
  // is a record line.
  int32_t TopRowOffset();
  // TopRow := the row that holds `offset` (-1 stays -1).
  void RestoreTopRow(int32_t offset);
  // Layout again for a new kind or encoding, keeping the top row's first
  // byte at the top; the cursor item is derived again from its byte offset.
  void Relayout(ViewKind kind);
};

// The view builder of the disk window's factory for ViewKind Hex and Text:
// nil, with the descriptor left with its owner, when memory is short.
ObjectView* NewHexTextView(const Rect& bounds, ObjectDescriptor& descriptor);
