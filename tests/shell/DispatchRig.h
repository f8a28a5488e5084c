// Events through the root to a disk window, as the main loop hands them
// on, with what the handling posts; values typed into a prompt.
#pragma once

#include <string>

#include "shell/Commands.h"
#include "tests/shell/DiskWindowRig.h"

namespace window_rig {

class DispatchTest : public WindowTest {
 protected:
  // Through the root, as the main loop hands events on, then whatever the
  // handling posted.
  void Route(Event e) {
    Root().HandleEvent(e);
    Drain();
  }
  void Drain() {
    Event e;
    while (PollEvent(e, EvAll)) Root().HandleEvent(e);
  }
  void Key(KeyCode code, uint8_t ch = 0) { Route(viewer_rig::KeyEvent(code, ch)); }
  void Command(uint16_t command, intptr_t info = 0) {
    Route(viewer_rig::CommandEvent(EvCommand, command, info));
  }
  // A value typed over the prompt's text, then Enter.
  static void TypeIntoPrompt(const std::string& text) {
    using viewer_rig::KeyEvent;
    using viewer_rig::Send;
    Send(KeyEvent(KbEnd));
    for (int i = 0; i < 12; ++i) Send(KeyEvent(KbBack, 8));
    for (char c : text) Send(KeyEvent(KeyCode(CharToScanCode(uint8_t(c)) << 8), uint8_t(c)));
    Send(KeyEvent(KbEnter, 13));
  }
  // Links from the shown object to another at `record`: the view filled
  // the slot and posted the command.
  void FollowLink(ViewKind kind, int32_t record) {
    FillSlot(kind, record);
    Command(CmdShowLinkedObject, reinterpret_cast<intptr_t>(&window->DescriptorSlot));
  }
  int32_t Shown() { return window->CurrentView ? window->CurrentView->Descriptor.CursorRecord : -100; }

  const std::string floppy = disk_images::Stamped(2880);
};

}  // namespace window_rig
