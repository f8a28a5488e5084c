// HexTextView: construction, the layout for every width, items, the cursor,
// typing and undoing bytes in edit mode, F2/F3 and the encoding change in
// place, and the hand-overs of Enter and Ctrl+U to the window.
#include "viewer/HexTextView.h"

#include <algorithm>

#include "viewer/DefaultViewKind.h"
#include "viewer/TextEncoding.h"
#include "viewer/ViewCommands.h"

namespace {

RecordRefOpener recordRefOpener = nullptr;

constexpr uint16_t HintBack = 0x4000;
constexpr uint16_t HintRecovery = 0x8000;
constexpr uint16_t HintGotoMftRecord = 0x121;

// A hand-over slot that still holds an object (one the window has not taken
// yet) is never filled again: what it holds would be lost.
bool SlotIsEmpty(const ObjectDescriptor& slot) {
  return slot.ViewKind == ViewKind::None && slot.RecordBuffer == nullptr && slot.Stream == nullptr;
}

int HexDigitValue(uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// A key that types: a character that is no control code, with neither Ctrl
// nor Alt held (those are commands, as in the field editor).
bool TypesCharacter(const Event& event) {
  return event.charCode >= 0x20 && (event.keyCode & (KbCtrlBit | KbAltBit)) == 0;
}

}  // namespace

void SetRecordRefOpener(RecordRefOpener opener) { recordRefOpener = opener; }

ObjectView* NewHexTextView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new HexTextView(bounds, descriptor);
}

HexTextView::HexTextView(const Rect& bounds, ObjectDescriptor& descriptor)
    : ObjectView(bounds, descriptor, 0, nullptr) {
  CurrentEncodingWide = CurrentEncoding && CurrentEncoding->Wide ? 1 : 0;
  ItemWide = CurrentEncodingWide;
  Gap = 3;
  Layout();
  // The base placed the cursor for one item a row.
  if (Descriptor.CursorItem != -1) ItemToRowCol(Descriptor.CursorRecord, Descriptor.CursorItem, CursorRow, CursorColumn);
}

// Layout -------------------------------------------------------------------------

void HexTextView::Layout() {
  const int width = Size.x;
  int perRow = 2;
  switch (Descriptor.ViewKind) {
    case ViewKind::Hex:
      CharsPerItem = 3;
      FirstItemColumn = 7;
      while (8 * perRow + 8 <= width) perRow *= 2;
      ItemsPerRow = int16_t(perRow);
      Gap = int16_t(std::min(std::max(1, width - 8 - 4 * perRow), 3));
      if (4 * perRow + FirstItemColumn + 1 == width) FirstItemColumn = 6;
      break;
    case ViewKind::Text:
      CharsPerItem = 1;
      FirstItemColumn = 7;
      while (2 * perRow + 7 < width) perRow *= 2;
      ItemsPerRow = int16_t(perRow);
      if (perRow + FirstItemColumn + 1 == width) FirstItemColumn = 6;
      break;
    default:
      break;
  }
}

int32_t HexTextView::TopRowOffset() {
  if (TopRow == -1) return -1;
  return OffsetOfItem(TopRecord, int32_t(std::min<int64_t>(int64_t(TopRow) * PerRow(), INT32_MAX)));
}

void HexTextView::RestoreTopRow(int32_t offset) {
  if (offset < 0) {
    TopRow = -1;
    return;
  }
  int32_t row = 0, column = 0;
  OffsetToRowCol(TopRecord, offset, row, column);
  TopRow = row;
}

void HexTextView::ChangeBounds(const Rect& bounds) {
  const int32_t top = TopRowOffset();
  View::ChangeBounds(bounds);
  Layout();
  RestoreTopRow(top);
  // The cursor keeps its item; its row and column follow the new layout.
  if (Descriptor.CursorItem != -1) {
    ItemToRowCol(Descriptor.CursorRecord, Descriptor.CursorItem, CursorRow, CursorColumn);
    Cursor.x = int16_t(FirstItemColumn + CharsPerItem * CursorColumn);
  }
}

void HexTextView::Relayout(ViewKind kind) {
  // The top row's byte is found with the layout it was drawn with.
  const int32_t top = TopRowOffset();
  Descriptor.ViewKind = kind;
  ItemWide = CurrentEncodingWide;
  Layout();
  RestoreTopRow(top);
  ObjectDescriptor& d = Descriptor;
  const int32_t item = ItemOfOffset(d.CursorRecord, d.CursorOffset);
  SetPosition(d.CursorRecord, item, 0, false);
  DrawView();
}

// Items --------------------------------------------------------------------------

int32_t HexTextView::ItemBytes() const {
  return Descriptor.ViewKind == ViewKind::Text && ItemWide ? 2 : 1;
}

int32_t HexTextView::OffsetOfItem(int32_t, int32_t item) {
  if (item < 0) return -1;
  switch (Descriptor.ViewKind) {
    case ViewKind::Hex: return item;
    case ViewKind::Text: return int32_t(std::min<int64_t>(int64_t(item) * ItemBytes(), INT32_MAX));
    default: return 0;
  }
}

int32_t HexTextView::ItemOfOffset(int32_t, int32_t offset) {
  if (offset < 0) return -1;
  switch (Descriptor.ViewKind) {
    case ViewKind::Hex: return offset;
    case ViewKind::Text: return offset / ItemBytes();
    default: return 0;
  }
}

