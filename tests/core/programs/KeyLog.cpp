// Shows every key event on the real terminal, one a line, for the tmux
// end-to-end test of the input path. Ctrl+Q ends it. F2 starts a loop that
// takes no events and watches only the Ctrl+Break flag, as a long walk over
// a volume does.
#include <cstdio>

#include "core/Events.h"
#include "core/Keyboard.h"
#include "core/Screen.h"
#include "host/Machine.h"
#include "host/Session.h"

int main() {
  if (!host::StartSession()) return 1;
  InitVideo();
  InitEvents();
  Rect screen(0, 0, ScreenWidth, ScreenHeight);
  ScreenClearRect(screen, 0x07);
  ScreenWriteText(0, 0, screen, "keylog ready", 0, 0x07);
  int row = 1;
  Event e;
  for (;;) {
    WaitEvent(e, EvKeyDown, true);
    char line[40];
    std::snprintf(line, sizeof line, "key %04X %02X", e.keyCode, e.charCode);
    if (row >= ScreenHeight - 1) {
      ScreenClearRect(Rect(0, 1, ScreenWidth, ScreenHeight - 1), 0x07);
      row = 1;
    }
    ScreenWriteText(0, int16_t(row++), screen, line, 0, 0x07);
    if (e.keyCode == 0x1004) break;  // Ctrl+Q
    if (e.keyCode == 0x3C00) {       // F2
      ClearBreakPressed();  // an earlier Ctrl+\ of the test left it set
      ScreenWriteText(0, int16_t(row++), screen, "busy until Ctrl+Break", 0, 0x07);
      while (!BreakPressed()) {
      }
      ClearBreakPressed();
      ScreenWriteText(0, int16_t(row++), screen, "break seen", 0, 0x07);
    }
  }
  DoneEvents();
  host::Exit(0);
}
