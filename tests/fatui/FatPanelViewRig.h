// The FAT file panel as a view on a headless screen, over a kit volume:
// built as the document builds it, its listing run to the end idle call by
// idle call, keys handed to it as the window hands them to its focused
// child, and its title and lines read off the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Events.h"
#include "fatui/FatFilePanel.h"
#include "tests/fatui/FatPanelRig.h"
#include "tests/ui/UiRig.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectDescriptor.h"

namespace fat_panel_test {

class PanelViewTest : public ToolkitTest {
 protected:
  static constexpr int Width = 100, Height = 30;

  void SetUp() override { Start(132, 40); }
  void TearDown() override {
    FreeDescriptor(slot);
    if (panel) DestroyView(panel);
    panel = nullptr;
    mounted.reset();
    ToolkitTest::TearDown();
  }

  // The panel over the first volume of kit image `name` (or `v`), in its
  // root folder as after a mount, listed to the end.
  bool Open(const std::string& name) { return Open(VolumesOf(name).at(0)); }
  bool Open(const KitVolume& v, const FatFolderSectors* sectors = nullptr) {
    mounted = std::make_unique<MountedVolume>(v);
    if (!mounted->ok()) return false;
    state.StartAtRoot();
    panel = FatFilePanel::Create(Rect(0, 0, Width, Height), &**mounted, &state, &slot, nullptr);
    if (!panel) return false;
    panel->Sectors = sectors;
    Root().Insert(panel);
    panel->Select();
    panel->Rescan();
    Settle();
    return true;
  }
  // Idle calls until the listing ends.
  void Settle() {
    for (int i = 0; i < 100000 && panel->Scan.Mode != FatScanMode::Idle; ++i) panel->Idle();
  }
  // A key as the window hands it to its focused child; Press also lets
  // the listing it starts run to its end.
  void Send(KeyCode key) {
    Event e = KeyEvent(key);
    panel->HandleEvent(e);
  }
  void Press(KeyCode key) {
    Send(key);
    Settle();
  }
  void Down(int n) {
    for (int i = 0; i < n; ++i) Press(KbDown);
  }
  // Home, n times Down, Enter.
  void EnterLine(int n) {
    Press(KbHome);
    Down(n);
    Press(KbEnter);
  }

  std::string Row(int y) {
    panel->DrawView();
    std::string s;
    for (int x = 0; x < Width - 1; ++x) s += char(uint8_t(host::VideoMemory(host::TextSegment)[size_t(y) * 132 + size_t(x)]));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::string Title() { return Row(0).substr(std::min<size_t>(1, Row(0).size())); }
  // The list's lines, each without the blank it starts with, up to the
  // first empty one.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (int y = 2; y < Height; ++y) {
      const std::string r = Row(y);
      if (r.empty()) break;
      out.push_back(r.substr(1));
    }
    return out;
  }
  // The line whose name column reads `name`, or -1.
  int LineOf(const std::string& name) {
    const std::vector<std::string> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string n = lines[i].substr(0, std::min<size_t>(26, lines[i].size()));
      n.erase(n.find_last_not_of(' ') + 1);
      if (n == name) return int(i);
    }
    return -1;
  }

  // The commands the panel posted since the last call, in order.
  static std::vector<uint16_t> Posted() {
    std::vector<uint16_t> out;
    for (Event e; PollEvent(e, EvCommand);) out.push_back(e.command);
    return out;
  }

  std::unique_ptr<MountedVolume> mounted;
  FatPanelState state;
  ObjectDescriptor slot;  // the window's hand-over slot
  FatFilePanel* panel = nullptr;
};

}  // namespace fat_panel_test
