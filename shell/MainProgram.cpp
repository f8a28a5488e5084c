#include "shell/MainProgram.h"

#include "core/Events.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "core/Screen.h"
#include "disk/SelectDriveDialog.h"
#include "host/Launcher.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/FilePanelBase.h"
#include "shell/HintLine.h"
#include "shell/MemoryIndicator.h"
#include "shell/ShellEdition.h"
#include "ui/CommandSet.h"
#include "ui/ScreenView.h"
#include "viewer/EncodingMenu.h"

DiskWindow* ActiveDiskWindow = nullptr;

void SelectDrive() {
  DriveInfo drive;
  if (!RunSelectDriveDialog(drive)) return;
  if (ActiveDiskWindow) {
    // The window accepts CmdClose only with its close flag set.
    ActiveDiskWindow->Flags |= WfClose;
    if (!ActiveDiskWindow->Valid(CmdClose)) {
      ActiveDiskWindow->Flags = 0;
      return;
    }
    DestroyView(ActiveDiskWindow);
    ActiveDiskWindow = nullptr;
  }
  // What the drive dialog or the old window left on the message line (a
  // geometry refused before this one was accepted) is not about the new
  // window: it would stay pinned on its hint row. Errors met while the new
  // window is built are shown afresh.
  ShowMessageLine(nullptr);
  MessageShown = false;
  Rect bounds;
  TheScreenView->GetClientRect(bounds);
  ActiveDiskWindow = DiskWindow::Create(bounds, drive);
  if (!ActiveDiskWindow) return;
  TheScreenView->Insert(ActiveDiskWindow);
  IdleProc = IdleHandler;
}

void IdleHandler() {
  DiskWindow* w = ActiveDiskWindow;
  if (!w) return;
  if (w->MemoryView) w->MemoryView->Update();
  if (w->HintView) w->HintView->Update();
  CurrentShellEdition().DetectionIdle();
  if (w->Panel) w->Panel->Idle();
}

namespace {

void MainLoop() {
  Event event;
  while (ActiveDiskWindow) {
    WaitEvent(event, EvAll, true);
    if (event.what == EvKeyDown || event.what == EvMouseDown) MessageShown = false;
    if (event.what == EvCommand && event.command == CmdQuit) {
      if (ActiveDiskWindow->Valid(CmdQuit)) return;
      // Refused: nothing else handles it.
      event.what = EvNothing;
    }
    if (event.what == EvCommand && event.command == CmdDrive) {
      SelectDrive();
      event.what = EvNothing;
    }
    if (!ActiveDiskWindow) return;
    if (event.what) TheScreenView->HandleEvent(event);
  }
}

}  // namespace

void MainProgram() {
  ActiveDiskWindow = nullptr;
  InitObjectViewUnit();
  InstallHeapErrorHandler();
  InitVideo();
  InitToolkit();
  EnableCommand(CmdDrive, true);
  EnableCommand(CmdQuit, true);
  InitEvents();
  // What the machine found wrong with the drives it attached.
  const std::string notice = host::StartupNotice();
  if (!notice.empty()) ShowMessageLine(notice.c_str());
  SelectDrive();
  MainLoop();
  IdleProc = nullptr;
  DoneEvents();
  RestoreCursorShape();
}
