// ObjectView: construction, the record/item/row model, record loading, the
// cursor and the block selection, event handling and the command states.
#include "viewer/ObjectView.h"

#include <algorithm>
#include <cstring>

#include "disk/PhysicalDisk.h"
#include "ui/CommandSet.h"
#include "ui/Commands.h"
#include "viewer/Clipboard.h"
#include "viewer/ObjectViewEdition.h"
#include "viewer/ObjectViewTitle.h"
#include "viewer/ViewCommands.h"

namespace {

constexpr ObjectViewPalette SharedPalette = {0x8F, 0x8B, 0xF8, 0x70, 0x0F, 0x0E,
                                             0x8A, 0x30, 0x8C, 0x03, 0x87, 0x00};

// The commands an object view switches on and off; all of them go off when
// it loses the focus.
CommandBits ViewCommandSet() {
  // These are the same commands that ObjectViewEdition::UpdateCommands enables. A command added
  // there must be added here too, or it stays enabled after the view has lost the focus.
  CommandBits set;
  for (uint16_t c : {CmdCopy, CmdPaste, CmdFillZeroSelection, CmdSelectBlock, CmdWriteChanges, CmdDiscardChanges,
                     CmdEditMode, CmdToggleSectorMode, CmdRecoveryFile, CmdSearchString})
    set.set(c);
  return set;
}

// (record, offset) positions in object order.
bool Before(int32_t r1, int32_t o1, int32_t r2, int32_t o2) { return r1 < r2 || (r1 == r2 && o1 < o2); }

// Adds nothing to ObjectViewEdition, so the base class behaviour applies until another edition is
// set.
class SharedEdition final : public ObjectViewEdition {};
SharedEdition sharedEdition;
// Never null: SetObjectViewEdition turns a null argument into sharedEdition, so callers use the
// reference without a check.
ObjectViewEdition* currentEdition = &sharedEdition;

}  // namespace

ObjectViewEdition& CurrentObjectViewEdition() { return *currentEdition; }
// Only the pointer is kept, so the edition must live for as long as it is the current one. It
// serves all object views at once.
void SetObjectViewEdition(ObjectViewEdition* edition) { currentEdition = edition ? edition : &sharedEdition; }

// Construction -------------------------------------------------------------------

ObjectView::ObjectView(const Rect& bounds, ObjectDescriptor& descriptor, int16_t titleRows, const char* header)
    : ScrollView(bounds, SvVBar) {
  CharsPerItem = Size.x;
  EventMask |= EvMouseDown | EvKeyDown | EvCommand | EvBroadcast;
  Options |= OfSelectable;

  // The descriptor is taken over, not shared: the caller's copy is emptied so that the record
  // buffer has one holder. OwnerSlot keeps the address of the caller's variable, which must
  // therefore outlive its use through this view.
  Descriptor = descriptor;
  descriptor = ObjectDescriptor{};
  OwnerSlot = &descriptor;
  ItemsPerRow = 1;
  TopRecord = 0;
  // A cursor item of -1 is derived from the offset once the derived view
  // is complete (SettleCursorItem).
  if (Descriptor.CursorItem != -1)
    ItemToRowCol(Descriptor.CursorRecord, Descriptor.CursorItem, CursorRow, CursorColumn);
  FieldEditActive = 0;
  FieldEdit.Size = 0;
  // A record buffer that came with the descriptor counts as unread. MoveCursor tests Loaded as
  // well as the record number, so the first move reads the record even if the cursor stays on it.
  Descriptor.Loaded = 0;

  // The title takes one row plus titleRows, cut off at the view's height; a negative titleRows
  // counts as 0. For example, titleRows 2 gives three rows in a view of 20 rows and two in a view
  // of 2.
  Rect area = Extent();
  area.b.y = int16_t(std::min<int>(area.b.y, area.a.y + 1 + std::max<int16_t>(titleRows, 0)));
  Title = new ObjectViewTitle(area, header);
  if (Title) Insert(Title);
  if (VBar) {
    VBar->SetMax(1000);
    MoveToIndex(VBar, 0);
  }
  // The title spans the view; the bar stands beside the data rows.
  SetBoundsAndRelayout(Bounds());
}

void ObjectView::Done() { ScrollView::Done(); }

