// The string search through an object: the sliding window over stamped
// sectors in memory, where it starts, case folding, short reads, and Esc
// and Ctrl+Break.
#include "viewer/ObjectSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "core/TextConversions.h"
#include "tests/host/DiskImages.h"
#include "tests/ui/ScriptedUi.h"

namespace {

namespace img = disk_images;

struct ReadCall {
  int32_t sector, offset;
  uint32_t count;
  bool operator==(const ReadCall&) const = default;
};

// An object of stamped sectors in memory. Sectors from failFirst to
// failLast cannot be read: a read stops before them.
class MemoryObject final : public SearchSource {
 public:
  MemoryObject(int32_t sectors, uint32_t sectorSize) : size(sectorSize), data(std::size_t(sectors) * sectorSize) {
    for (std::size_t at = 0; at < data.size(); ++at) data[at] = img::StampByte(at / size, uint32_t(at % size));
  }
  void Put(int64_t sector, int64_t offset, std::string_view text) {
    std::memcpy(data.data() + sector * size + offset, text.data(), text.size());
  }
  uint32_t ReadObjectBytes(int32_t sector, int32_t offset, uint32_t count, uint8_t* dest) override {
    reads.push_back({sector, offset, count});
    const int64_t from = int64_t(sector) * size + offset;
    int64_t end = std::min<int64_t>(from + count, int64_t(data.size()));
    if (failFirst >= 0) {
      const int64_t bad = int64_t(failFirst) * size, good = int64_t(failLast + 1) * size;
      if (from >= bad && from < good) end = from;
      if (from < bad) end = std::min(end, bad);
    }
    if (end <= from) return 0;
    std::memcpy(dest, data.data() + from, std::size_t(end - from));
    return uint32_t(end - from);
  }
  int32_t Sectors() const { return int32_t(data.size() / size); }
  bool ReadsWhole() const override { return whole; }

  uint32_t size;
  bool whole = false;  // says it reads whole (it does while nothing fails)
  std::vector<uint8_t> data;
  std::vector<ReadCall> reads;
  int32_t failFirst = -1, failLast = -1;
};

// Never stops; counts how often it was asked.
struct CountingWatch final : SearchWatch {
  bool KeepSearching(int32_t sector, int32_t) override {
    asked.push_back(sector);
    return true;
  }
  std::vector<int32_t> asked;
};

class ObjectSearchTest : public scripted::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ShowMessageLine(nullptr);
  }
  // SearchObjectSectors with text copied into SearchText.
  bool Search(SearchSource& source, int32_t total, uint32_t size, ObjectPosition start, const char* text,
              bool caseSensitive = true) {
    if (text != SearchText) std::strncpy(SearchText, text, SearchTextMax);
    found = {};
    return SearchObjectSectors(source, total, size, start, SearchText, caseSensitive, watch, found);
  }
  static std::string Message() { return MessageLine.text; }

  CountingWatch watch;
  ObjectPosition found;
};

constexpr std::string_view Target = "Brindemar \x8F\xE0\xA8\xA2\xA5\xE2 target";  // with Cyrillic

TEST_F(ObjectSearchTest, FindsTheTextAcrossEveryKindOfSectorJoin) {
  // The windows start at sectors 0, 4, 8, ...: 3/4 joins the first four
  // sectors to the shared fifth, 4/5 leaves the shared sector, 7/8 ends a
  // window. Texts of 1 and 64 bytes; sector sizes from the smallest.
  for (uint32_t size : {128u, 512u, 4096u}) {
    for (int32_t join : {1, 3, 4, 5, 7, 8, 12}) {
      for (std::string text : {std::string(Target), std::string(64, '\x07'), std::string("Qz")}) {
        MemoryObject object(24, size);
        const int64_t at = int64_t(join) * size - int64_t(text.size() / 2) - 1;  // across the join
        object.Put(0, at, text);
        ASSERT_TRUE(Search(object, object.Sectors(), size, {0, 0}, text.c_str()))
            << size << " " << join << " " << text.size();
        EXPECT_EQ(found.Sector, at / size);
        EXPECT_EQ(found.Offset, at % size);
        EXPECT_EQ(Message(), " <Ctrl+G> - search next");
      }
    }
  }
}

