// The MFT record view in the disk window, driven by keys on a kit volume
// with nothing mounted: the record search shows its hit in the view, Enter
// on an attribute line opens the attribute (CmdOpenAttribute), shown in the
// view its kind calls for (as data while the program has no directory
// view), Esc comes back; View as MFT record (Alt+F5) over any sector.
#include <gtest/gtest.h>

#include <string>

#include "host/Keyboard.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/MftRecordView.h"
#include "ntfsui/NtfsShellEdition.h"
#include "ntfsui/NtfsStreamContext.h"
#include "tests/shell/ToolsWindowRig.h"
#include "tests/support/NtfsKit.h"

namespace tools_rig {
namespace {

constexpr uint8_t Down = 0x50, F5 = 0x3F;

class MftRecordDispatchTest : public ToolsWindowTest {
 protected:
  void SetUp() override {
    ToolsWindowTest::SetUp();
    InstallNtfsShellEdition();
  }
  void Downs(int n) {
    for (int i = 0; i < n; ++i) Key(Down, 0, true);
  }
  // What the window shows now: the view's class and kind, and the main
  // attribute of a stream object.
  struct Seen {
    bool recordView = false;
    ViewKind kind = ViewKind::None;
    uint32_t type = 0;
    int32_t record = -1;
    int32_t offset = -1;
  };
  void Look() {
    Then([this] {
      Seen s;
      if (ObjectView* v = window->CurrentView) {
        s.recordView = dynamic_cast<MftRecordView*>(v) != nullptr;
        s.kind = v->Descriptor.ViewKind;
        s.record = v->Descriptor.CursorRecord;
        s.offset = v->Descriptor.CursorOffset;
        if (const NtfsStreamContext* stream = NtfsStreamOf(v->Descriptor)) s.type = stream->Attr()->Type;
      }
      seen.push_back(s);
    });
  }
  std::vector<Seen> seen;
};

TEST_F(MftRecordDispatchTest, SearchHitEnterOnAttributesEscBackAndViewAs) {
  const std::string image = ntfs_kit::Image("ntfs-c4096");
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  SpecialSearch(MftRecordItem);  // record 0 at sector 32
  Look();
  Downs(2);  // $FILE_NAME
  Key(Enter);
  Look();
  Key(Esc);
  Look();
  GotoSector(160);  // DOCS, record 64
  Key(F5, host::ModAlt);
  Look();
  Downs(4);  // $INDEX_ROOT
  Key(Enter);
  Look();
  Run();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[0].recordView);
  EXPECT_EQ(seen[0].record, 32);
  // The resident $FILE_NAME as data, the cursor on its value.
  EXPECT_EQ(seen[1].kind, ViewKind::Text);
  EXPECT_EQ(seen[1].type, AttrFileName);
  EXPECT_EQ(seen[1].offset, 0x98 + 0x18);
  EXPECT_TRUE(seen[2].recordView);
  EXPECT_EQ(seen[2].record, 32);
  EXPECT_TRUE(seen[3].recordView);
  EXPECT_EQ(seen[3].record, 160);
  // The folder's index root in the directory view, on its first line.
  EXPECT_EQ(seen[4].kind, ViewKind::NtfsDirectory);
  EXPECT_EQ(seen[4].type, AttrIndexRoot);
  EXPECT_EQ(seen[4].record, 0);
  EXPECT_EQ(seen[4].offset, 0);
}

}  // namespace
}  // namespace tools_rig