// HandleOwnEvent calls this before anything else. A negative result of ItemOfOffset becomes item
// 0, so the -1 mark is gone after the first call and later calls return at once.
void ObjectView::SettleCursorItem() {
  if (Descriptor.CursorItem != -1) return;
  Descriptor.CursorItem = std::max(ItemOfOffset(Descriptor.CursorRecord, Descriptor.CursorOffset), 0);
  ItemToRowCol(Descriptor.CursorRecord, Descriptor.CursorItem, CursorRow, CursorColumn);
}

// Default operations -------------------------------------------------------------

int32_t ObjectView::RecordCount() { return ObjectRecordCount(Descriptor); }

int32_t ObjectView::RecordSize(int32_t record) { return ObjectRecordSize(Descriptor, record); }

ObjectStatus ObjectView::ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                                    uint16_t& dataEnd) {
  return ReadObjectRecord(Descriptor, record, buffer, size, dataStart, dataEnd);
}

// MoveCursor calls this after each LoadCursorRecord of its own, even when the load failed. The
// pointer may then be null or still hold an earlier record, so an override has to look at
// Descriptor.Loaded first. Reloads after CmdSectorWritten do not come through here.
void ObjectView::RecordLoaded(uint8_t*) {}

// The last row may be partly filled and rows past it are empty: with 20 items and 16 per row, row
// 0 has 16, row 1 has 4, and row 2 works out at -12 and is clamped to 0.
int32_t ObjectView::ItemsInRow(int32_t record, int32_t row) {
  const int64_t left = int64_t(ItemCountOf(record)) - int64_t(row) * PerRow();
  return int32_t(std::clamp<int64_t>(left, 0, PerRow()));
}

const ObjectViewPalette& ObjectView::GetPalette() { return SharedPalette; }

bool ObjectView::GetFieldInfo(int32_t, int32_t, int16_t, FieldInfo&) { return false; }

bool ObjectView::GetFieldValue(const uint8_t*, int32_t, int32_t, FieldImage&, FieldMarks*) { return false; }

void ObjectView::SetFieldValue(FieldImage&, uint8_t*) {}

void ObjectView::GetTitle(char* text, uint16_t) {
  if (text) text[0] = '\0';
}

bool ObjectView::CanRecover() { return false; }

// Records, items and rows --------------------------------------------------------

void ObjectView::PhysicalPosition(int32_t record, int32_t offset, int32_t& sector, int32_t& sectorOffset) {
  const ObjectPosition p = RecordToPhysicalSector(Descriptor, record, offset);
  sector = p.Sector;
  // A sector of -1 means the position has no physical sector. The offset is then set to 0, so
  // callers need to test the sector alone.
  sectorOffset = p.Sector == -1 ? 0 : p.Offset;
}

int32_t ObjectView::PhysicalSectorOf(int32_t record) { return RecordToPhysicalSector(Descriptor, record, 0).Sector; }

// The row counts from the start of the record. With 16 items per row, item 35 is row 2, column 3.
// Below two items per row each item is its own row, which also keeps a zero ItemsPerRow out of the
// division.
void ObjectView::ItemToRowCol(int32_t, int32_t item, int32_t& row, int32_t& column) {
  if (ItemsPerRow < 2) {
    row = item;
    column = 0;
  } else {
    row = item / ItemsPerRow;
    column = item % ItemsPerRow;
  }
}

void ObjectView::OffsetToRowCol(int32_t record, int32_t offset, int32_t& row, int32_t& column) {
  ItemToRowCol(record, ItemOfOffset(record, offset), row, column);
}

// The cursor's record is counted from its loaded buffer, unsaved edits included. Another record is
// read into a temporary buffer on each call, so this can cost a disk read. ItemCount gets a null
// buffer when the record is empty, larger than MaxBufferedRecord or memory is short, and must then
// manage with the size.
int32_t ObjectView::ItemCountOf(int32_t record) {
  if (record < 0 || record >= RecordCount()) return 0;
  if (record == Descriptor.CursorRecord && Descriptor.Loaded)
    return std::max(ItemCount(record, Descriptor.RecordBuffer, int32_t(Descriptor.RecordLength)), 0);
  const int32_t size = RecordSize(record);
  uint8_t* buffer = nullptr;
  if (size > 0 && size <= MaxBufferedRecord) {
    buffer = static_cast<uint8_t*>(MemAlloc(size));
    if (buffer) {
      uint16_t start = 0, end = 0;
      ReadRecord(record, buffer, uint16_t(size), start, end);
    }
  }
  const int32_t count = ItemCount(record, buffer, size);
  if (buffer) MemFree(buffer);
  return std::max(count, 0);
}

