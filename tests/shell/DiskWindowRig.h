// Disk windows on a headless 80 x 25 screen over images attached to the
// emulated BIOS. The window's views come from a test edition of the shell
// whose factory builds a scripted view for every view kind (or only for the
// kinds it is told), so that the window can be tried before the real view
// classes exist and with views that refuse to be left.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "disk/DriveTable.h"
#include "host/Disk.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/ShellEdition.h"
#include "tests/viewer/ScriptedView.h"
#include "tests/viewer/ViewerRig.h"
#include "ui/Commands.h"

namespace window_rig {

using viewer_rig::ScriptedView;

class WindowTestView : public ScriptedView {
 public:
  WindowTestView(const Rect& bounds, ObjectDescriptor& d) : ScriptedView(bounds, d, 16) {
    hexLike = true;
  }
  bool Valid(uint16_t command) override;
  // As the hex/text view does: "back" is offered, the window decides.
  uint16_t GetHelpCtx() override { return helpCtx; }

  bool refuseClose = false;
  uint16_t helpCtx = 0x4000;
};

// The kinds the test edition builds (all when empty), the views built, and
// refusals that any view gives (each count is used up one refusal at a time).
struct FactoryState {
  std::set<ViewKind> kinds;
  bool failAll = false;
  int built = 0;
  int refuseQuits = 0;
  int refuseCloses = 0;
};
inline FactoryState& Factory() {
  static FactoryState state;
  return state;
}

inline bool WindowTestView::Valid(uint16_t command) {
  FactoryState& f = Factory();
  if (command == CmdClose && refuseClose) return false;
  if (command == CmdClose && f.refuseCloses > 0) return --f.refuseCloses, false;
  if (command == CmdQuit && f.refuseQuits > 0) return --f.refuseQuits, false;
  return ScriptedView::Valid(command);
}

inline ObjectView* BuildTestView(const Rect& bounds, ObjectDescriptor& d) {
  ++Factory().built;
  return new WindowTestView(bounds, d);
}

class TestEdition : public ShellEdition {
 public:
  ViewBuilder BuilderFor(ViewKind kind) override {
    FactoryState& f = Factory();
    if (f.failAll) return nullptr;
    if (!f.kinds.empty() && !f.kinds.count(kind)) return nullptr;
    return BuildTestView;
  }
};

inline TestEdition& Edition() {
  static TestEdition edition;
  return edition;
}

class WindowTest : public viewer_rig::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    Factory() = FactoryState{};
    SetShellEdition(&Edition());
  }
  void TearDown() override {
    DestroyView(window);
    window = nullptr;
    SetShellEdition(nullptr);
    ViewerTest::TearDown();
  }

  // Attaches an image as BIOS drive `bios` and returns its DriveInfo as the
  // drive dialog would (extended calls for hard disks).
  DriveInfo Attach(uint8_t bios, const std::string& path, const char* options = "") {
    host::DriveOptions o;
    std::string error;
    EXPECT_TRUE(host::ParseDriveOptions(options, o, error)) << error;
    EXPECT_TRUE(host::AttachDisk(bios, path, o, error)) << error;
    DriveTable table;
    EnumerateDrives(table);
    for (int i = 0; i < table.Count; ++i) {
      DriveInfo info = table.Drives[size_t(i)];
      if (info.BiosDrive != bios) continue;
      info.AccessMode = info.IsHardDisk ? 1 : 0;
      ComputeLogicalGeometry(info);
      return info;
    }
    ADD_FAILURE() << "drive " << int(bios) << " not found";
    return DriveInfo{};
  }
  // The window over the root's client area, inserted and drawn.
  DiskWindow* Open(const DriveInfo& drive) {
    Rect r;
    Root().GetClientRect(r);
    window = DiskWindow::Create(r, drive);
    EXPECT_NE(window, nullptr);
    if (window) Root().Insert(window);
    return window;
  }
  WindowTestView* Current() { return static_cast<WindowTestView*>(window->CurrentView); }

  DiskWindow* window = nullptr;
};

}  // namespace window_rig
