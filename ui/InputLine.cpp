// InputLine: editing keys, horizontal scrolling, drawing and the value's
// way through FormatText and ScanText.
#include "ui/InputLine.h"

#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "core/ScanText.h"
#include "ui/Commands.h"

uint16_t DefaultInputLength(uint8_t dataSize) {
  switch (dataSize) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 8;
    case 4: return 10;
    case 5: case 6: case 7: case 8: return 20;
    default: return dataSize;
  }
}

InputLine::InputLine(const Rect& bounds, uint8_t dataSize, uint16_t maxLen, const char* format,
                     bool editable)
    : View(bounds), MaxLen(maxLen), ValueSize(dataSize), Format(format), ReadOnly(!editable) {
  EventMask = EvMouseDown | EvKeyDown;
  if (editable) {
    State |= SfCursorVis;
    Options |= OfSelectable;
  } else {
    Decor |= DcTransparent;
  }
}

InputLine* InputLine::Create(const Rect& bounds, uint8_t dataSize, uint16_t maxLen,
                             const char* format, bool editable) {
  if (dataSize > InputValueSize) return nullptr;
  if (maxLen == 0) maxLen = DefaultInputLength(dataSize);
  // CurPos and FirstPos are 16-bit signed positions in the text.
  if (maxLen == 0 || maxLen > 0x7FFF) return nullptr;
  auto* line = new InputLine(bounds, dataSize, maxLen, format, editable);
  if (!line) return nullptr;
  line->Buffer = static_cast<char*>(MemAlloc(int32_t(maxLen) + 1));
  if (!line->Buffer) {
    delete line;
    return nullptr;
  }
  line->Buffer[0] = '\0';
  return line;
}

InputLine::~InputLine() {
  if (Buffer) MemFree(Buffer);
}

// Data ---------------------------------------------------------------------------

void InputLine::SetData(std::span<const std::byte> data) {
  // Bytes beyond the value read as zeros, whatever the format asks for.
  // (data may be Value itself: Esc restores the text from it.)
  std::byte value[InputValueSize] = {};
  std::memcpy(value, data.data(), std::min<size_t>(ValueSize, data.size()));
  std::memcpy(Value, value, sizeof Value);
  FormatText(Buffer, Format ? Format : "", ArgView(Value, sizeof Value), MaxLen);
  Len = uint16_t(std::strlen(Buffer));
  CurPos = 0;
  FirstPos = 0;
  Modified = false;
  Selected = !ReadOnly && (State & SfFocused) && Len > 0;
  DrawView();
  SetCursor(0, 0);
}

void InputLine::GetData(std::span<std::byte> data) {
  const size_t n = std::min<size_t>(ValueSize, data.size());
  // Fields the text does not supply keep the value the caller had.
  std::memcpy(Value, data.data(), n);
  ScanText(Buffer, Format ? Format : "", ArgSpan(Value, ValueSize));
  // An emptied text line gives the empty text: the scan stores nothing for
  // an empty input, which would hand the caller its old text back.
  if (Len == 0 && Format && std::strcmp(Format, "%S") == 0 && n == sizeof(char*)) {
    char* text = nullptr;
    std::memcpy(&text, Value, sizeof text);
    if (text) text[0] = 0;
  }
  std::memcpy(data.data(), Value, n);
  Modified = false;
}

// Drawing ------------------------------------------------------------------------

void InputLine::Draw(Canvas& canvas) {
  Rect client;
  GetClientRect(client);
  canvas.FillRect(client, ReadOnly ? 7 : 8);
  canvas.Attr = uint16_t(AttrKeepBackground | (ReadOnly ? 0 : Modified ? 14 : 15));
  const int shown = std::min<int>(int(Len) - FirstPos, Size.x);
  if (shown > 0) {
    // Selected text: white on green, over its own cells only.
    if (Selected) canvas.Attr = SelectedTextAttr;
    canvas.WriteText(Rect(0, 0, Selected ? shown : Size.x, 1), Buffer + FirstPos, uint16_t(shown));
  }
  Cursor = Point{int16_t(CurPos - FirstPos), 0};
}

