// Hex/text views over a sector range of a private copy of a stamped image on
// a 132 x 60 screen: bytes planted at object positions, views made at any
// width and kind, keys and commands handed to them, and the encoding and
// the data view kind put back after each test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/Video.h"
#include "tests/support/CommandOutput.h"
#include "tests/viewer/ViewerRig.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/HexTextView.h"
#include "viewer/TextEncoding.h"

namespace viewer_rig {

// The standard output of a shell command, empty when it fails.
inline std::string RunCommand(const std::string& command) {
  int status = -1;
  const std::string out = test_support::CommandOutput(command, &status);
  return status == 0 ? out : "";
}

class HexViewTest : public ViewsTest<HexTextView> {
 protected:
  static constexpr int32_t First = 100;  // the range's first disk sector
  static constexpr int32_t Count = 1500;

  void SetUp() override {
    ViewsTest::SetUp();
    host::SetVideoMode(132, 60);
    InitVideo();
    InitToolkit();
    image = std::make_unique<img::Scoped>(img::Copy(img::Stamped(2048), "hexview"));
    ASSERT_FALSE(image->path.empty());
  }
  void TearDown() override {
    ViewsTest::TearDown();
    SetCurrentEncoding(nullptr);
    DefaultViewKind = ViewKind::Text;
  }

  // Bytes at an object position of the range; before the disk is opened.
  void Plant(int64_t sector, int64_t offset, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(image->c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t((First + sector) * 512 + offset)),
              ssize_t(bytes.size()));
    ::close(fd);
  }
  void Plant(int64_t sector, int64_t offset, const std::string& text) {
    Plant(sector, offset, std::vector<uint8_t>(text.begin(), text.end()));
  }
  PhysicalDisk* Disk() {
    if (!disk) disk = OpenImage(image->path);
    return disk;
  }

  // A view of `kind` at the top left, inserted, focused and positioned on
  // (record, item).
  HexTextView* Make(int width, ViewKind kind, int32_t record = 0, int32_t item = 0, int height = 60) {
    ObjectDescriptor slot;
    InitDescriptor(slot, nullptr, Disk(), ObjectKind::SectorRange);
    slot.Range.FirstSector = First;
    slot.Range.SectorCount = Count;
    slot.ViewKind = kind;
    auto* v = new HexTextView(Rect(0, 0, int16_t(width), int16_t(height)), slot);
    EXPECT_NE(v, nullptr);
    if (!v) return nullptr;
    views.push_back(v);
    Root().Insert(v);
    v->Select();
    v->SetPosition(record, item, 0, true);
    return v;
  }
  // Hands an event to the view; true when the view consumed it.
  static bool Handle(HexTextView* v, Event e) {
    v->HandleEvent(e);
    return e.what == EvNothing;
  }
  static bool Type(HexTextView* v, uint8_t ch, KeyCode modifiers = 0) {
    const uint8_t scan = CharToScanCode(ch);
    return Handle(v, KeyEvent(KeyCode(scan << 8 | modifiers), ch));
  }
  static void EditMode(HexTextView* v) { v->SetState(SfEditMode, true); }
  // The bytes of the view's loaded cursor record.
  static std::vector<uint8_t> Loaded(const HexTextView* v, int32_t offset, int32_t count) {
    const uint8_t* b = v->Descriptor.RecordBuffer + offset;
    return std::vector<uint8_t>(b, b + count);
  }

  std::unique_ptr<img::Scoped> image;
  PhysicalDisk* disk = nullptr;
};

}  // namespace viewer_rig
