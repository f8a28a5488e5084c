// The volume document and file-panel bases: the header and the progress row
// on the screen, the panel's life under its document, and the sizing of the
// item arrays against the heap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "host/Heap.h"
#include "shell/FilePanelBase.h"
#include "shell/LargestFreeBlock.h"
#include "shell/VolumeDocument.h"
#include "tests/ui/ListsRig.h"
#include "ui/Splitter.h"
#include "ui/Window.h"

namespace {

using lists::ScreenRows;
using lists::RowsWithAttributes;

// Two stubs, a panel with a fixed title and a document that holds one such panel, let the base
// classes be built and drawn without a real volume. The panel tests compare text and attributes
// read back from the screen, and use free-memory counts to show that closed or failed panels are
// given back. The array tests first shape the heap into known free blocks, then compare the chosen
// sizes with worked values. The heap size is shared state, so it is set back to the default
// afterwards.
class TestPanel : public FilePanelBase {
 public:
  // Gives nullptr when the panel's header cannot be built, so callers check the result before
  // using it.
  static TestPanel* Create(const Rect& bounds, View* progress, const char* title) {
    return Built(new TestPanel(bounds, progress, title));
  }
  void Idle() override {}
  void StopScan() override {}
  void Rescan() override {}
  // dest must hold maxLength + 1 bytes. strncpy leaves no terminator when the title has maxLength
  // characters or more, so one is written at dest[maxLength].
  void GetTitle(char* dest, uint16_t maxLength) override {
    std::strncpy(dest, title_, maxLength);
    dest[maxLength] = '\0';
  }