void InputLine::SetState(uint16_t bits, bool on) {
  View::SetState(bits, on);
  if (!(bits & SfFocused)) return;
  if (!ReadOnly && !(State & SfCursorVis)) View::SetState(SfCursorVis, true);
  // Taking the focus selects the value, so that typing replaces it.
  Selected = on && !ReadOnly && Len > 0;
  if (Selected) {
    CurPos = 0;
    FirstPos = 0;
  }
  DrawView();
}

void InputLine::ClearSelection(bool removeText) {
  Selected = false;
  if (!removeText) return;
  Buffer[0] = '\0';
  Len = 0;
  CurPos = 0;
  FirstPos = 0;
  Modified = true;
}

// Keys ---------------------------------------------------------------------------

void InputLine::HandleOwnEvent(Event& event) {
  if (ReadOnly || event.what != EvKeyDown) return;
  bool edited = false;
  const KeyCode key = KeyCode(event.keyCode & ~KbShiftBits);
  const bool ctrlOrAlt = (event.keyCode & (KbCtrlBit | KbAltBit)) != 0 ||
                         (ShiftState & (SsCtrl | SsAlt)) != 0;
  if (Selected) {
    // A selected value goes on the first key that types or deletes; a
    // cursor key keeps it and drops the selection. Other keys leave both.
    const bool types = event.charCode >= 32 && !ctrlOrAlt;
    if (key == KbBack || key == KbDel) {
      ClearSelection(true);
      DrawView();
      SetCursor(0, 0);
      ClearEvent(event);
      return;
    }
    if (key == KbLeft || key == KbRight || key == KbHome || key == KbEnd || types) {
      ClearSelection(types);
      edited = true;  // redrawn without the selection's colour
    }
  }
  switch (key) {
    case KbLeft:
      if (CurPos > 0) --CurPos;
      break;
    case KbRight:
      if (CurPos < Len && CurPos + 1 < MaxLen) ++CurPos;
      break;
    case KbHome: CurPos = 0; break;
    case KbEnd: CurPos = int16_t(Len); break;
    case KbBack:
      if (CurPos > 0) {
        std::memmove(Buffer + CurPos - 1, Buffer + CurPos, size_t(Len - CurPos) + 1);
        --Len;
        --CurPos;
        Modified = edited = true;
      }
      break;
    case KbDel:
      if (CurPos < Len) {
        std::memmove(Buffer + CurPos, Buffer + CurPos + 1, size_t(Len - CurPos));
        --Len;
        Modified = edited = true;
      }
      break;
    case KbEsc:
      if (Modified) {
        SetData(std::span<const std::byte>(Value, ValueSize));  // back to the value
        break;
      }
      if (State & SfModal) {
        EndModal(CmdCancel);
        break;
      }
      return;  // the owner's: a dialog cancels
    default: {
      if (event.charCode < 32 || ctrlOrAlt) return;
      if (CurPos >= MaxLen) break;  // at the very end of a full line
      const bool full = Len >= MaxLen;
      // A full line drops its last character to make room.
      const size_t keep = size_t((full ? Len - 1 : Len) - CurPos);
      std::memmove(Buffer + CurPos + 1, Buffer + CurPos, keep);
      Buffer[CurPos] = char(event.charCode);
      if (!full) ++Len;
      Buffer[Len] = '\0';
      if (CurPos + 1 < MaxLen) ++CurPos;
      Modified = edited = true;
      break;
    }
  }
  const int width = std::max<int>(1, Size.x);
  const int16_t oldFirst = FirstPos;
  if (CurPos < FirstPos)
    FirstPos = CurPos;
  else if (CurPos >= FirstPos + width)
    FirstPos = int16_t(CurPos + 1 - width);
  if (edited || FirstPos != oldFirst) DrawView();
  SetCursor(CurPos - FirstPos, 0);
  ClearEvent(event);
}
