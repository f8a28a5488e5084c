#include "shell/MainProgram.h"

#include "core/Events.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "core/Screen.h"

namespace {

// The loop runs until the program is to end. Until a drive can be chosen,
// Alt+X is the way out.
void MainLoop() {
  ShowMessageLine("Brindemar  Alt+X - quit");
  Event event;
  for (;;) {
    WaitEvent(event, EvAll, true);
    if (event.what == EvKeyDown || event.what == EvMouseDown) MessageShown = false;
    if (event.what == EvKeyDown && event.keyCode == KbAltX) return;
  }
}

}  // namespace

void MainProgram() {
  InstallHeapErrorHandler();
  InitVideo();
  InitEvents();
  MainLoop();
  IdleProc = nullptr;
  DoneEvents();
  RestoreCursorShape();
}