int32_t ObjectView::RowCountOf(int32_t record) {
  if (ItemsPerRow == 0) ItemsPerRow = 1;
  // Rounds up, so a partly filled last row counts: 33 items at 16 per row give (33 + 15) / 16 = 3
  // rows. The 64-bit sum cannot overflow for a large item count.
  return int32_t((int64_t(ItemCountOf(record)) + ItemsPerRow - 1) / ItemsPerRow);
}

// With useLoaded the bytes come from the cursor record's buffer where it covers the range, so
// unsaved edits are seen and the status is that of the earlier read. Otherwise the whole record is
// read again and the wanted part copied out.
ObjectStatus ObjectView::ReadObjectBytes(int32_t record, int32_t offset, uint16_t count, bool useLoaded,
                                         uint8_t* dest) {
  const ObjectDescriptor& d = Descriptor;
  if (useLoaded && record == d.CursorRecord && d.Loaded && offset >= 0 &&
      int64_t(offset) + count <= int64_t(d.RecordLength)) {
    std::memcpy(dest, d.RecordBuffer + offset, count);
    return d.ReadStatus;
  }
  // Cleared before the checks, so each early error return below leaves zeros in dest rather than
  // old bytes.
  std::memset(dest, 0, count);
  const int32_t size = RecordSize(record);
  if (size == 0) return StatusReadError;
  if (offset < 0 || int64_t(offset) + count > size) return StatusReadError;
  if (size > MaxBufferedRecord) return StatusNoMemory;
  auto* buffer = static_cast<uint8_t*>(MemAlloc(size));
  if (!buffer) return StatusNoMemory;
  uint16_t start = 0, end = 0;
  const ObjectStatus status = ReadRecord(record, buffer, uint16_t(size), start, end);
  // Copied whatever the status says; the caller has to check the returned status to know whether
  // the bytes are good.
  std::memcpy(dest, buffer + offset, count);
  MemFree(buffer);
  return status;
}

// Reads the cursor's record afresh and drops unsaved changes, so callers settle those first:
// MoveCursor through Valid, the CmdSectorWritten handler by skipping a modified record.
void ObjectView::LoadCursorRecord() {
  ObjectDescriptor& d = Descriptor;
  const int32_t size = RecordSize(d.CursorRecord);
  d.RecordLength = uint32_t(std::max(size, 0));
  if (size <= 0 || size > MaxBufferedRecord) {
    d.Loaded = 0;
    FieldEditActive = 0;
    return;
  }
  // The buffer only grows and is reused for smaller records. The new block is allocated before the
  // old one is freed; if that fails, the old buffer stays owned by the descriptor, and the
  // capacity test below marks the record as not loaded.
  if (!d.RecordBuffer || d.Capacity < uint32_t(size)) {
    auto* fresh = static_cast<uint8_t*>(MemAlloc(size));
    if (fresh) {
      if (d.RecordBuffer) MemFree(d.RecordBuffer);
      d.RecordBuffer = fresh;
      d.Capacity = uint32_t(size);
    }
  }
  if (d.RecordBuffer && d.Capacity >= uint32_t(size)) {
    d.ReadStatus = ReadRecord(d.CursorRecord, d.RecordBuffer, uint16_t(size), d.DataStart, d.DataEnd);
    d.Modified = 0;
    d.Loaded = 1;
    if (FieldEditActive) FieldEditActive = BeginFieldEdit();
  } else {
    d.Loaded = 0;
    FieldEditActive = 0;
  }
  UpdateCommands();
}

// The cursor ---------------------------------------------------------------------

