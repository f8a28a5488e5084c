// InputBox: a 64 x 8 form with a label, one line and OK / Cancel.
#include "ui/InputBox.h"

#include "ui/Button.h"
#include "ui/Commands.h"
#include "ui/FormDialog.h"
#include "ui/StaticText.h"

uint16_t InputBox(const char* title, const char* label, const char* format, uint16_t maxLen,
                  uint8_t dataSize, std::span<std::byte> data) {
  auto* dialog = new FormDialog(Rect(0, 0, 64, 8), title);
  if (!dialog) return CmdCancel;
  if (auto* text = new StaticText(Rect(5, 2, 64, 3), label)) dialog->Insert(text);
  InputLine* line = dialog->AddInputLine(Rect(5, 3, 58, 4), dataSize, maxLen, format);
  if (!line) {
    DestroyView(dialog);
    return CmdCancel;
  }
  if (auto* ok = new Button(Rect(32, 5, 43, 7), "&OK", CmdOk, BfDefault)) dialog->Insert(ok);
  if (auto* cancel = new Button(Rect(47, 5, 58, 7), "&Cancel", CmdCancel, 0))
    dialog->Insert(cancel);
  // The line takes the keys from the start: typing must reach it at once.
  line->Select();
  const uint16_t result = ExecuteDialog(dialog, data);
  DestroyView(dialog);
  return result;
}
