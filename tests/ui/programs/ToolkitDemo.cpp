// The toolkit on a real terminal, for end-to-end tests: a window with the
// disk window's menu bar and a dialog with each control. Choosing
// " &Drive..." (Alt+D) opens the dialog; " &Quit" (Alt+X) ends the program.
// The last command and the dialog's result are shown in the window. The
// lists, input and message boxes are behind the commands of ListsDemo.h.
#include <cstdio>

#include "core/Events.h"
#include "core/MemBlock.h"
#include "core/Screen.h"
#include "host/Machine.h"
#include "host/Session.h"
#include "shell/Commands.h"
#include "shell/DiskMenu.h"
#include "tests/ui/programs/ListsDemo.h"
#include "ui/Button.h"
#include "ui/ChoiceGroup.h"
#include "ui/CommandSet.h"
#include "ui/Dialog.h"
#include "ui/ScreenView.h"
#include "ui/StaticText.h"
#include "ui/Window.h"

namespace {

bool quit = false;

class DemoDialog : public Dialog {
 public:
  DemoDialog() : Dialog(Rect(0, 0, 44, 13), "Controls") {
    Insert(new Button(Rect(30, 8, 42, 10), "Cancel", CmdCancel, 0));
    Insert(new Button(Rect(30, 5, 42, 7), "&Yes", CmdYes, 0));
    Insert(new Button(Rect(30, 2, 42, 4), "O&K", CmdOk, BfDefault));
    Insert(new StaticText(Rect(2, 10, 28, 12), "\3Static text\rwraps here"));
    Insert(new ChoiceGroup(Rect(2, 6, 26, 8), CkCheck, "&Alpha\0&Beta\0", "[ ] ", "\xFB"));
    Insert(new ChoiceGroup(Rect(2, 2, 26, 5), CkRadio, "&One\0&Two\0T&hree\0", "( ) ", "\x07"));
  }
};

class DemoWindow : public Window {
 public:
  explicit DemoWindow(const Rect& bounds) : Window(bounds, "", 0) {
    InstallMenu();
    Decor = DcMenuBarRow;
    Align = AlClient;
    DragMode = 0;
    status_ = new StaticText(Rect(2, 3, 60, 4), statusText_);
    Insert(status_);
    Show("Ready");
  }
  ::Menu* CreateMenu() override { return CreateDiskMenu(); }

  void HandleOwnEvent(Event& event) override {
    if (event.what == EvCommand && event.command != CmdMenuBarItem &&
        event.command != CmdOpenSubmenu && event.command >= 20) {
      uint16_t command = event.command;
      ClearEvent(event);
      Run(command);
      return;
    }
    if (event.what == EvCommand && event.command == CmdQuit) {
      quit = true;
      ClearEvent(event);
      return;
    }
    Window::HandleOwnEvent(event);
  }

 private:
  void Show(const char* text) {
    std::snprintf(statusText_, sizeof statusText_, "%s", text);
    status_->DrawView();
  }
  void Run(uint16_t command) {
    char text[64];
    if (listsdemo::Run(command, text, sizeof text)) {
      Show(text);
      return;
    }
    if (command != CmdDrive) {
      std::snprintf(text, sizeof text, "Command %u", unsigned(command));
      Show(text);
      return;
    }
    Dialog* dialog = new DemoDialog;
    uint16_t result = ExecuteDialog(dialog);
    DestroyView(dialog);
    const char* name = result == CmdOk ? "OK" : result == CmdCancel ? "Cancel" : result == CmdYes ? "Yes" : "?";
    std::snprintf(text, sizeof text, "Dialog: %s", name);
    Show(text);
  }

  StaticText* status_;
  char statusText_[64] = "";
};

void DemoMain() {
  InstallHeapErrorHandler();
  InitVideo();
  InitToolkit();
  InitEvents();
  CommandSet.set();
  EnableCommand(CmdFillZeroSelection, false);  // one item shown dimmed
  auto* window = new DemoWindow(Rect(0, 0, int(ScreenWidth), int(ScreenHeight)));
  TheScreenView->Insert(window);
  Event event;
  while (!quit) {
    WaitEvent(event, EvAll, true);
    TheScreenView->HandleEvent(event);
  }
  DestroyView(window);
  DoneEvents();
  RestoreCursorShape();
}

}  // namespace

// The toolkit needs no drive: the machine is set up without the launcher.
int main() {
  if (!host::StartSession("toolkit-demo")) return 1;
  DemoMain();
  host::Exit(0);
}
