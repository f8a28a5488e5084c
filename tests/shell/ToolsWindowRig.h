// A disk window on the headless machine of the sector tools, with the real
// views of the edition in force, driven by keys as a user types them: the
// Tools menu opened with Alt+T and walked to its items, Ctrl+G, Ctrl+U,
// Alt+P; the forms and message boxes of the tools answered as in the tools'
// own tests. What a search shows is noted as it happens.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/MessageLine.h"
#include "disk/DriveTable.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "host/Keyboard.h"
#include "shell/DiskWindow.h"
#include "shell/ShellEdition.h"
#include "tests/shell/RecordOracle.h"
#include "tests/shell/SectorToolsRig.h"
#include "tests/support/AttachedDrive.h"
#include "ui/ScreenView.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectView.h"

namespace tools_rig {

using namespace sector_rig;

constexpr uint8_t Up = 0x48, ScanT = 0x14, ScanG = 0x22, ScanU = 0x16, ScanP = 0x19, ScanE = 0x12;

// The Tools menu's items counted from its last one (Up from the top wraps
// to the last).
enum ToolsItem : int {
  FillZeroItem = 1,
  FileToSectorsItem = 2,
  SectorsToFileItem = 3,
  SpecialSectorItem = 6,
};
// The "Search special sector" submenu's, from its last one.
enum SpecialItem : int {
  DirRecordItem = 1,
  MftRecordItem = 2,
  PartitionTableItem = 3,
  BootSectorItem = 4,
  BootSignatureItem = 5,
};

// What the window shows after a step.
struct Shown {
  int32_t record = -100;  // the object view's cursor record, -100 without a view
  int32_t first = -100;   // the first sector of its range
  ViewKind kind = ViewKind::None;
  int32_t sector = -100;  // the window's CurrentSector
  std::string message;    // the message line
};

class ToolsWindowTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    SearchType = SearchKind::None;
    DefaultViewKind = ViewKind::Text;
  }
  void TearDown() override {
    DestroyView(window);
    window = nullptr;
    SetShellEdition(nullptr);
    SearchType = SearchKind::None;
    DefaultViewKind = ViewKind::Text;
    ToolTest::TearDown();
  }

  // The image attached as BIOS drive `bios` and opened in a window that
  // fills the screen, as the drive dialog leaves it (partitions not loaded
  // at once).
  DiskWindow* OpenWindow(const std::string& image, const char* options = "", uint8_t bios = 0x80) {
    std::optional<DriveInfo> info = drive_rig::AttachImageDrive(bios, image, options);
    if (!info) return nullptr;
    info->AutoLoadPartitions = 0;
    Rect r;
    TheScreenView->GetClientRect(r);
    window = DiskWindow::Create(r, *info);
    EXPECT_NE(window, nullptr);
    if (window) TheScreenView->Insert(window);
    return window;
  }

  // Script steps: a Tools item, a special-sector search, Search again.
  static void Tools(int fromLast) {
    Key(ScanT, host::ModAlt);
    for (int i = 0; i < fromLast; ++i) Key(Up, 0, true);
    Key(Enter);
  }
  static void SpecialSearch(int fromLast) {
    Tools(SpecialSectorItem);
    for (int i = 0; i < fromLast; ++i) Key(Up, 0, true);
    Key(Enter);
  }
  static void SearchAgainKey() { Key(ScanG, host::ModCtrl); }
  // Alt+P to an absolute sector.
  static void GotoSector(int64_t sector) {
    Key(ScanP, host::ModAlt);
    ClearLine();
    Type(std::to_string(sector));
    Key(Enter);
  }
  // Notes the message box in front of the window (the text rows inside its
  // frame) as the next step, then answers it with the key.
  void Answer(uint8_t key = Enter) {
    Then([this] { boxes.push_back(BoxText()); });
    Key(key);
  }
  static std::string BoxText() {
    std::string text;
    for (int y = 10; y < 13; ++y) {
      std::string row = Row(y).substr(12, 54);
      const size_t a = row.find_first_not_of(' ');
      if (a == std::string::npos) continue;
      row = row.substr(a, row.find_last_not_of(' ') - a + 1);
      if (!text.empty()) text += "|";
      text += row;
    }
    return text;
  }

  // Notes what the window shows, as the next step.
  void Note() {
    Then([this] { shown.push_back(Now()); });
  }
  Shown Now() const {
    Shown s;
    if (ObjectView* v = window->CurrentView) {
      s.record = v->Descriptor.CursorRecord;
      s.first = v->Descriptor.Range.FirstSector;
      s.kind = v->Descriptor.ViewKind;
    }
    s.sector = window->CurrentSector;
    s.message = MessageLine.text;
    return s;
  }

  DiskWindow* window = nullptr;
  std::vector<Shown> shown;
};

}  // namespace tools_rig
