// Windows for the toolkit tests: one that carries the disk window's menu bar
// and records what reaches it.
#pragma once

#include <vector>

#include "shell/Commands.h"
#include "shell/DiskMenu.h"
#include "ui/Window.h"

class MenuBarWindow : public Window {
 public:
  // Like the disk window: the menu-bar row and no title bar, filling its
  // owner, not movable.
  explicit MenuBarWindow(const Rect& bounds) : Window(bounds, "", 0) {
    InstallMenu();
    Decor = DcMenuBarRow;
    Align = AlClient;
    DragMode = 0;
  }
  ::Menu* CreateMenu() override { return CreateDiskMenu(); }
  void HandleOwnEvent(Event& event) override {
    if (event.what == EvCommand && event.command != CmdMenuBarItem) commands.push_back(event.command);
    if (event.what == EvMouseDown) clicks.push_back(event.where);
    Window::HandleOwnEvent(event);
  }

  std::vector<uint16_t> commands;
  std::vector<Point> clicks;
};
