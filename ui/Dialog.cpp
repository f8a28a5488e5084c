/*
 * Turns close requests, Enter, Esc and the standard button commands into the end of a modal run.
 * Esc posts CmdCancel, which comes back as a command and reaches EndModal. ExecuteDialog wraps
 * that run with the transfer of the data record.
 */
#include "ui/Dialog.h"

#include "ui/ScreenView.h"

Dialog::Dialog(const Rect& bounds, const char* dialogTitle)
    : Window(bounds, dialogTitle, WfMove | WfClose) {
  Options |= OfCenterX | OfCenterY;
  DragMode &= uint8_t(~DmGrow);
  Decor = DcTitleBar | DcShadow;
}

void Dialog::HandleOwnEvent(Event& event) {
  // Replaced before Window sees it, so closing takes the same path as Cancel.
  if (event.what == EvCommand && event.command == CmdClose) event.command = CmdCancel;
  Window::HandleOwnEvent(event);
  if (event.what == EvKeyDown) {
    if (event.keyCode == KbEnter) {
      PostEvent(EvBroadcast, CmdDefault, reinterpret_cast<intptr_t>(this));
      ClearEvent(event);
    } else if (event.keyCode == KbEsc) {
      PostEvent(EvCommand, CmdCancel, reinterpret_cast<intptr_t>(this));
      ClearEvent(event);
    }
  }
  // Relies on CmdOk, CmdCancel, CmdYes and CmdNo being consecutive, 10 to 13.
  if (event.what == EvCommand && event.command >= CmdOk && event.command <= CmdNo) {
    EndModal(event.command);
    ClearEvent(event);
  }
}

bool Dialog::Valid(uint16_t command) {
  if (command == CmdCancel) return true;
  return Window::Valid(command);
}

uint16_t ExecuteDialog(Dialog* dialog, std::span<std::byte> data) {
  if (dialog == nullptr) return CmdCancel;
  if (!data.empty()) dialog->SetData(data);
  uint16_t result = ExecView(dialog);
  if (result != CmdCancel && !data.empty()) dialog->GetData(data);
  return result;
}