void ObjectView::MoveCursor(int32_t record, int32_t item, int32_t column, bool keepVisible) {
  ObjectDescriptor& d = Descriptor;
  // The field edit is ended while the cursor is still on its item, before any of the position
  // fields change.
  if (FieldEditActive) EndFieldEdit();
  record = std::clamp(record, 0, std::max(RecordCount() - 1, 0));
  // Leaving a record asks about unsaved changes. On a refusal the cursor stays where it was, so
  // callers cannot assume that the move took place.
  if (record != d.CursorRecord && !Valid(CmdConfirmLeave)) return;
  // An empty record still puts the cursor on item 0, never on item -1,
  // whose offset would lie before the record.
  item = std::max(std::min(item, ItemCountOf(record) - 1), 0);
  // With several items in a row, the item alone decides the column and the argument is ignored.
  // With one per row the item number is also the row number, which is why it is passed to
  // ItemsInRow as the row.
  if (ItemsPerRow > 1)
    column = item % ItemsPerRow;
  else
    column = std::max(std::min(column, ItemsInRow(record, item) - 1), 0);
  FieldEditActive = 0;
  if (OneRecordMode && record != TopRecord) {
    TopRecord = record;
    TopRow = -1;
  }
  CursorRow = ItemsPerRow < 2 ? item : item / ItemsPerRow;
  CursorColumn = column;
  d.CursorItem = item;
  if (record != d.CursorRecord || !d.Loaded) {
    d.CursorRecord = record;
    LoadCursorRecord();
    RecordLoaded(d.RecordBuffer);
  }
  if (keepVisible) ScrollToCursor();
  CursorMoved(d.RecordBuffer);
  if (State & SfEditMode) {
    FieldEditActive = BeginFieldEdit();
    if (FieldEditActive) Cursor.x = int16_t(FieldEdit.Column);
    // Placed after ScrollToCursor, so that the screen row is worked out for the rows now shown.
    SetCursor(Cursor.x, ScreenRowOf(d.CursorRecord, CursorRow));
  }
  if (State & SfSelected) PostEvent(EvCommand, CmdUpdateCommands, reinterpret_cast<intptr_t>(this));
  SyncScrollBars();
}

void ObjectView::SetPosition(int32_t record, int32_t item, int32_t column, bool keepVisible) {
  ObjectDescriptor& d = Descriptor;
  if (ItemsPerRow > 1 && item >= 0) column = item % ItemsPerRow;
  // Block mode makes each move extend the block. For a Shift key the caller sets Extending and
  // clears it afterwards, so it is reset here only in block mode.
  if (BlockMode) Extending = 1;
  auto anchorAtCursor = [&d] {
    d.AnchorRecord = d.BlockBeginRecord = d.BlockEndRecord = d.CursorRecord;
    d.AnchorOffset = d.BlockBeginOffset = d.BlockEndOffset = d.CursorOffset;
  };
  // Without Extending the block is collapsed onto the old cursor before the move and onto the new
  // one after it. Begin then equals end, and UpdateCommands finds an empty block, which cannot be
  // copied or filled.
  if (!Extending) anchorAtCursor();
  MoveCursor(record, item, column, keepVisible);
  if (!Extending) anchorAtCursor();
  if (BlockMode) Extending = 0;
  UpdateCommands();
  DrawView();
  // The partner's records are physical sectors, so the sector serves as its record number. A
  // position without a sector sends it to the disk's last sector. The partner's own Partner must
  // not lead back to this view, or the calls would never end.
  if (Partner) {
    int32_t sector = -1, sectorOffset = 0;
    PhysicalPosition(d.CursorRecord, d.CursorOffset, sector, sectorOffset);
    if (sector != -1)
      Partner->SetPosition(sector, Partner->ItemOfOffset(sector, sectorOffset), 0, true);
    else if (d.Disk)
      Partner->SetPosition(d.Disk->TotalSectors - 1, 0, 0, true);
  }
  // Sent even when MoveCursor refused to leave the record, so the receiver should take the
  // position from the view.
  MessageToOwner(EvCommand, CmdCursorSectorChanged, reinterpret_cast<intptr_t>(this));
}

void ObjectView::UpdateSelection() {
  ObjectDescriptor& d = Descriptor;
  d.CursorOffset = OffsetOfItem(d.CursorRecord, d.CursorItem);
  if (Extending) {
    // The block runs from the earlier to the later of anchor and cursor. With 4-byte items, anchor
    // offset 8 and cursor offset 4 give begin 4 and end 8; the rounding below moves the end to 12,
    // so both items are inside.
    if (!Before(d.AnchorRecord, d.AnchorOffset, d.CursorRecord, d.CursorOffset)) {
      d.BlockBeginRecord = d.CursorRecord;
      d.BlockBeginOffset = d.CursorOffset;
      d.BlockEndRecord = d.AnchorRecord;
      d.BlockEndOffset = d.AnchorOffset;
    } else {
      d.BlockBeginRecord = d.AnchorRecord;
      d.BlockBeginOffset = d.AnchorOffset;
      d.BlockEndRecord = d.CursorRecord;
      d.BlockEndOffset = d.CursorOffset;
    }
  }
  // Whole items: from the first byte of the begin's item to past the end's.
  d.BlockBeginOffset = OffsetOfItem(d.BlockBeginRecord, ItemOfOffset(d.BlockBeginRecord, d.BlockBeginOffset));
  // The end is exclusive. Rounding an already rounded end adds another item, so it has to be set
  // anew from the anchor or the cursor before each pass.
  d.BlockEndOffset = OffsetOfItem(d.BlockEndRecord, ItemOfOffset(d.BlockEndRecord, d.BlockEndOffset) + 1);
}

