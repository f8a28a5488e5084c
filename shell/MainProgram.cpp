#include "shell/MainProgram.h"

#include "core/Events.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "core/Screen.h"
#include "shell/Commands.h"
#include "ui/CommandSet.h"
#include "ui/ScreenView.h"
#include "viewer/EncodingMenu.h"

namespace {

// The main loop. Until a drive can be chosen there is no disk window: the
// loop shows how to leave and ends on Alt+X (or CmdQuit); every other event
// goes to the root view.
void MainLoop() {
  ShowMessageLine("Brindemar  Alt+X - quit");
  Event event;
  for (;;) {
    WaitEvent(event, EvAll, true);
    if (event.what == EvKeyDown || event.what == EvMouseDown) MessageShown = false;
    if (event.what == EvKeyDown && event.keyCode == KbAltX) return;
    if (event.what == EvCommand && event.command == CmdQuit) return;
    if (event.what && TheScreenView) TheScreenView->HandleEvent(event);
  }
}

}  // namespace

void MainProgram() {
  InitObjectViewUnit();
  InstallHeapErrorHandler();
  InitVideo();
  InitToolkit();
  EnableCommand(CmdDrive, true);
  EnableCommand(CmdQuit, true);
  InitEvents();
  MainLoop();
  IdleProc = nullptr;
  DoneEvents();
  RestoreCursorShape();
}
