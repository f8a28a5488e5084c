// The scrolling and input controls in the toolkit demo: a long list, an
// input box and each kind of message box, each behind a menu command.
//   Ctrl+P (Partitions...)      a dialog with a list of 10,000 items
//   Alt+P  (Physical Sector...) an input box for a sector number
//   About...                    a message box with OK
//   Ctrl+R (Discard changes)    Yes / No
//   Ctrl+W (Write changes)      Yes / No / Cancel, the save question
//   Del    (Remove NT file)     OK / Cancel with the focus on Cancel
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/FormatArgs.h"
#include "shell/Commands.h"
#include "shell/DiskMenu.h"
#include "ui/Commands.h"
#include "ui/Dialog.h"
#include "ui/InputBox.h"
#include "ui/ListView.h"
#include "ui/MessageBox.h"

namespace listsdemo {

class LongList : public ListView {
 public:
  explicit LongList(const Rect& bounds) : ListView(bounds, 0, SvVBar) {}
  void GetText(int32_t index, char* text, int16_t, ListColours&) override {
    std::snprintf(text, MaxItemText + 1, "Item %d", index);
  }
  void HandleOwnEvent(Event& event) override {
    if (event.what == EvKeyDown && event.keyCode == KbEnter && Focused >= 0) {
      SelectItem(Focused);
      ClearEvent(event);
      return;
    }
    ListView::HandleOwnEvent(event);
  }
};

class ListDialog : public Dialog {
 public:
  ListDialog() : Dialog(Rect(0, 0, 40, 16), "\3Long list") {
    list = new LongList(Rect(2, 2, 38, 15));
    Insert(list);
    list->SetRange(10000);
  }
  void HandleOwnEvent(Event& event) override {
    if (event.what == EvBroadcast && event.command == CmdListItemSelected) {
      ClearEvent(event);
      EndModal(CmdOk);
      return;
    }
    Dialog::HandleOwnEvent(event);
  }
  LongList* list;
};

inline const char* Answer(uint16_t result) {
  switch (result) {
    case CmdOk: return "OK";
    case CmdCancel: return "Cancel";
    case CmdYes: return "Yes";
    case CmdNo: return "No";
    default: return "?";
  }
}

// Runs the demo of command into text; false for other commands.
inline bool Run(uint16_t command, char* text, size_t size) {
  switch (command) {
    case CmdPartitions: {
      auto* dialog = new ListDialog;
      const uint16_t result = ExecuteDialog(dialog);
      if (result == CmdOk)
        std::snprintf(text, size, "List: item %d", dialog->list->Focused);
      else
        std::snprintf(text, size, "List: %s", Answer(result));
      DestroyView(dialog);
      return true;
    }
    case CmdGotoPhysicalSector: {
      static uint32_t sector = 0;
      const uint16_t result = InputBox("\3Physical sector", "Sector number:", "%lu", 0, sector);
      std::snprintf(text, size, "Sector: %lu (%s)", static_cast<unsigned long>(sector), Answer(result));
      return true;
    }
    case CmdAbout:
      std::snprintf(text, size, "Answer: %s",
                    Answer(MessageBox("\3Brindemar toolkit demo", nullptr, 0)));
      return true;
    case CmdDiscardChanges:
      std::snprintf(text, size, "Answer: %s",
                    Answer(MessageBox("\3Discard the changes?", nullptr, MbYes | MbNo)));
      return true;
    case CmdWriteChanges: {
      FormatArgs args;
      args.Push32(1234);
      std::snprintf(text, size, "Answer: %s",
                    Answer(MessageBox("\3Sector %lu was modified. Save?", args,
                                      MbYes | MbNo | MbCancel | 2)));
      return true;
    }
    case CmdRemoveNtFile:
      std::snprintf(text, size, "Answer: %s",
                    Answer(MessageBox("\3Remove the file?", nullptr, MbOk | MbCancel | 3)));
      return true;
    default:
      return false;
  }
}

}  // namespace listsdemo
