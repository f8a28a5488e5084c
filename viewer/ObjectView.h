// ObjectView: the base of every viewer and editor of an object (hex/text,
// boot record, partition table, the file-system structure views). It owns
// one ObjectDescriptor while it holds it and shows the object record by
// record: each record is cut into items laid out in rows, and each record on
// the screen is preceded by its record line (row -1). It keeps a cursor
// (record, item, byte offset, row, column), a block selection, a loaded copy
// of the cursor record, a scroll position and an optional partner view that
// follows the cursor's disk sector.
//
// Construction takes the caller's descriptor over (the caller's copy is
// zero-filled); destruction does not free it: the owner frees the view's
// descriptor (FreeDescriptor) or moves it elsewhere before it destroys the
// view. The creator positions the new view with SetPosition, which loads
// the cursor record.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/CellBuffer.h"
#include "ui/ScrollView.h"
#include "viewer/ObjectDescriptor.h"

class ObjectViewTitle;

// View::State bit of edit mode.
constexpr uint16_t SfEditMode = 0x1000;

// RowDistance results beyond the three screens it walks.
constexpr int32_t FarBelow = 0x7FFF;
constexpr int32_t FarAbove = -0x7FFF;

// The twelve attributes of the object views; entries are numbered from 1.
using ObjectViewPalette = std::array<uint8_t, 12>;
enum PaletteEntry : int {
  PalDataRow = 1,
  PalRecordLine = 2,  // also end markers, hex row offsets, field labels
  PalSelection = 4,
  PalListLine = 5,
  PalModified = 6,    // foreground of modified bytes and fields
  PalError = 7,       // rows read with an error; foreground of bytes outside the data
  PalInvalid = 9,
  PalCursor = 10,     // focused: its background; not focused: its foreground
  PalPastLastCluster = 11,
};
inline uint8_t PaletteColour(const ObjectViewPalette& palette, int entry) {
  return palette[std::size_t(entry - 1)];
}

// What Draw hands to DrawRow for one record.
struct RecordImage {
  int32_t size = 0;                // bytes of the record
  const uint8_t* shown = nullptr;  // the bytes to show, nil when none could be had
  const uint8_t* stored = nullptr; // the bytes as read from the object, nil when none
  ObjectStatus status = 0;         // of the read, 0 when none was made
  uint16_t dataStart = 0;          // the meaningful part of the record
  uint16_t dataEnd = 0;
};

// One field of a structure view.
struct FieldInfo {
  uint16_t Offset = 0;  // in the row's FieldImage
  uint16_t Size = 0;    // 0: the field cannot be edited
  uint16_t Column = 0;  // screen column in the row
  uint16_t Width = 0;
  const char* Format = nullptr;
};
using FieldImage = std::array<uint8_t, 1024>;
using FieldMarks = std::array<int32_t, 64>;

// The field being edited in place.
struct FieldEditRecord {
  uint16_t Offset = 0;
  uint16_t Size = 0;
  uint16_t Column = 0;
  uint16_t Width = 0;
  uint16_t TextLength = 0;
  char EditText[64] = {};
  char ScanFormat[32] = {};
  uint8_t EditValue[32] = {};
  uint8_t TextModified = 0;
};

class ObjectView : public ScrollView {
 public:
  // Takes `descriptor` over and zero-fills it; `titleRows` header rows
  // below the title row show `header` (a constant text, not owned).
  ObjectView(const Rect& bounds, ObjectDescriptor& descriptor, int16_t titleRows, const char* header);

  // The View operations it replaces.
  void Done() override;
  void Draw(Canvas& canvas) override;
  // Derived views call it first and then handle their own events.
  void HandleOwnEvent(Event& event) override;
  void SetState(uint16_t bits, bool on) override;
  void SizeLimits(Point& min, Point& max) override;
  bool Valid(uint16_t command) override;
  // The ScrollView operations.
  void SyncScrollBars() override;
  void ScrollBarChanged(uint16_t command, ScrollPart part, int32_t value, ScrollBar* bar) override;