bool ObjectView::CursorInLoadedRecord() const {
  const ObjectDescriptor& d = Descriptor;
  // The sign is tested first because a negative offset would turn into a huge value in the
  // unsigned comparison.
  return d.Loaded && d.RecordBuffer && d.CursorOffset >= 0 && uint32_t(d.CursorOffset) < d.RecordLength;
}

void ObjectView::UpdateCommands() { CurrentObjectViewEdition().UpdateCommands(*this); }

void ObjectViewEdition::UpdateCommands(ObjectView& v) {
  // Command states are shared by the whole program, so only the focused view may set them.
  if (!(v.State & SfFocused)) return;
  const ObjectDescriptor& d = v.Descriptor;
  const bool edit = (v.State & SfEditMode) != 0;
  EnableCommand(CmdSelectBlock, true);
  EnableCommand(CmdDiscardChanges, true);
  EnableCommand(CmdSearchString, true);
  // Filling works on the loaded record alone: the block must be non-empty, begin and end in the
  // cursor's record and not run past its length.
  EnableCommand(CmdFillZeroSelection,
                edit && d.Loaded && d.BlockBeginRecord == d.CursorRecord && d.BlockEndRecord == d.CursorRecord &&
                    d.BlockBeginOffset >= 0 && d.BlockBeginOffset < d.BlockEndOffset &&
                    uint32_t(d.BlockEndOffset) <= d.RecordLength);
  // A block may be copied if it is non-empty and ends in the record where it begins or in the next
  // one: records 5 to 6 pass, 5 to 7 do not. The 64-bit sum keeps the + 1 from overflowing.
  EnableCommand(CmdCopy, Before(d.BlockBeginRecord, d.BlockBeginOffset, d.BlockEndRecord, d.BlockEndOffset) &&
                             int64_t(d.BlockEndRecord) <= int64_t(d.BlockBeginRecord) + 1);
  EnableCommand(CmdPaste, edit && Clipboard.Data != nullptr && v.CursorInLoadedRecord());
  // Text typed into an open field counts as a change even before it has reached the record.
  EnableCommand(CmdWriteChanges, (v.FieldEditActive && v.FieldEdit.TextModified) || (d.Loaded && d.Modified));
  EnableCommand(CmdEditMode, ObjectIsSectorMapped(d));
  EnableCommand(CmdToggleSectorMode, d.Kind == ObjectKind::Stream);
  EnableCommand(CmdRecoveryFile, v.CanRecover());
}

// State, limits and validity ----------------------------------------------------

void ObjectView::SetState(uint16_t bits, bool on) {
  const uint16_t before = State;
  ScrollView::SetState(bits, on);
  const uint16_t changed = uint16_t(before ^ State);
  if (changed & SfFocused) {
    if (State & SfFocused) {
      UpdateCommands();
    } else {
      // Losing the focus ends block mode but leaves the block's begin and end as they are.
      BlockMode = 0;
      DisableCommands(ViewCommandSet());
    }
    DrawView();
    PostEvent(EvCommand, CmdUpdateCommands, reinterpret_cast<intptr_t>(this));
  }
  if (changed & SfEditMode) {
    ScrollView::SetState(SfCursorVis, (State & SfEditMode) != 0);
    UpdateCommands();
  }
}

void ObjectView::SizeLimits(Point& min, Point& max) {
  min = Point{8, int16_t(IsMainView ? 4 : 1)};
  // Leaves rows of the owner free: in an owner 25 rows high, the main view may take 22 and another
  // view 19.
  if (Owner)
    max = Point{Owner->Size.x, int16_t(Owner->Size.y - (IsMainView ? 3 : 6))};
  else
    max = Size;
}