 private:
  TestPanel(const Rect& bounds, View* progress, const char* title)
      : FilePanelBase(bounds, nullptr, progress, "Name          Size  Date"), title_(title) {}
  // Just the pointer is kept, so the text must outlive the panel; the tests pass string literals.
  const char* title_;
};

class TestDocument : public VolumeDocument {
 public:
  TestDocument() : VolumeDocument(nullptr) { Type = NtfsDocumentType; }
  void GetVolumeRange(int32_t& first, int32_t& count) override { first = 63, count = 1000; }
  int32_t LastCluster() override { return 124; }
  int32_t ClusterOfSector(int32_t) override { return -1; }
  void ShowBootSector() override {}
  void GotoCluster(int32_t) override {}
  void HandleCommand(uint16_t, intptr_t) override {}
  // While Panel is set, a second call returns it and ignores the new bounds and progress view.
  // ClosePanel sets Panel back to nullptr, which lets the next call build afresh.
  FilePanelBase* OpenFilePanel(const Rect& bounds, View* progress) override {
    if (!Panel) Panel = TestPanel::Create(bounds, progress, "\\DOCS\\REPORTS");
    return Panel;
  }
  void EnableLinkCommands(bool) override {}
};

class PanelTest : public lists::ScreenTest {
 protected:
  void TearDown() override {
    for (View* v : owned) DestroyView(v);
    lists::ScreenTest::TearDown();
  }
  // Registers a view for TearDown to destroy. Panels opened through a document must not be
  // registered, because the document destroys them itself.
  template <class T>
  T* Own(T* v) {
    owned.push_back(v);
    return v;
  }
  std::vector<View*> owned;
};

// The panel starts at column 2 and is 30 wide, so the attribute runs 2 + 30 + 48 make up the
// 80-column row. The column titles start at the panel's left edge, one cell before the title.
TEST_F(PanelTest, HeaderShowsThePanelTitleAboveTheColumnTitles) {
  auto* panel = Own(TestPanel::Create(Rect(2, 3, 32, 10), nullptr, "\\DOCS\\REPORTS\\2024\\QUARTERLY"));
  ASSERT_NE(panel, nullptr);
  Root().Insert(panel);
  // A blank, then the title cut to the header's width less one; the column
  // titles on the second row; each row filled to the edge.
  EXPECT_EQ(RowsWithAttributes(3, 5),
            "   \\DOCS\\REPORTS\\2024\\QUARTERLY\n"
            "@ 80*2 30*30 80*48\n"
            "  Name          Size  Date\n"
            "@ 80*2 8B*30 80*48\n");
  EXPECT_EQ(panel->Header->Align, AlTop);
  EXPECT_EQ(panel->Header->Bounds(), Rect(0, 0, 30, 2));
}

TEST_F(PanelTest, ProgressIsWrittenIntoTheProgressViewUntilItsNextRedraw) {
  // The splitter docks in the window's last row.
  auto* window = Own(new Window(Rect(0, 0, 60, 13), "", 0));
  auto* splitter = new Splitter(Rect(0, 12, 60, 13), AlBottom);
  window->Insert(splitter);
  Root().Insert(window);
  // Taken before the first progress text, to compare with the row after the splitter redraws
  // itself.
  const std::string bar = ScreenRows(12, 13);
  // This panel is never inserted into a window, so the text can reach the screen just through the
  // splitter passed here.
  auto* panel = Own(TestPanel::Create(Rect(0, 0, 60, 12), splitter, "\\"));
  ASSERT_NE(panel, nullptr);

  panel->ShowProgress("1234 items  56% mft processed");
  EXPECT_EQ(RowsWithAttributes(12, 13),
            "1234 items  56% mft processed\n"
            "@ 30*60 80*20\n");
  // An empty text must blank the 29 characters left by the previous one, while all 60 cells keep
  // the progress attribute.
  panel->ShowProgress("");
  EXPECT_EQ(RowsWithAttributes(12, 13), "\n@ 30*60 80*20\n");
  // Texts beyond 255 characters are cut, never written past the view.
  panel->ShowProgress(std::string(300, 'x'));
  EXPECT_EQ(ScreenRows(12, 13), std::string(60, 'x') + "\n");
  EXPECT_EQ(ScreenRows(13, 14), "\n");
  splitter->DrawView();
  EXPECT_EQ(ScreenRows(12, 13), bar);
}

TEST_F(PanelTest, ProgressWithoutAProgressViewWritesNothing) {
  auto* panel = Own(TestPanel::Create(Rect(0, 0, 40, 10), nullptr, "\\"));
  ASSERT_NE(panel, nullptr);
  Root().Insert(panel);
  // Poisoned after the insert, so that the panel's own drawing is not counted as written cells.
  PoisonScreen();
  panel->ShowProgress("12 items");
  EXPECT_EQ(WrittenCells(), 0);
}

TEST_F(PanelTest, ClosingThroughTheDocumentAndOpeningAgainBuildsANewPanel) {
  auto* window = Own(new Window(Rect(0, 0, 60, 20), "", 0));
  Root().Insert(window);
  // Measured after the window exists and before the document does, so the final comparison covers
  // just the document and its panels.
  const int32_t before = MemAvail();
  auto* document = new TestDocument;
  ASSERT_NE(document, nullptr);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    FilePanelBase* panel = document->OpenFilePanel(Rect(0, 0, 30, 18), nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(document->OpenFilePanel(Rect(0, 0, 30, 18), nullptr), panel) << "one panel at a time";
    window->Insert(panel);
    EXPECT_EQ(window->ChildCount(), 1);
    EXPECT_EQ(ScreenRows(0, 1), " \\DOCS\\REPORTS\n");
    document->ClosePanel();
    EXPECT_EQ(document->Panel, nullptr);
    EXPECT_EQ(window->ChildCount(), 0) << "the old panel left the window";
    document->ClosePanel();  // nothing left to close
  }
  // A document destroyed with its panel open takes the panel along.
  window->Insert(document->OpenFilePanel(Rect(0, 0, 30, 18), nullptr));
  delete document;
  EXPECT_EQ(window->ChildCount(), 0);
  EXPECT_EQ(MemAvail(), before) << "every panel and header went back to the heap";
}

TEST_F(PanelTest, APanelWhoseHeaderCannotBeBuiltIsNotBuilt) {
  host::SetHeapSize(4096);
  // Room for the panel object alone.
  const int32_t panelBytes = int32_t((sizeof(TestPanel) + 2 + 7) & ~size_t(7));
  MemBlock filler = MemAlloc(4096 - panelBytes - 2);
  ASSERT_NE(filler, nullptr);
  ASSERT_EQ(MemAvail(), panelBytes);
  EXPECT_EQ(TestPanel::Create(Rect(0, 0, 40, 10), nullptr, "\\"), nullptr);
  EXPECT_EQ(MemAvail(), panelBytes) << "the panel went back";
  MemFree(filler);
  host::SetHeapSize(host::DefaultHeapSize);
}

// The heap as the case sets it up: `blocks` free blocks of `bytes` each
// (kept apart by live blocks), nothing else free.
struct HeapShape {
  const char* what;
  int blocks;
  int32_t bytes;
};

class ArraySizeTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallHeapErrorHandler(); }
  void TearDown() override {
    FreeLive();
    host::SetHeapSize(host::DefaultHeapSize);
  }
  // bytes must be a multiple of 8 for the checks at the end to hold. Two blocks of 4104 need a
  // heap of 8224 bytes: 8208 end up free, the largest piece 4104. The gaps are released after
  // everything is allocated, otherwise a later allocation could reuse one.
  void Shape(const HeapShape& shape) {
    // Each free block is followed by a live granule that keeps it apart.
    host::SetHeapSize(size_t(shape.blocks) * size_t(shape.bytes + 8));
    std::vector<void*> gaps;
    for (int i = 0; i < shape.blocks; ++i) {
      gaps.push_back(host::HeapAlloc(size_t(shape.bytes)));
      live.push_back(host::HeapAlloc(8));
    }
    for (void* g : gaps) ASSERT_TRUE(host::HeapRelease(g, size_t(shape.bytes)));
    ASSERT_EQ(MemAvail(), shape.blocks * shape.bytes);
    ASSERT_EQ(MemMaxAvail(), shape.bytes);
  }
  void FreeLive() {
    for (void* b : live) host::HeapRelease(b, 8);
    live.clear();
  }
  std::vector<void*> live;
};