  // The object view's own operations, in this order.
  virtual int32_t RecordCount();
  virtual int32_t RecordSize(int32_t record);
  // Fills buffer (size bytes) with the record; dataStart/dataEnd bound its
  // meaningful bytes.
  virtual ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                                  uint16_t& dataEnd);
  virtual ObjectStatus SaveRecord(bool ask);
  // The byte offset of an item's first byte, and the item that holds a byte.
  virtual int32_t OffsetOfItem(int32_t record, int32_t item) = 0;
  virtual int32_t ItemOfOffset(int32_t record, int32_t offset) = 0;
  // Enter, or a double click on the cursor.
  virtual void Activate(Event& event) = 0;
  // After another record became the cursor record and was loaded (buffer
  // may be nil when it could not be).
  virtual void RecordLoaded(uint8_t* buffer);
  // After every cursor move; must call UpdateSelection.
  virtual void CursorMoved(uint8_t* buffer) = 0;
  // The items of a record whose size bytes are in buffer; buffer is nil
  // when no copy of the record is at hand.
  virtual int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) = 0;
  // Items (or fields) in one row.
  virtual int32_t ItemsInRow(int32_t record, int32_t row);
  virtual const ObjectViewPalette& GetPalette();
  // The field framework of the structure views.
  virtual bool GetFieldFormat();
  virtual bool LoadFieldValue();
  virtual bool FormatFieldText();
  virtual bool BeginFieldEdit();
  virtual bool ParseFieldText();
  virtual bool StoreFieldValue();
  virtual void EndFieldEdit();
  virtual bool GetFieldInfo(int32_t record, int32_t row, int16_t column, FieldInfo& info);
  virtual bool GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                             FieldMarks* marks);
  virtual void SetFieldValue(FieldImage& image, uint8_t* buffer);
  // The text of the title row: at most maxLen characters and a NUL.
  virtual void GetTitle(char* text, uint16_t maxLen);
  // Writes one row into cells, which hold blanks in attr. A nil image.shown
  // must be accepted (nothing but the blanks is drawn).
  virtual void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) = 0;
  virtual bool CanRecover();

  // Records, items and rows.
  // The absolute sector of a byte, sector -1 when it has none.
  void PhysicalPosition(int32_t record, int32_t offset, int32_t& sector, int32_t& sectorOffset);
  int32_t PhysicalSectorOf(int32_t record);
  void ItemToRowCol(int32_t record, int32_t item, int32_t& row, int32_t& column);
  void OffsetToRowCol(int32_t record, int32_t offset, int32_t& row, int32_t& column);
  // 0 for a record outside the object.
  int32_t ItemCountOf(int32_t record);
  int32_t RowCountOf(int32_t record);
  // count bytes of a record from offset; the loaded copy serves when asked
  // for and it holds them. A range outside the record gives zeros and
  // StatusReadError.
  ObjectStatus ReadObjectBytes(int32_t record, int32_t offset, uint16_t count, bool useLoaded, uint8_t* dest);
  void LoadCursorRecord();

  // The cursor.
  void MoveCursor(int32_t record, int32_t item, int32_t column, bool keepVisible);
  // Moves the cursor and the selection, the partner view with it, and tells
  // the owner (CmdCursorSectorChanged).
  void SetPosition(int32_t record, int32_t item, int32_t column, bool keepVisible);
  void UpdateSelection();
  // The command set for the view's state (only while focused).
  void UpdateCommands();
  // True when the cursor offset lies inside the loaded record, so that an
  // edit at the cursor stays inside the buffer.
  bool CursorInLoadedRecord() const;

  // Drawing.
  void DrawRecordLine(int32_t record, uint8_t attr, std::span<Cell> cells);

  // Rows on the screen (a position is (record, row), row -1 the record line).
  int32_t FirstDataRow();
  // The view's height less FirstDataRow less 2; 0 or less in small views.
  int32_t DataRowCount();
  // Screen rows from the top position to (record, row); FarBelow/FarAbove
  // beyond three screens.
  int32_t RowDistance(int32_t record, int32_t row);
  // The position n rows after (n < 0: before) the top position, clamped to
  // the object; AdvanceRowsFrom counts from any position.
  void AdvanceRows(int32_t n, int32_t& record, int32_t& row);
  void AdvanceRowsFrom(int32_t fromRecord, int32_t fromRow, int32_t n, int32_t& record, int32_t& row);
  // The view row of a position, -1 when it is not on the screen.
  int16_t ScreenRowOf(int32_t record, int32_t row);
  void ScrollToCursor();
  // The cursor position a navigation key leads to (Shift bits dropped);
  // false when the key does not move the cursor.
  bool NavigateKey(KeyCode key, int32_t& record, int32_t& item, int32_t& column);

  // Editing. AskSaveModified: true when the record may be left (its changes
  // saved or dropped as the user answered). EditFieldKey: the in-place editor
  // of the cursor field; a key it takes is cleared.
  bool AskSaveModified();
  void EditFieldKey(Event& event);
  // The common body of the structure views' DrawRow: the row's fields from
  // GetFieldInfo/GetFieldValue with their marks, the selection, the changes
  // against the stored bytes, the text being edited and the cursor field.
  void DrawFieldRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells);
  void ToggleEditMode();
  void FillZeroSelection();
  void CopySelection();
  void PasteClipboard();
  void DiscardChanges();
  void ToggleSectorMode();

  ObjectViewTitle* Title = nullptr;  // a child; nil once disposed by the owner
  ObjectView* Partner = nullptr;     // not owned
  uint8_t IsMainView = 0;
  FieldEditRecord FieldEdit;
  uint8_t FieldEditActive = 0;
  ObjectDescriptor Descriptor;
  int32_t TopRecord = 0;
  int32_t TopRow = -1;
  int32_t CursorRow = 0;
  int32_t CursorColumn = 0;
  ObjectDescriptor* OwnerSlot = nullptr;  // the slot the view was built from
  int16_t ItemsPerRow = 1;
  int16_t CharsPerItem = 0;
  int16_t FirstItemColumn = 0;
  uint8_t OneRecordMode = 0;
  uint8_t BlockMode = 0;
  uint8_t Extending = 0;

 protected:
  friend class ObjectViewEdition;
  // ItemsPerRow, 0 taken as 1.
  int32_t PerRow() const { return ItemsPerRow > 0 ? ItemsPerRow : 1; }
  // The cursor item of a descriptor handed in with item -1 comes from its
  // byte offset once the derived view's operations are in force.
  void SettleCursorItem();
  void HandleMouseDown(Event& event);
  // A page for PgUp/PgDn and the bar: the data rows, at least one.
  int32_t PageRows();
  // The bar value that shows the top position.
  int32_t ThumbValueOfTop();
  // The bytes of `record` that `buffer` holds: no more than the loaded
  // length when it is the descriptor's loaded record buffer, else the
  // record's size (never below 0).
  int32_t RecordBytesHeld(int32_t record, const uint8_t* buffer);
};
