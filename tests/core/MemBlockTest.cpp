/*
 * Runs the heap's block calls on an arena of 4096 bytes and compares the free totals, block sizes
 * and contents with figures worked out by hand or by a model. A MemBlock costs its size plus a
 * 2-byte size word in front of the data, rounded up to 8, and nearly every expected number follows
 * from that. Releases must give back exactly what was taken, so tests commonly end by finding the
 * arena whole again. Wrong releases and reads outside a block end the process, so those run in
 * death tests.
 */
#include "core/MemBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "host/Heap.h"

namespace {

// Gives every test a fresh arena of 4096 bytes, which the expected figures count on, and puts the
// default size back for whatever runs next in the process.
class MemBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHeapErrorHandler();
    host::SetHeapSize(4096);
  }
  void TearDown() override { host::SetHeapSize(host::DefaultHeapSize); }
};

TEST_F(MemBlockTest, SizesAreLimitedAndRoundedToEightBytes) {
  struct Case {
    int32_t size;
    // With the size word, 6 bytes make 8 and fill one unit, 7 make 9 and take 16, 100 make 102 and
    // take 104. A refused size must take nothing.
    int32_t takes;  // bytes the heap loses, 0 for nil
  } cases[] = {{0, 0}, {-5, 0}, {1, 8}, {6, 8}, {7, 16}, {100, 104}, {65527, 0}, {70000, 0}};
  for (auto c : cases) {
    int32_t before = MemAvail();
    MemBlock b = MemAlloc(c.size);
    EXPECT_EQ(b != nullptr, c.takes != 0) << c.size;
    EXPECT_EQ(before - MemAvail(), c.takes) << c.size;
    if (b) {
      EXPECT_EQ(MemSize(b), uint32_t(c.size));
      // The data comes 2 bytes into its block, so for the data to be aligned the block itself has
      // to start 6 bytes past an 8-byte boundary.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
      MemFree(b);
      EXPECT_EQ(b, nullptr);
    }
    EXPECT_EQ(MemAvail(), before);
  }
  // 65526 is the largest size MemAlloc takes, as 65527 was refused above. It needs 65528 bytes, so
  // the arena has to grow for it.
  host::SetHeapSize(70000);
  MemBlock big = MemAlloc(65526);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(MemSize(big), 65526u);
  MemFree(big);
}

TEST_F(MemBlockTest, OutOfMemoryExactlyAtTheArenaEdge) {
  EXPECT_EQ(MemAlloc(4095), nullptr);  // 4097 bytes with the size word
  // 4094 and the size word make exactly 4096, so this one block leaves nothing, not even for a
  // single byte.
  MemBlock all = MemAlloc(4094);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(MemAvail(), 0);
  EXPECT_EQ(MemAlloc(1), nullptr);
  std::memset(all, 0xAB, 4094);  // the whole block is usable
  MemFree(all);
  EXPECT_EQ(MemAvail(), 4096);
  EXPECT_EQ(MemMaxAvail(), 4096);
}

TEST_F(MemBlockTest, ReleaseMergesWithBothNeighbours) {
  // Each block takes 1008 bytes (1002 rounded up), which leaves a tail of 4096 - 3024 = 1072.
  MemBlock a = MemAlloc(1000), b = MemAlloc(1000), c = MemAlloc(1000);
  ASSERT_TRUE(a && b && c);
  int32_t tail = MemAvail();  // beyond c
  MemFree(a);
  MemFree(c);  // merges with the tail
  // The tail and c now make one piece of 2080 bytes. The hole left by a stays apart from it,
  // because b is still live between them.
  EXPECT_EQ(MemMaxAvail(), tail + 1008);
  EXPECT_EQ(host::HeapFreeBlocks(), 2u);
  MemFree(b);  // joins all three
  EXPECT_EQ(host::HeapFreeBlocks(), 1u);
  EXPECT_EQ(MemMaxAvail(), 4096);
  EXPECT_TRUE(host::HeapConsistent());
}