TEST_F(ArraySizeTest, LargestFreeBlockKeepsTwoBlocksOf4KAside) {
  constexpr int32_t Reserve = 4104;  // a 4096-byte block with its size word
  // With 78208 bytes free, setting 2 * 4104 aside leaves 70000, which is capped at FFF8h. A
  // remainder of 32 is still reported, but 24 gives 0. Eight blocks of 4000 also give 0: none can
  // hold a reserve block, although 32000 bytes are free in total.
  struct Case {
    HeapShape heap;
    uint16_t largest;
  } cases[] = {
      {{"70,000 bytes beyond the reserve", 1, 2 * Reserve + 70000}, 0xFFF8},
      {{"exactly FFF8h beyond", 1, 2 * Reserve + 0xFFF8}, 0xFFF8},
      {{"FFF0h beyond", 1, 2 * Reserve + 0xFFF0}, 0xFFF0},
      {{"104 bytes beyond", 1, 2 * Reserve + 104}, 104},
      {{"32 bytes beyond", 1, 2 * Reserve + 32}, 32},
      {{"24 bytes beyond", 1, 2 * Reserve + 24}, 0},
      {{"the reserve and nothing more", 1, 2 * Reserve}, 0},
      {{"two blocks just large enough for the reserve", 2, Reserve}, 0},
      {{"smaller blocks only", 8, 4000}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heap.what);
    Shape(c.heap);
    const int32_t before = MemAvail();
    EXPECT_EQ(LargestFreeBlock(), c.largest);
    EXPECT_EQ(MemAvail(), before) << "the reserve is given back";
    EXPECT_TRUE(host::HeapConsistent());
    // The live blocks must go before the next case resizes the heap.
    FreeLive();
  }
}

TEST_F(ArraySizeTest, ArraysTakeTheLargestBlockAndNeverFewerThan32Items) {
  constexpr int32_t Reserve = 4104;
  // A largest block of 65528 less its size word leaves 65526 bytes: 10921 items of 6, or 8190 of
  // 8. With 104 bytes just 12 items of 8 would fit, so the minimum of 32 applies and the 256 bytes
  // come out of the released reserve. At 200 bytes an item, 32 items need 6400, more than any
  // 4000-byte block.
  struct Case {
    HeapShape heap;
    uint16_t itemSize;
    uint16_t capacity;  // 0: no block
    uint32_t bytes;     // asked for
  } cases[] = {
      {{"70,000 bytes beyond the reserve", 1, 2 * Reserve + 70000}, 6, 10921, 65526},
      {{"70,000 bytes, items of 8", 1, 2 * Reserve + 70000}, 8, 8190, 65520},
      {{"100 bytes beyond the reserve", 1, 2 * Reserve + 104}, 8, 32, 256},
      {{"no reserve, smaller blocks free", 8, 4000}, 6, 32, 192},
      {{"no reserve, and 32 items do not fit", 8, 4000}, 200, 0, 0},
      {{"an item size of 0", 1, 2 * Reserve + 70000}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heap.what);
    Shape(c.heap);
    const int32_t before = MemAvail();
    // A value no case expects, so a failing call has to store 0 itself to pass.
    uint16_t capacity = 999;
    MemBlock block = AllocLargestArray(c.itemSize, capacity);
    EXPECT_EQ(capacity, c.capacity);
    EXPECT_EQ(block != nullptr, c.capacity != 0);
    if (block) {
      EXPECT_EQ(MemSize(block), c.bytes);
      MemFree(block);
    }
    EXPECT_EQ(MemAvail(), before);
    FreeLive();
  }
}

}  // namespace