bool ObjectView::Valid(uint16_t command) {
  if (command == 0) return ScrollView::Valid(command);
  // The open field is ended before Modified is tested, so that a change it makes to the record is
  // included in the question about saving.
  if (FieldEditActive && FieldEdit.TextModified) EndFieldEdit();
  if (Descriptor.Loaded && Descriptor.Modified) return AskSaveModified();
  return true;
}

// Events -------------------------------------------------------------------------

void ObjectView::HandleOwnEvent(Event& event) { CurrentObjectViewEdition().HandleOwnEvent(*this, event); }

namespace {

bool IsNavigationKey(KeyCode key) {
  switch (key) {
    case KbUp: case KbDown: case KbLeft: case KbRight:
    case KbHome: case KbEnd: case KbPgUp: case KbPgDn:
    case KbCtrlHome: case KbCtrlEnd: case KbCtrlPgUp: case KbCtrlPgDn:
      return true;
    default:
      return false;
  }
}

constexpr KeyCode KbCtrlIns = 0x5204;
constexpr KeyCode KbShiftIns = 0x5203;

}  // namespace

// The cursor item is settled first because the branches below rely on it. Scrolling and then the
// field editor may use up the event, which leaves EvNothing. What remains is handled here and
// cleared at the end; the early returns leave an event uncleared for others.
void ObjectViewEdition::HandleOwnEvent(ObjectView& v, Event& event) {
  v.SettleCursorItem();
  v.HandleScrollCommand(event);
  if (v.FieldEditActive && event.what == EvKeyDown) v.EditFieldKey(event);
  if (event.what == EvNothing) return;
  ObjectDescriptor& d = v.Descriptor;
  switch (event.what) {
    case EvMouseDown:
      v.HandleMouseDown(event);
      return;
    case EvKeyDown: {
      // The key's own modifier bits, not the live shift state: they belong
      // to this key even when the modifiers were released since.
      const KeyCode key = KeyCode(event.keyCode & ~KbShiftBits);
      if (IsNavigationKey(key)) {
        int32_t record = 0, item = 0, column = 0;
        if (v.NavigateKey(key, record, item, column)) {
          // Shift extends the block for this one move, block mode for each move.
          v.Extending = uint8_t(v.BlockMode || (event.keyCode & KbShiftBits));
          v.SetPosition(record, item, column, true);
          v.Extending = 0;
        }
      } else if (event.keyCode == KbEnter) {
        v.Activate(event);
      } else if (event.keyCode == KbCtrlIns) {
        v.CopySelection();
      } else if (event.keyCode == KbShiftIns) {
        if (d.CursorOffset >= 0) v.PasteClipboard();
      } else {
        // An unknown key is left uncleared, so that another view can still handle it.
        return;
      }
      break;
    }
    case EvCommand:
      switch (event.command) {
        case CmdSelectBlock:
          v.BlockMode = !v.BlockMode;
          if (v.BlockMode) {
            // Switching block mode on anchors the block at the cursor, and SetPosition to the same
            // place builds the block from there. Switching it off moves nothing, so the block
            // remains for copying until the next move without extension.
            d.AnchorRecord = d.BlockBeginRecord = d.BlockEndRecord = d.CursorRecord;
            d.AnchorOffset = d.BlockBeginOffset = d.BlockEndOffset = d.CursorOffset;
            v.SetPosition(d.CursorRecord, d.CursorItem, v.CursorColumn, true);
          }
          break;
        case CmdEditMode: v.ToggleEditMode(); break;
        case CmdFillZeroSelection: v.FillZeroSelection(); break;
        case CmdCopy: v.CopySelection(); break;
        case CmdPaste:
          if (d.CursorOffset >= 0) v.PasteClipboard();
          break;
        case CmdWriteChanges: v.SaveRecord(true); break;
        case CmdDiscardChanges: v.DiscardChanges(); break;
        case CmdToggleSectorMode: v.ToggleSectorMode(); break;
        default: return;
      }
      break;
    case EvBroadcast:
      // Every view sees the broadcast; its sector is not examined.
      if (event.command == CmdSectorWritten) {
        // A record with unsaved changes is not reloaded, since LoadCursorRecord would overwrite
        // them.
        if (d.Loaded && !d.Modified) v.LoadCursorRecord();
        v.DrawView();
      }
      return;
    default:
      return;
  }
  v.ClearEvent(event);
}