TEST_F(MemBlockTest, ReallocDupAndTexts) {
  auto* p = static_cast<uint8_t*>(MemAlloc(100));
  for (int i = 0; i < 100; ++i) p[i] = uint8_t(i);
  // A refused size returns false and leaves the block, its size and the pointer as they were.
  EXPECT_FALSE(MemRealloc(p, 0));
  EXPECT_FALSE(MemRealloc(p, 65527));
  EXPECT_EQ(MemSize(p), 100u);
  // Shrinking keeps the bytes that still fit, here the first 40.
  ASSERT_TRUE(MemRealloc(p, 40));
  EXPECT_EQ(MemSize(p), 40u);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], i);
  auto* d = static_cast<uint8_t*>(MemDup(p));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(MemSize(d), 40u);
  EXPECT_EQ(std::memcmp(d, p, 40), 0);
  MemFree(d);
  MemFree(p);
  uint8_t* none = nullptr;
  ASSERT_TRUE(MemRealloc(none, 10));  // nil is allowed
  MemFree(none);

  // An empty text is copied as nil, just like a nil one, so StrFree has to accept nil.
  EXPECT_EQ(StrDup(""), nullptr);
  EXPECT_EQ(StrDup(nullptr), nullptr);
  StrFree(static_cast<char*>(nullptr));
  char* s = StrDup("Partition table");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "Partition table");
  // The text now reads as "Par". Releasing by its present length would lose the rest of the block,
  // which the last check of MemAvail would show.
  s[3] = 0;  // shortened in place: the whole copy is still released
  StrFree(s);
  EXPECT_EQ(MemAvail(), 4096);
}

// Each statement runs in a child process, so the damage it does never reaches this test's own
// heap. MemFree clears just the variable it is given, so a copy made earlier still holds the old
// address and can be released a second time.
TEST_F(MemBlockTest, BadReleasesEndWithRunTimeError204) {
  EXPECT_EXIT(
      {
        MemBlock b = MemAlloc(10);
        MemBlock copy = b;
        MemFree(b);
        MemFree(copy);
      },
      ::testing::ExitedWithCode(204), "");
  // A block from AllocBlock carries no size word, so the caller names the size at release. Naming
  // 24 for a block of 16, or 0, is an error.
  EXPECT_EXIT(FreeBlock(AllocBlock(16), 24), ::testing::ExitedWithCode(204), "");
  EXPECT_EXIT(FreeBlock(AllocBlock(16), 0), ::testing::ExitedWithCode(204), "");
  int outside = 0;
  EXPECT_EXIT(FreeBlock(&outside, 8), ::testing::ExitedWithCode(204), "");
  EXPECT_EXIT(
      {
        host::SetHeapSize(200000);
        MemBlock b = MemAllocLarge(70000);
        MemBlock copy = b;
        MemFree(b);
        MemFree(copy);
      },
      ::testing::ExitedWithCode(204), "");
  // Inside a block, but not where a block's data starts.
  EXPECT_EXIT(
      {
        auto* b = static_cast<std::byte*>(MemAlloc(100));
        MemBlock inside = b + 16;
        MemFree(inside);
      },
      ::testing::ExitedWithCode(204), "");
}

// Blocks past the 64 KB of a MemBlock, for tables that grow with a disk's
// contents: the calls for blocks take them too.
TEST_F(MemBlockTest, LargeBlocksGrowAsFarAsTheHeapAllows) {
  EXPECT_EQ(MemAllocLarge(0), nullptr);
  EXPECT_EQ(MemAllocLarge(MaxLargeBlock + 1), nullptr);
  EXPECT_EQ(MemAllocLarge(4095), nullptr) << "4095 bytes and the size word pass the arena";
  // What fits a size word is a MemBlock as MemAlloc gives it.
  MemBlock small = MemAllocLarge(100);
  // A size of 100 needs 102 bytes and takes 104, the same as from MemAlloc; the 10-byte header
  // comes only with larger sizes.
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(MemSize(small), 100u);
  EXPECT_EQ(MemAvail(), 4096 - 104);
  MemFree(small);
  host::SetHeapSize(500000);
  const int32_t all = MemAvail();
  auto* big = static_cast<uint8_t*>(MemAllocLarge(100000));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 8, 0u);
  EXPECT_EQ(MemSize(big), 100000u);
  EXPECT_EQ(all - MemAvail(), 100016) << "the size, a 10-byte header, rounded to 8";
  // The pattern repeats every 251 bytes, which divides neither 256 nor 65536, so data moved by
  // such a step would not match.
  for (uint32_t i = 0; i < 100000; ++i) big[i] = uint8_t(i % 251);
  ASSERT_TRUE(MemReallocLarge(big, 150000));
  EXPECT_EQ(MemSize(big), 150000u);
  for (uint32_t i = 0; i < 100000; ++i) ASSERT_EQ(big[i], uint8_t(i % 251)) << i;
  auto* copy = static_cast<uint8_t*>(MemDup(big));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(MemSize(copy), 150000u);
  EXPECT_EQ(std::memcmp(copy, big, 150000), 0);
  // The two blocks take 150016 bytes each, which leaves 199968 of the 500000, while the new one
  // needs 300016. The failed call keeps the old block.
  EXPECT_FALSE(MemReallocLarge(copy, 300000)) << "no room beside the two";
  EXPECT_EQ(MemSize(copy), 150000u);
  // Back to a block of a size word: the first bytes kept.
  ASSERT_TRUE(MemRealloc(copy, 100));
  EXPECT_EQ(MemSize(copy), 100u);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(copy[i], uint8_t(i % 251)) << i;
  MemFree(copy);
  MemFree(big);
  EXPECT_EQ(big, nullptr);
  EXPECT_EQ(MemAvail(), all);
  EXPECT_TRUE(host::HeapConsistent());
}

