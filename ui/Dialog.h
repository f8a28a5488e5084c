// Dialog: the modal window. Centred when inserted, with a drop shadow; Enter
// presses the default button, Esc and Alt+F4 cancel.
#pragma once

#include <cstddef>
#include <span>

#include "ui/Window.h"

class Dialog : public Window {
 public:
  Dialog(const Rect& bounds, const char* title);

  void HandleOwnEvent(Event& event) override;
  bool Valid(uint16_t command) override;
};

// Runs dialog modally on the screen view with data as its data record (an
// empty span for none): SetData before, GetData after unless the result is
// CmdCancel. A nil dialog yields CmdCancel. The caller disposes the dialog.
uint16_t ExecuteDialog(Dialog* dialog, std::span<std::byte> data = {});

// The same with a record of the dialog's controls' values.
template <class Record>
uint16_t ExecuteDialog(Dialog* dialog, Record* record) {
  return ExecuteDialog(dialog, record != nullptr ? std::as_writable_bytes(std::span(record, 1))
                                                 : std::span<std::byte>());
}