int32_t HexTextView::ItemCount(int32_t, const uint8_t*, int32_t size) {
  switch (Descriptor.ViewKind) {
    case ViewKind::Hex: return std::max(size, 0);
    case ViewKind::Text: return std::max(size, 0) / ItemBytes();
    default: return 1;
  }
}

void HexTextView::GetTitle(char* text, uint16_t) {
  if (text) text[0] = '\0';
}

// The cursor ---------------------------------------------------------------------

void HexTextView::CursorMoved(uint8_t*) {
  UpdateSelection();
  Cursor.x = int16_t(FirstItemColumn + CharsPerItem * CursorColumn);
  if (State & SfEditMode) SetCursor(Cursor.x, Cursor.y);
}

// Typing -------------------------------------------------------------------------

void HexTextView::EnterChar(uint8_t ch) {
  ObjectDescriptor& d = Descriptor;
  if (!(State & SfEditMode) || !CursorInLoadedRecord()) return;
  const int32_t o = d.CursorOffset;
  uint8_t* at = d.RecordBuffer + o;
  const bool hex = d.ViewKind == ViewKind::Hex;
  const int digit = hex ? HexDigitValue(ch) : -1;
  int32_t advance = 0;  // items the cursor moves on
  if (digit >= 0) {
    if (CharsPerItem == 0 || (Cursor.x - FirstItemColumn) % CharsPerItem == 0) {
      *at = uint8_t((*at & 0x0F) | digit << 4);
      SetCursor(Cursor.x + 1, Cursor.y);
    } else {
      *at = uint8_t((*at & 0xF0) | digit);
      advance = 1;
    }
  } else {
    // The width follows the encoding itself, which is what EncodeText writes.
    const int32_t width = CurrentEncoding && CurrentEncoding->Wide ? 2 : 1;
    // A character that does not fit in the record is not stored at all.
    if (int64_t(o) + width > int64_t(d.RecordLength)) return;
    EncodeText(at, &ch, 1, CurrentEncoding);
    // In Hex an item is a byte: the cursor moves past every byte stored.
    advance = hex ? width : 1;
  }
  d.Modified = 1;
  if (advance > 0) {
    const int64_t next = int64_t(d.CursorItem) + advance;
    if (next < ItemCountOf(d.CursorRecord)) SetPosition(d.CursorRecord, int32_t(next), 0, true);
  }
  UpdateCommands();
  DrawView();
}

void HexTextView::UndoByte() {
  ObjectDescriptor& d = Descriptor;
  if (!(State & SfEditMode) || !d.Loaded || !d.RecordBuffer) return;
  const int32_t o = d.CursorOffset;
  if (o < 0) return;
  const int32_t n = ItemBytes();
  const int64_t limit = std::min<int64_t>(RecordSize(d.CursorRecord), d.RecordLength);
  if (int64_t(o) + n <= limit) {
    // Read aside first: a read that cannot be made (no memory for the
    // record) gives zeros, which must not replace the user's byte.
    uint8_t again[2] = {};
    const ObjectStatus status = ReadObjectBytes(d.CursorRecord, o, uint16_t(n), false, again);
    if (status == StatusOk || status == d.ReadStatus) std::copy_n(again, n, d.RecordBuffer + o);
  }
  if (d.CursorItem > 0) SetPosition(d.CursorRecord, d.CursorItem - 1, 0, true);
  DrawView();
}

// Events -------------------------------------------------------------------------

void HexTextView::HandleOwnEvent(Event& event) {
  ObjectView::HandleOwnEvent(event);
  switch (event.what) {
    case EvKeyDown:
      if (event.keyCode == KbBack) {
        UndoByte();
        ClearEvent(event);
      } else if (event.keyCode == KbTab || event.keyCode == KbEsc) {
        return;  // the owner's
      } else if (TypesCharacter(event)) {
        EnterChar(event.charCode);
        ClearEvent(event);
      }
      return;
    case EvCommand:
      switch (event.command) {
        case CmdViewHex:
        case CmdViewText:
          DefaultViewKind = event.command == CmdViewHex ? ViewKind::Hex : ViewKind::Text;
          Relayout(DefaultViewKind);
          ClearEvent(event);
          return;
        case CmdRecoveryFile:
          if (CanRecover() && OwnerSlot && SlotIsEmpty(*OwnerSlot) && CopyDescriptor(*OwnerSlot, Descriptor))
            PostEvent(EvCommand, CmdRecoverObject, reinterpret_cast<intptr_t>(OwnerSlot));
          ClearEvent(event);
          return;
        default:
          return;
      }
    case EvBroadcast:
      // Every view follows the encoding; the broadcast goes on.
      if (event.command == CmdEncodingChanged) Relayout(Descriptor.ViewKind);
      return;
    default:
      return;
  }
}

void HexTextView::Activate(Event&) {
  if (Descriptor.Kind != ObjectKind::Stream || !recordRefOpener || !OwnerSlot || !SlotIsEmpty(*OwnerSlot)) return;
  if (recordRefOpener(Descriptor, *OwnerSlot))
    PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
}

bool HexTextView::CanRecover() { return Descriptor.Kind == ObjectKind::Stream; }

uint16_t HexTextView::GetHelpCtx() {
  uint16_t context = HintBack;
  if (Descriptor.Kind == ObjectKind::Stream) context |= HintGotoMftRecord;
  if (CanRecover()) context |= HintRecovery;
  return context;
}
