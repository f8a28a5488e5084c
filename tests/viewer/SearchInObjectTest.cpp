// The string search of a view over a sector range of a stamped image: from
// the view's cursor, across window joins, to the last sector, and the
// cursor moved to the match; Esc queued while it runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/ScriptedView.h"
#include "tests/viewer/ViewerRig.h"
#include "viewer/ObjectSearch.h"

namespace viewer_rig {
namespace {

// With 1500 sectors from sector 100, the range covers disk sectors 100 to 1599.
constexpr int32_t First = 100;  // the range's first sector on the disk
constexpr int32_t Count = 1500;

class SearchInObjectTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    image = std::make_unique<img::Scoped>(img::Copy(img::Stamped(2048), "search-view"));
    ASSERT_FALSE(image->path.empty());
    // Texts at object positions (sector, offset) of the range.
    Plant(3, 500, "across three/four");
    // Only "fo" fits at the end of sector 4, and the other seven characters begin sector 5.
    Plant(4, 512 - 2, "four/five");
    Plant(7, 512 - 4, "seven/eight");
    // These two differ only in case, so a search that ignores case finds both and a case-sensitive
    // one finds just one.
    Plant(700, 20, "Twice");
    Plant(700, 300, "twice");
    // The four characters fill bytes 508 to 511 of sector 1499, so the match ends exactly where
    // the range does.
    Plant(Count - 1, 512 - 4, "last");
    disk = OpenImage(image->path);
    ASSERT_NE(disk, nullptr);
    ObjectDescriptor slot;
    InitDescriptor(slot, nullptr, disk, ObjectKind::SectorRange);
    slot.Range.FirstSector = First;
    slot.Range.SectorCount = Count;
    slot.ViewKind = ViewKind::Hex;
    view = new ScriptedView(Rect(0, 0, 80, 25), slot, 16);
    ASSERT_NE(view, nullptr);
    // One item per byte makes item numbers equal offsets, which ExpectCursor relies on.
    view->hexLike = true;
    view->SetPosition(0, 0, 0, true);
    // This setting is global, so TearDown puts it back to 0 for the tests that follow.
    SearchCaseSensitive = 1;
  }
  void TearDown() override {
    DisposeView(view);
    SearchCaseSensitive = 0;
    ViewerTest::TearDown();
  }
  // Writes into the image file at an object position, before SetUp opens it as a disk. Plant(7,
  // 508, ...) lands at byte (100 + 7) * 512 + 508 = 55292.
  void Plant(int64_t sector, int64_t offset, const std::string& text) {
    const int fd = ::open(image->c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), off_t((First + sector) * 512 + offset)), ssize_t(text.size()));
    ::close(fd);
  }
  // Goes through the global SearchText because a search that ignores case rewrites the text in
  // upper case, and a repeated search passes the same buffer.
  bool Search(const char* text) {
    std::strcpy(SearchText, text);
    return SearchInObject(SearchText, *view);
  }
  // With 16 items per row, offset 500 must put the cursor in column 500 % 16 = 4.
  void ExpectCursor(int32_t record, int32_t offset) {
    EXPECT_EQ(view->Descriptor.CursorRecord, record);
    EXPECT_EQ(view->Descriptor.CursorOffset, offset);
    EXPECT_EQ(view->Descriptor.CursorItem, offset);
    EXPECT_EQ(view->CursorColumn, offset % 16);
  }

  std::unique_ptr<img::Scoped> image;
  PhysicalDisk* disk = nullptr;
  ScriptedView* view = nullptr;
};

TEST_F(SearchInObjectTest, TheCursorMovesToTheMatchAcrossJoinsAndInTheLastSector) {
  struct Case {
    const char* text;
    int32_t record, offset;
  } cases[] = {
      {"across three/four", 3, 500},
      {"four/five", 4, 510},
      {"seven/eight", 7, 508},
      {"last", Count - 1, 512 - 4},
  };
  for (const Case& c : cases) {
    // A search starts at the cursor, so each case goes back to the start of the range.
    view->SetPosition(0, 0, 0, true);
    ASSERT_TRUE(Search(c.text)) << c.text;
    ExpectCursor(c.record, c.offset);
    EXPECT_STREQ(MessageLine.text, " <Ctrl+G> - search next");
  }
}

TEST_F(SearchInObjectTest, AgainFromTheMatchFindsTheNextOneThenNothing) {
  SearchCaseSensitive = 0;
  ASSERT_TRUE(Search("twice"));
  EXPECT_STREQ(SearchText, "TWICE");
  ExpectCursor(700, 20);
  ASSERT_TRUE(SearchInObject(SearchText, *view));  // Ctrl+G
  ExpectCursor(700, 300);
  EXPECT_FALSE(SearchInObject(SearchText, *view));
  ExpectCursor(700, 300);
  EXPECT_STREQ(MessageLine.text, "Not found");
}

TEST_F(SearchInObjectTest, EscQueuedStopsTheSearchAndTheCursorStays) {
  view->SetPosition(10, 0, 0, true);
  // The text does exist further on, in sector 700, so a false result comes from the key and not
  // from a missing match.
  QueueEvent(KeyEvent(KbEsc));
  EXPECT_FALSE(Search("Twice"));
  ExpectCursor(10, 0);
  EXPECT_EQ(std::string(MessageLine.text).rfind(" Search cancelled at object sector ", 0), 0u) << MessageLine.text;
}

// "last" begins at offset 508, before the cursor at 511, so its start is already behind the
// search.
TEST_F(SearchInObjectTest, ACursorOnTheLastByteFindsNothing) {
  view->SetPosition(Count - 1, 511, 0, true);
  ShowMessageLine(nullptr);
  EXPECT_FALSE(Search("last"));
  EXPECT_STREQ(MessageLine.text, "Not found");
}

}  // namespace
}  // namespace viewer_rig