TEST_F(ObjectSearchTest, ATextOfOneSectorAndOneByteIsFoundAcrossAWindowJoin) {
  const uint32_t size = 128;
  std::vector<uint8_t> window(SearchWindowSectors * size);
  std::string text(size + 1, '\x01');
  text.front() = 'A';
  text.back() = 'Z';
  for (int32_t join : {4, 8}) {
    // From the last byte of sector join - 1 to the first of join + 1.
    MemoryObject object(16, size);
    object.Put(join - 1, size - 1, text);
    ObjectPosition hit;
    EXPECT_EQ(ScanObjectSectors(object, object.Sectors(), size, {0, 0},
                                {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, false, window,
                                nullptr, hit),
              SearchOutcome::Matched);
    EXPECT_EQ(hit.Sector, join - 1);
    EXPECT_EQ(hit.Offset, int32_t(size - 1));
  }
}

TEST_F(ObjectSearchTest, FindsTheTextInTheLastSectorWhateverTheObjectsLength) {
  for (int32_t sectors : {1, 2, 5, 6, 9, 10, 11, 12, 13}) {
    for (bool atTheEnd : {true, false}) {
      MemoryObject object(sectors, 512);
      const int64_t offset = atTheEnd ? 512 - int64_t(Target.size()) : 0;
      object.Put(sectors - 1, offset, Target);
      if (sectors == 1 && !atTheEnd) continue;  // that is at the cursor
      ASSERT_TRUE(Search(object, sectors, 512, {0, 0}, std::string(Target).c_str())) << sectors;
      EXPECT_EQ(found.Sector, sectors - 1);
      EXPECT_EQ(found.Offset, offset);
    }
  }
}

TEST_F(ObjectSearchTest, TheSearchStartsOneByteAfterTheCursor) {
  MemoryObject object(40, 512);
  object.Put(2, 100, "needle");
  object.Put(30, 7, "needle");
  struct Case {
    ObjectPosition start;
    ObjectPosition hit;
  } cases[] = {
      {{2, 99}, {2, 100}},   // just before
      {{2, 100}, {30, 7}},   // on its first byte: that one is passed over
      {{2, 101}, {30, 7}},   // inside it
      {{0, 1124}, {30, 7}},  // an offset past the sector, normalised to (2, 100)
      {{1, 612}, {30, 7}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Search(object, object.Sectors(), 512, c.start, "needle")) << c.start.Sector << "," << c.start.Offset;
    EXPECT_EQ(found.Sector, c.hit.Sector) << c.start.Offset;
    EXPECT_EQ(found.Offset, c.hit.Offset) << c.start.Offset;
  }
  // Searching again from the match goes on to the next, then to the end.
  ASSERT_TRUE(Search(object, object.Sectors(), 512, {0, 0}, "needle"));
  ASSERT_TRUE(Search(object, object.Sectors(), 512, found, "needle"));
  EXPECT_EQ(found.Sector, 30);
  EXPECT_FALSE(Search(object, object.Sectors(), 512, found, "needle"));
  EXPECT_EQ(Message(), "Not found");
}

TEST_F(ObjectSearchTest, TheWindowSlidesFourSectorsAndReadsEachSectorOnce) {
  MemoryObject object(15, 512);
  EXPECT_FALSE(Search(object, object.Sectors(), 512, {2, 100}, "absent"));
  const std::vector<ReadCall> want = {
      {2, 100, 5 * 512 - 100},  // the cursor's sector from the cursor on
      {7, 0, 4 * 512},          // behind the shared sector 6
      {11, 0, 4 * 512},         // sectors 11-14 (the object ends there)
  };
  EXPECT_EQ(object.reads, want);
  EXPECT_EQ(Message(), "Not found");
}

TEST_F(ObjectSearchTest, CaseInsensitiveSearchesUpperCaseTheTextAndTheData) {
  MemoryObject object(20, 512);
  object.Put(9, 500, "mIxEd Case \xAF\xE0\xA8\xA2\xA5\xE2 \xF1");  // Cyrillic "privet" and yo, small
  struct Case {
    const char* text;
    bool caseSensitive;
    bool found;
    const char* after;  // SearchText afterwards
  } cases[] = {
      {"Mixed CASE \x8F\x90\x88\x82\x85\x92 \xF0", false, true, "MIXED CASE \x8F\x90\x88\x82\x85\x92 \x85"},
      {"mixed case", false, true, "MIXED CASE"},
      {"mixed case", true, false, "mixed case"},
      {"mIxEd Case", true, true, "mIxEd Case"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Search(object, object.Sectors(), 512, {0, 0}, c.text, c.caseSensitive), c.found) << c.text;
    EXPECT_STREQ(SearchText, c.after);
    if (c.found) {
      EXPECT_EQ(found.Sector, 9);
      EXPECT_EQ(found.Offset, 500);
    }
  }
}

TEST_F(ObjectSearchTest, ANoBreakBlankInTheTextIsKeptAndMatchesEitherForm) {
  // Its upper case is NUL: the text keeps the blank (and its length), and
  // the data's blank and NUL both match it.
  MemoryObject object(8, 512);
  object.Put(3, 10, std::string_view("ab\x00" "cd", 5));
  EXPECT_TRUE(Search(object, object.Sectors(), 512, {0, 0}, "ab\xFF" "cd", false));
  EXPECT_STREQ(SearchText, "AB\xFF" "CD");
  EXPECT_EQ(found.Offset, 10);
  // Repeated with the kept text, the short "AB" does not match first.
  object.Put(1, 0, "ab--");
  EXPECT_TRUE(Search(object, object.Sectors(), 512, {0, 0}, SearchText, false));
  EXPECT_EQ(found.Sector, 3);
  // The blank alone matches the first FFh or NUL after the cursor (the
  // stamp of sector 2 has FFh at byte 253), never a byte before it.
  EXPECT_TRUE(Search(object, object.Sectors(), 512, {2, 100}, "\xFF", false));
  EXPECT_EQ(found.Sector, 2);
  EXPECT_EQ(found.Offset, 253);
}

TEST_F(ObjectSearchTest, ReadFailuresLeaveTheUnreadPartOut) {
  // Sectors 6 and 7 cannot be read. The window at 4 ends after sector 5;
  // what the buffer still holds behind it is not sector 8, so the text
  // split between the end of sector 4 and the start of sector 9 is not
  // found there; the one in sector 11 is.
  MemoryObject object(16, 512);
  object.failFirst = 6;
  object.failLast = 7;
  object.Put(4, 512 - 3, "spl");
  object.Put(9, 0, "it!");
  object.Put(11, 40, "split!");
  ASSERT_TRUE(Search(object, object.Sectors(), 512, {0, 0}, "split!"));
  EXPECT_EQ(found.Sector, 11);
  EXPECT_EQ(found.Offset, 40);
  // A text in the unreadable sectors is not found.
  object.Put(6, 100, "lost");
  EXPECT_FALSE(Search(object, object.Sectors(), 512, {0, 0}, "lost"));
}

TEST_F(ObjectSearchTest, StartsOutsideTheObjectAndOtherNonSearches) {
  MemoryObject object(10, 512);
  object.Put(0, 0, "zz");
  // At or past the end, or before the start: nothing read, no message, the
  // text left as it is.
  for (ObjectPosition start : {ObjectPosition{10, 0}, ObjectPosition{9, 512}, ObjectPosition{0, -1},
                               ObjectPosition{-1, 0}, ObjectPosition{2147483647, 2147483647}}) {
    object.reads.clear();
    EXPECT_FALSE(Search(object, 10, 512, start, "zz", false)) << start.Sector << "," << start.Offset;
    EXPECT_TRUE(object.reads.empty());
    EXPECT_EQ(Message(), "");
    EXPECT_STREQ(SearchText, "zz");
  }
  // An empty text is not found, and nothing is read for it.
  EXPECT_FALSE(Search(object, 10, 512, {0, 0}, ""));
  EXPECT_TRUE(object.reads.empty());
  EXPECT_EQ(Message(), "Not found");
  // No memory for the window: false without a message.
  ShowMessageLine(nullptr);
  host::SetHeapSize(1024);
  EXPECT_FALSE(Search(object, 10, 512, {0, 0}, "zz"));
  EXPECT_EQ(Message(), "");
  host::SetHeapSize(host::DefaultHeapSize);
}

TEST_F(ObjectSearchTest, TheWatchIsAskedEvery256Sectors) {
  MemoryObject object(1030, 512);
  EXPECT_FALSE(Search(object, object.Sectors(), 512, {3, 0}, "absent"));
  // Windows at 3, 7, ...: the 64th, 128th, ... ask.
  EXPECT_EQ(watch.asked, (std::vector<int32_t>{255, 511, 767, 1023}));
}

// A source that reads whole is searched in windows of nearly 64 KiB, read
// sector-aligned after the first: the hits are those of the five-sector
// window over the same bytes, wherever the text lies (across the joins of
// either window, in the last sector), wherever the search starts, with and
// without case folding; the watch is still asked once 256 more sectors
// were searched.
TEST_F(ObjectSearchTest, ASourceThatReadsWholeGivesTheHitsOfTheFiveSectorWindow) {
  std::mt19937 random(31);
  for (uint32_t size : {128u, 512u, 4096u}) {
    const int32_t step = WholeSearchStepSectors(size);
    EXPECT_LE(int64_t(step + 1) * size, int64_t(MaxMemBlock)) << size;
    const int32_t sectors = 3 * step + 7;
    for (int round = 0; round < 60; ++round) {
      MemoryObject object(sectors, size);
      object.whole = true;
      std::string text(round % 4 == 0 ? 64 : round % 4 == 1 ? 1 : 2 + random() % 20, '\0');
      for (char& c : text) c = char("aAbB\x85\xA5\xF1"[random() % 7]);
      const int64_t bytes = int64_t(sectors) * size;
      // Near a join of the large windows, of the small ones, or anywhere.
      int64_t at = round % 3 == 0 ? int64_t(1 + random() % 3) * step * size - int64_t(random() % text.size()) - 1
                   : round % 3 == 1 ? int64_t(1 + random() % (sectors / 4)) * 4 * size - int64_t(random() % 3)
                                    : int64_t(random() % uint64_t(bytes));
      at = std::clamp<int64_t>(at, 0, bytes - int64_t(text.size()));
      object.Put(0, at, text);
      const ObjectPosition start{int32_t(random() % uint32_t(sectors)) / 2, int32_t(random() % size)};
      const bool fold = round % 2 == 0;
      std::vector<uint8_t> pattern(text.begin(), text.end());
      if (fold) FoldCase(pattern.data(), pattern.size());
      std::vector<uint8_t> small(SearchWindowSectors * size);
      ObjectPosition want;
      const SearchOutcome outcome =
          ScanObjectSectors(object, sectors, size, start, pattern, fold, small, nullptr, want);
      object.reads.clear();
      watch.asked.clear();
      const bool hit = Search(object, sectors, size, start, text.c_str(), !fold);
      SCOPED_TRACE(testing::Message() << size << " round " << round << " at " << at);
      ASSERT_EQ(hit, outcome == SearchOutcome::Matched);
      if (hit) {
        EXPECT_EQ(found.Sector, want.Sector);
        EXPECT_EQ(found.Offset, want.Offset);
      }
      for (size_t i = 1; i < object.reads.size(); ++i) {
        EXPECT_EQ(object.reads[i].offset, 0);
        EXPECT_EQ(object.reads[i].count, uint32_t(step) * size);
      }
      if (!hit && object.reads.size() > 1) {
        for (size_t i = 0; i < watch.asked.size(); ++i) {
          // The window at which 256 x (i + 1) sectors have been searched.
          const int32_t windows = (int32_t(i + 1) * SearchReportSectors + step - 1) / step;
          EXPECT_EQ(watch.asked[i], start.Sector + (windows - 1) * step);
        }
      }
    }
  }
}

class SearchKeysTest : public ObjectSearchTest {
 protected:
  bool SearchWithKeys(MemoryObject& object) {
    MessageLineSearchWatch keys;
    std::strcpy(SearchText, "absent");
    return SearchObjectSectors(object, object.Sectors(), 512, {0, 0}, SearchText, true, keys, found);
  }
};

TEST_F(SearchKeysTest, EscStopsTheSearchAtTheNextProgressReport) {
  MemoryObject object(4096, 512);
  host::PressKey(0x01, false, 0);  // Esc, waiting in the keyboard
  EXPECT_FALSE(SearchWithKeys(object));
  EXPECT_EQ(Message(), " Search cancelled at object sector 252");
  ASSERT_FALSE(object.reads.empty());
  EXPECT_EQ(object.reads.back().sector, 253);  // nothing read after the report
}

TEST_F(SearchKeysTest, OtherKeysDoNotStopItAndCommandsStayQueued) {
  MemoryObject object(1024, 512);
  host::PressKey(0x1E, false, 0);  // A
  PostCommand(uint32_t(EvCommand) << 16 | 0x2000, 7);
  EXPECT_FALSE(SearchWithKeys(object));
  EXPECT_EQ(Message(), "Not found");
  Event e;
  ASSERT_TRUE(PollEvent(e, EvCommand));
  EXPECT_EQ(e.command, 0x2000);
  EXPECT_EQ(e.info, 7);
}

TEST_F(SearchKeysTest, CtrlBreakStopsTheSearchAndIsCleared) {
  MemoryObject object(4096, 512);
  host::PressKey(0x46, true, host::ModCtrl);  // Ctrl+Break
  EXPECT_FALSE(SearchWithKeys(object));
  EXPECT_LT(object.reads.back().sector, 4096 - 4);
  EXPECT_FALSE(BreakPressed());
}

}  // namespace