// In the sanitizer build the heap is watched: each read below lands outside
// the bytes of a live block and is the sanitizer's report.
TEST_F(MemBlockTest, TheSanitizerSeesReadsOutsideLiveBlocks) {
  if (!host::HeapPoisoned) GTEST_SKIP() << "no address sanitizer in this build";
  host::SetHeapSize(200000);
  // The volatile access keeps the compiler from dropping a read whose result goes unused.
  const auto read = [](const void* p) {
    volatile uint8_t byte = *static_cast<const volatile uint8_t*>(p);
    (void)byte;
  };
  // The address comes from a function, not a ready pointer, so that the allocation happens inside
  // the death test's child. The parent's heap stays untouched and each case starts from an empty
  // arena.
  struct Case {
    const char* what;
    const void* (*at)();
  } cases[] = {
      {"the byte after a block's size",
       [] { return static_cast<const void*>(static_cast<uint8_t*>(MemAlloc(1)) + 1); }},
      {"the byte after a block that fills its 8 bytes",
       [] { return static_cast<const void*>(static_cast<uint8_t*>(MemAlloc(6)) + 6); }},
      {"the red zone after a block's bytes",
       [] {
         auto* b = static_cast<uint8_t*>(MemAlloc(6));
         MemAlloc(6);  // the next block
         return static_cast<const void*>(b + 20);
       }},
      {"the byte after a large block",
       [] { return static_cast<const void*>(static_cast<uint8_t*>(MemAllocLarge(70000)) + 70000); }},
      {"the byte after a text copy", [] { return static_cast<const void*>(StrDup("ab") + 3); }},
      {"the byte after a block without size word",
       [] { return static_cast<const void*>(static_cast<uint8_t*>(AllocBlock(3)) + 3); }},
      {"a freed block",
       [] {
         MemBlock b = MemAlloc(100);
         // MemFree clears b, so the address is kept here first.
         const void* was = b;
         MemFree(b);
         return was;
       }},
      {"a byte of the arena never handed out",
       [] {
         auto* b = static_cast<uint8_t*>(MemAlloc(100));
         // 4000 bytes on is far past the block but still inside the arena of 200000, so it is the
         // heap's own marking that must catch the read.
         const void* beyond = b + 4000;
         MemFree(b);
         return beyond;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(read(c.at()), "use-after-poison");
  }
  // Every byte of a live block, its size word too, is the program's.
  auto* b = static_cast<uint8_t*>(MemAlloc(13));
  // Starts at -2 to take in the size word and stops at the last of the 13 bytes; the padding after
  // them is not the program's.
  for (int i = -2; i < 13; ++i) read(b + i);
  MemFree(b);
}

// Counts its live objects through the shared counter, up in the constructor and down in the
// destructor. The payload makes it so large that no more than six fit in the arena.
struct Probe : HeapObject {
  explicit Probe(int* c) : counter(c) { ++*counter; }
  ~Probe() { --*counter; }
  int* counter;
  char payload[600];
};

TEST_F(MemBlockTest, FailedNewYieldsNullWithoutConstruction) {
  int live = 0;
  std::vector<Probe*> made;
  // The loop ends when new returns null. Had the constructor run on that null as well, live would
  // be one more than the objects made.
  for (Probe* p; (p = new Probe(&live));) made.push_back(p);
  EXPECT_EQ(int(made.size()), live);
  EXPECT_EQ(made.size(), 4096 / ((sizeof(Probe) + 2 + 7) & ~7u));
  for (Probe* p : made) delete p;
  EXPECT_EQ(live, 0);
  EXPECT_EQ(MemAvail(), 4096);
  // Placement new has to keep working beside the class's own heap new. The object lies in a local
  // buffer, so its destructor is called directly and nothing is deleted.
  alignas(Probe) std::byte place[sizeof(Probe)];
  Probe* inPlace = new (place) Probe(&live);
  EXPECT_EQ(static_cast<void*>(inPlace), place);
  inPlace->~Probe();
  EXPECT_EQ(live, 0);
}

// Random allocations and releases against a shadow model: the live blocks by
// arena offset. The gaps between them are what the free list must hold
// (merged), the first gap that fits is where first fit must place the next
// block, and the totals follow from the gaps.
TEST_F(MemBlockTest, ModelOfRandomTraffic) {
  // The bytes field is what the block takes from the arena, size word and rounding included; size
  // is what was asked for.
  struct Live {
    uint8_t* data;
    int32_t size;
    uint32_t bytes;
  };
  std::map<uint32_t, Live> live;  // arena offset of the block -> block
  // The map is ordered by offset, so one walk finds the holes. Blocks of 8 bytes at offsets 0 and
  // 24 give the holes (8, 16) and (32, 4064).
  auto gaps = [&] {
    std::vector<std::pair<uint32_t, uint32_t>> g;  // offset, length
    uint32_t at = 0;
    for (auto& [offset, block] : live) {
      if (offset > at) g.emplace_back(at, offset - at);
      at = offset + block.bytes;
    }
    if (at < 4096) g.emplace_back(at, 4096 - at);
    return g;
  };
  // The fixed seed repeats the same traffic on every run, so a step number in a failure can be
  // reached again.
  std::mt19937 rng(12345);
  int failures = 0;
  for (int step = 0; step < 20000; ++step) {
    auto holes = gaps();
    // Slightly more allocations than releases keep the arena near full, where refusals and small
    // holes occur.
    if (live.empty() || rng() % 100 < 55) {
      int32_t size = int32_t(rng() % 300) + 1;
      auto bytes = uint32_t((size + 2 + 7) & ~7);
      // Stays -1 when no hole is long enough, and then MemAlloc must return nil.
      int64_t expected = -1;
      for (auto [offset, length] : holes)
        if (length >= bytes) {
          expected = offset;
          break;
        }
      auto* b = static_cast<uint8_t*>(MemAlloc(size));
      ASSERT_EQ(b != nullptr, expected >= 0) << step;
      if (!b) {
        ++failures;
        continue;
      }
      // Goes from the data back over the size word to the block's start, then to an offset in the
      // arena.
      uint32_t offset = host::PhysicalAddress(b) - 2 - host::HeapPhysicalBase;
      ASSERT_EQ(offset, expected) << "not first fit at step " << step;
      // Filled with the low byte of its size, so that a later block laid over it shows when this
      // one is checked before release.
      std::memset(b, int(size), std::size_t(size));
      live.emplace(offset, Live{b, size, bytes});
    } else {
      auto it = std::next(live.begin(), long(rng() % live.size()));
      // A copy, because MemFree clears the pointer it is given; the model's entry goes right
      // after.
      Live block = it->second;
      ASSERT_EQ(MemSize(block.data), uint32_t(block.size));
      for (int32_t i = 0; i < block.size; ++i) ASSERT_EQ(block.data[i], uint8_t(block.size)) << "overwritten";
      MemFree(block.data);
      live.erase(it);
    }
    holes = gaps();
    uint32_t total = 0, largest = 0;
    for (auto [offset, length] : holes) {
      total += length;
      largest = std::max(largest, length);
    }
    ASSERT_EQ(MemAvail(), int32_t(total)) << step;
    ASSERT_EQ(MemMaxAvail(), int32_t(largest)) << step;
    ASSERT_EQ(host::HeapFreeBlocks(), holes.size()) << "free blocks not merged at step " << step;
  }
  EXPECT_GT(failures, 100);  // the arena was full often enough to matter
  ASSERT_TRUE(host::HeapConsistent());
}

// In an empty arena first fit puts the blocks side by side, so their data lie one block length
// apart: 100 + 2, rounded to 104.
TEST_F(MemBlockTest, PhysicalAddressFollowsTheArenaOffset) {
  MemBlock a = MemAlloc(100), b = MemAlloc(100);
  EXPECT_EQ(host::PhysicalAddress(b) - host::PhysicalAddress(a), 104u);
  EXPECT_EQ(host::PhysicalAddress(a), host::HeapPhysicalBase + 2);
  MemFree(a);
  MemFree(b);
}

// Blocks of the old arena stay readable and can still be released after the switch. They count
// neither as taken from the new arena nor as given back to it.
TEST_F(MemBlockTest, BlocksOutliveAReplacedArena) {
  MemBlock old = MemAlloc(100);
  char* text = StrDup("kept");
  host::SetHeapSize(8192);
  EXPECT_EQ(MemAvail(), 8192);
  EXPECT_EQ(MemSize(old), 100u);
  MemFree(old);
  StrFree(text);
  EXPECT_EQ(MemAvail(), 8192);
}

}  // namespace
