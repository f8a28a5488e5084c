// Disk windows on a headless 80 x 25 screen over images attached to the
// emulated BIOS. The window's views come from a test edition of the shell
// whose factory builds a scripted view for every view kind (or only for the
// kinds it is told), so that the window can be tried before the real view
// classes exist and with views that refuse to be left.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "disk/DriveTable.h"
#include "host/Disk.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/FilePanelBase.h"
#include "shell/ShellEdition.h"
#include "shell/VolumeDocument.h"
#include "ui/Splitter.h"
#include "tests/support/AttachedDrive.h"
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
  int32_t RecordCount() override { return records >= 0 ? records : ScriptedView::RecordCount(); }

  int32_t records = -1;  // -1: the object's own count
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

class TestPanel : public FilePanelBase {
 public:
  static TestPanel* Create(const Rect& bounds, View* progress) { return Built(new TestPanel(bounds, progress)); }
  void Idle() override { ++idles; }
  void StopScan() override {}
  void Rescan() override {}
  void GetTitle(char* dest, uint16_t maxLength) override {
    std::strncpy(dest, "\\", maxLength);
    dest[maxLength] = '\0';
  }
  int idles = 0;

 private:
  TestPanel(const Rect& bounds, View* progress) : FilePanelBase(bounds, nullptr, progress, "Name") {
    Options |= OfSelectable;
  }
};

class TestDocument : public VolumeDocument {
 public:
  explicit TestDocument(ObjectDescriptor* slot) : VolumeDocument(slot) { Type = NtfsDocumentType; }
  void GetVolumeRange(int32_t& first, int32_t& count) override { first = 0, count = 2880; }
  int32_t LastCluster() override { return 2879; }
  int32_t ClusterOfSector(int32_t sector) override { return sector; }
  void ShowBootSector() override {}
  void GotoCluster(int32_t) override {}
  void HandleCommand(uint16_t, intptr_t) override {}
  FilePanelBase* OpenFilePanel(const Rect& bounds, View* progress) override {
    if (!Panel) Panel = TestPanel::Create(bounds, progress);
    return Panel;
  }
  void EnableLinkCommands(bool) override {}
};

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
    return drive_rig::AttachImageDrive(bios, path, options).value_or(DriveInfo{});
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
  // A plain sector range of the whole disk in the slot, cursor on `record`.
  void FillSlot(ViewKind kind, int32_t record = 0) {
    window->SetWholeDiskObject();
    window->DescriptorSlot.ViewKind = kind;
    window->DescriptorSlot.CursorRecord = record;
  }
  // A document with its panel open on the left, as the file panel command
  // leaves it, and the object view closed so that the panel has the width.
  TestPanel* OpenPanelWithoutView() {
    window->Document = new TestDocument(&window->DescriptorSlot);
    Rect r;
    window->GetClientRect(r);
    window->Panel = window->Document->OpenFilePanel(r, window->HorizontalSplitter);
    EXPECT_NE(window->Panel, nullptr);
    window->Panel->Align = AlClient;
    window->Insert(window->Panel);
    window->CloseObjectView(true);
    return static_cast<TestPanel*>(window->Panel);
  }

  DiskWindow* window = nullptr;
};

}  // namespace window_rig
