// MessageBox: a 55 x 8 dialog with the text on three rows and its buttons
// centred below.
#include "ui/MessageBox.h"

#include <cstring>

#include "core/FormatText.h"
#include "ui/Button.h"
#include "ui/Commands.h"
#include "ui/Dialog.h"
#include "ui/StaticText.h"

uint16_t MessageBox(const char* text, const ArgView* params, MsgBoxFlags flags) {
  char message[MaxMessageText + 1];
  if (params) {
    FormatText(message, text ? text : "", *params, MaxMessageText);
  } else {
    std::strncpy(message, text ? text : "", MaxMessageText);
    message[MaxMessageText] = '\0';
  }

  auto* dialog = new Dialog(Rect(0, 0, 55, 8), "");
  if (!dialog) return CmdCancel;
  if (auto* st = new StaticText(Rect(1, 2, 54, 5), message)) dialog->Insert(st);

  if (!(flags & (MbYes | MbNo | MbCancel))) flags |= MbOk;
  struct Choice {
    uint16_t flag;
    const char* title;
    uint16_t command;
    uint8_t buttonFlags;
  };
  static constexpr Choice choices[] = {
      {MbYes, "&Yes", CmdYes, BfDefault},
      {MbNo, "&No", CmdNo, 0},
      {MbOk, "&OK", CmdOk, BfDefault},
      {MbCancel, "&Cancel", CmdCancel, 0},
  };
  int count = 0;
  for (const Choice& c : choices)
    if (flags & c.flag) ++count;
  int x = (55 - 12 * count + 2) / 2;
  Button* first = nullptr;
  for (const Choice& c : choices) {
    if (!(flags & c.flag)) continue;
    auto* button = new Button(Rect(x, 6, x + 11, 8), c.title, c.command, c.buttonFlags);
    if (button) {
      dialog->Insert(button);
      if (!first) first = button;
    }
    x += 12;
  }
  // The focus goes straight to the first button: walking from the last one
  // would land on the one before it, and Enter would answer with that.
  if ((flags & MbFocusLast) != MbFocusLast && first) first->Select();

  const uint16_t result = ExecuteDialog(dialog);
  DestroyView(dialog);
  return result;
}
