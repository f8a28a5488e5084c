// InputLine: edits one value of 1 to 64 bytes (a number, or a reference to a
// caller's text) as text. The value is shown through a FormatText format and
// read back through ScanText with the same format, so one control edits
// "%lu" sector numbers, "%hu" counts and "%S" file names.
//
// With "%S" the value is a pointer-sized reference to the caller's text,
// which must hold MaxLen + 1 bytes: reading back stores up to MaxLen
// characters and a NUL there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ui/View.h"

constexpr int InputValueSize = 64;
constexpr uint8_t SelectedTextAttr = 0x2F;  // white on green

class InputLine : public View {
 public:
  // Nil when the edit buffer cannot be had or dataSize exceeds the value's
  // room. maxLen 0 is derived from dataSize.
  static InputLine* Create(const Rect& bounds, uint8_t dataSize, uint16_t maxLen,
                           const char* format, bool editable);
  ~InputLine() override;

  void Draw(Canvas& canvas) override;
  void HandleOwnEvent(Event& event) override;
  void SetState(uint16_t bits, bool on) override;
  uint16_t DataSize() override { return ValueSize; }
  void GetData(std::span<std::byte> data) override;
  void SetData(std::span<const std::byte> data) override;
  bool Valid(uint16_t command) override { return View::Valid(command); }

  // The edit text (Len characters and a NUL).
  const char* Text() const { return Buffer; }

  int16_t CurPos = 0;
  char* Buffer = nullptr;  // MaxLen + 1 bytes, owned
  uint16_t Len = 0;
  int16_t FirstPos = 0;
  uint16_t MaxLen;
  uint8_t ValueSize;     // bytes of the edited value
  const char* Format;    // referenced
  alignas(8) std::byte Value[InputValueSize] = {};
  bool Modified = false;
  bool ReadOnly;
  // The whole text is selected: the line took the focus (or its value was
  // set while it had it), and the first key that types or deletes replaces
  // the text; a cursor key drops the selection.
  bool Selected = false;

 private:
  InputLine(const Rect& bounds, uint8_t dataSize, uint16_t maxLen, const char* format,
            bool editable);
  bool EditKey(const Event& event, bool& edited);
  // Drops the selection; with removeText the selected text goes too.
  void ClearSelection(bool removeText);
};

// The text length a value of dataSize bytes needs when none is given.
uint16_t DefaultInputLength(uint8_t dataSize);
