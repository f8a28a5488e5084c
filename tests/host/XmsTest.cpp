// The extended memory manager as the program reaches it: int 2Fh for the
// driver and its entry point, then allocate, free and move by register.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/Xms.h"

namespace {

using host::Regs;
using host::XmsMoveStructure;

host::DriverEntry EntryPoint() {
  Regs r;
  r.ax = 0x4310;
  host::Int2F(r);
  return r.entry;
}

bool DriverPresent() {
  Regs r;
  r.ax = 0x4300;
  host::Int2F(r);
  return r.al() == 0x80;
}

class XmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::FailXmsAllocation(0);
    host::SetXmsSize(1024);
    entry = EntryPoint();
    ASSERT_NE(entry, nullptr);
  }
  void TearDown() override {
    host::FailXmsAllocation(0);
    host::SetXmsSize(host::DefaultXmsKiB);
  }

  // A driver call: 0 when AX came back 1, else the error in BL.
  uint8_t Call(uint8_t function, uint16_t& dx) {
    Regs r;
    r.ax = uint16_t(function << 8);
    r.dx = dx;
    r.setBl(0xEE);
    entry(r);
    if (r.ax == 1) {
      dx = r.dx;
      return 0;
    }
    EXPECT_EQ(r.ax, 0);
    return r.bl();
  }
  // The new block's handle, or 0 after a failure (its code in `error`).
  uint16_t Alloc(uint16_t kib, uint8_t* error = nullptr) {
    uint16_t dx = kib;
    uint8_t e = Call(0x09, dx);
    if (error) *error = e;
    return e ? 0 : dx;
  }
  uint8_t Free(uint16_t handle) { return Call(0x0A, handle); }
  uint8_t Move(const XmsMoveStructure& m, void* conventional = nullptr, std::size_t size = 0) {
    Regs r;
    r.ax = 0x0B00;
    r.packet = const_cast<XmsMoveStructure*>(&m);
    r.buffer = conventional;
    r.bufferSize = size;
    entry(r);
    return r.ax == 1 ? 0 : r.bl();
  }

  host::DriverEntry entry = nullptr;
};

TEST_F(XmsTest, MultiplexFindsTheDriverOnlyWhenItHasMemory) {
  EXPECT_TRUE(DriverPresent());
  Regs other;
  other.ax = 0x1600;  // not the driver's: comes back as it went
  host::Int2F(other);
  EXPECT_EQ(other.ax, 0x1600);
  EXPECT_EQ(other.entry, nullptr);

  uint16_t kept = Alloc(4);
  ASSERT_NE(kept, 0);
  host::SetXmsSize(0);
  EXPECT_FALSE(DriverPresent());
  EXPECT_EQ(EntryPoint(), nullptr);
  // An entry point kept from before answers nothing.
  uint16_t dx = 1;
  EXPECT_EQ(Call(0x09, dx), host::xmserr::NotImplemented);
  EXPECT_EQ(Free(kept), host::xmserr::NotImplemented);

  // A new driver knows none of the old handles.
  host::SetXmsSize(64);
  EXPECT_TRUE(DriverPresent());
  EXPECT_EQ(Free(kept), host::xmserr::InvalidHandle);
  EXPECT_EQ(host::XmsFreeKiB(), 64u);
}

TEST_F(XmsTest, AllocateAndFreeKeepTheTotalAndTheHandles) {
  // Steps on a 1024 KiB driver; `slot` names a handle kept between steps.
  enum Op { Alloc_, Free_, FreeRaw, Other };
  struct Step {
    const char* name;
    Op op;
    uint16_t arg;  // KiB for Alloc_, a raw handle for FreeRaw, the function for Other
    int slot;
    uint8_t error;  // 0: success
    uint32_t freeAfter;
  } steps[] = {
      {"half", Alloc_, 512, 0, 0, 512},
      {"the other half", Alloc_, 512, 1, 0, 0},
      {"nothing left", Alloc_, 1, 2, host::xmserr::OutOfMemory, 0},
      {"a zero-length block needs no memory", Alloc_, 0, 3, 0, 0},
      {"free the first half", Free_, 0, 0, 0, 512},
      {"free it again", Free_, 0, 0, host::xmserr::InvalidHandle, 512},
      {"handle 0", FreeRaw, 0, -1, host::xmserr::InvalidHandle, 512},
      {"handle FFFFh", FreeRaw, 0xFFFF, -1, host::xmserr::InvalidHandle, 512},
      {"more than is free", Alloc_, 513, 4, host::xmserr::OutOfMemory, 512},
      {"exactly what is free", Alloc_, 512, 5, 0, 0},
      {"free the zero-length block", Free_, 0, 3, 0, 0},
      {"query free memory is not offered", Other, 0x08, -1, host::xmserr::NotImplemented, 0},
      {"nor lock", Other, 0x0C, -1, host::xmserr::NotImplemented, 0},
  };
  std::array<uint16_t, 6> handles{};
  std::vector<uint16_t> given;
  for (const Step& s : steps) {
    uint8_t error = 0;
    switch (s.op) {
      case Alloc_:
        handles[size_t(s.slot)] = Alloc(s.arg, &error);
        if (!error) given.push_back(handles[size_t(s.slot)]);
        break;
      case Free_: error = Free(handles[size_t(s.slot)]); break;
      case FreeRaw: error = Free(s.arg); break;
      case Other: {
        uint16_t dx = 0;
        error = Call(uint8_t(s.arg), dx);
        break;
      }
    }
    EXPECT_EQ(error, s.error) << s.name;
    EXPECT_EQ(host::XmsFreeKiB(), s.freeAfter) << s.name;
  }
  // Every handle is new: none is 0 or FFFFh, and a freed one does not come
  // straight back.
  for (size_t i = 0; i < given.size(); ++i) {
    EXPECT_NE(given[i], 0);
    EXPECT_NE(given[i], 0xFFFF);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(given[i], given[j]);
  }
  EXPECT_EQ(host::XmsHandlesInUse(), 2);
}

TEST_F(XmsTest, HandlesRunOutAndComeBack) {
  std::vector<uint16_t> handles;
  while (handles.size() < host::XmsHandleCount) {
    uint16_t h = Alloc(0);
    ASSERT_NE(h, 0) << handles.size();
    handles.push_back(h);
  }
  uint8_t error = 0;
  EXPECT_EQ(Alloc(0, &error), 0);
  EXPECT_EQ(error, host::xmserr::OutOfHandles);
  EXPECT_EQ(Free(handles[10]), 0);
  EXPECT_NE(Alloc(1), 0);
}

TEST_F(XmsTest, RefusedAllocationChangesNothing) {
  host::FailXmsAllocation(2);
  uint16_t first = Alloc(100);
  EXPECT_NE(first, 0);
  uint8_t error = 0;
  EXPECT_EQ(Alloc(100, &error), 0);
  EXPECT_EQ(error, host::xmserr::OutOfMemory);
  EXPECT_EQ(host::XmsFreeKiB(), 924u);
  EXPECT_EQ(host::XmsHandlesInUse(), 1);
  EXPECT_NE(Alloc(100), 0);
}

TEST_F(XmsTest, MovesStopAtTheEdgesOfBlocksAndBuffers) {
  // Each case on a new driver: two blocks of 1 KiB and, for the records of a
  // full table (131072 records of 9 bytes moved 10 at a time), 1152 KiB.
  enum Memory : uint8_t { Conventional, Block, Other, Records, Unknown };
  struct Case {
    const char* name;
    uint32_t length;
    Memory from;
    uint32_t fromOffset;
    Memory to;
    uint32_t toOffset;
    std::size_t bufferSize;  // conventional memory given; 0: none
    uint8_t error;
  } cases[] = {
      {"to the block's last byte", 10, Block, 1014, Conventional, 0, 16, 0},
      {"two bytes past it", 10, Block, 1016, Conventional, 0, 16, host::xmserr::InvalidLength},
      {"nothing from the very end", 0, Block, 1024, Conventional, 0, 16, 0},
      {"an offset past the end", 2, Block, 1026, Conventional, 0, 16, host::xmserr::InvalidSourceOffset},
      {"an odd length", 9, Block, 0, Conventional, 0, 16, host::xmserr::InvalidLength},
      {"an odd length between blocks", 1, Block, 0, Other, 0, 0, host::xmserr::InvalidLength},
      {"into the block's end", 16, Conventional, 0, Block, 1008, 16, 0},
      {"past the destination's end", 16, Conventional, 0, Block, 1010, 16, host::xmserr::InvalidLength},
      {"a destination offset past the end", 2, Conventional, 0, Block, 2048, 16, host::xmserr::InvalidDestOffset},
      {"more than the buffer holds", 18, Conventional, 0, Block, 0, 16, host::xmserr::InvalidLength},
      {"out past the buffer's end", 4, Block, 0, Conventional, 14, 16, host::xmserr::InvalidLength},
      {"an offset past the buffer", 2, Conventional, 18, Block, 0, 16, host::xmserr::InvalidSourceOffset},
      {"handle 0 without a buffer", 2, Conventional, 0, Block, 0, 0, host::xmserr::InvalidSourceHandle},
      {"to handle 0 without a buffer", 2, Block, 0, Conventional, 0, 0, host::xmserr::InvalidDestHandle},
      {"an unknown source", 2, Unknown, 0, Conventional, 0, 16, host::xmserr::InvalidSourceHandle},
      {"an unknown destination", 2, Block, 0, Unknown, 0, 16, host::xmserr::InvalidDestHandle},
      {"block to block, whole", 1024, Block, 0, Other, 0, 0, 0},
      {"the last whole record", 10, Records, 131070 * 9, Conventional, 0, 16, 0},
      {"the last record of a full table", 10, Records, 131071 * 9, Conventional, 0, 16,
       host::xmserr::InvalidLength},
  };
  for (const Case& c : cases) {
    host::SetXmsSize(2048);
    std::array<uint16_t, 5> handle{0, Alloc(1), Alloc(1), Alloc(1152), 0};
    handle[Unknown] = uint16_t(handle[Records] + 100);
    std::array<uint8_t, 16> buffer;
    buffer.fill(0x11);
    uint8_t error = Move({c.length, handle[c.from], c.fromOffset, handle[c.to], c.toOffset},
                         c.bufferSize ? buffer.data() : nullptr, c.bufferSize);
    EXPECT_EQ(error, c.error) << c.name;
    if (!error) continue;
    // A refused move touches nothing.
    for (uint8_t b : buffer) EXPECT_EQ(b, 0x11) << c.name;
    for (Memory m : {Block, Other}) {
      std::vector<uint8_t> all(1024);
      ASSERT_EQ(Move({1024, handle[m], 0, 0, 0}, all.data(), all.size()), 0);
      for (uint8_t b : all) ASSERT_EQ(b, 0xF6) << c.name;
    }
  }
}

TEST_F(XmsTest, HandleZeroMovesBothWays) {
  uint16_t block = Alloc(2);
  ASSERT_NE(block, 0);
  std::array<uint8_t, 8> fresh{};
  ASSERT_EQ(Move({8, block, 2040, 0, 0}, fresh.data(), fresh.size()), 0);
  for (uint8_t b : fresh) EXPECT_EQ(b, 0xF6);  // a new block is not zeroed

  // Out of conventional memory at an offset into the buffer, and back.
  const char text[] = "0123456789abcdef";
  std::vector<uint8_t> out(text, text + 16);
  ASSERT_EQ(Move({10, 0, 4, block, 1023}, out.data(), out.size()), 0);  // an odd offset is fine
  std::vector<uint8_t> in(16, 0);
  ASSERT_EQ(Move({12, block, 1022, 0, 2}, in.data(), in.size()), 0);
  EXPECT_EQ(std::string(in.begin(), in.end()), std::string("\0\0\xF6" "456789abcd\xF6\0\0", 16));

  // Overlapping moves inside one block and inside the buffer.
  ASSERT_EQ(Move({10, block, 1023, block, 1025}, nullptr, 0), 0);
  ASSERT_EQ(Move({12, block, 1023, 0, 0}, in.data(), in.size()), 0);
  EXPECT_EQ(std::string(in.begin(), in.begin() + 12), "45456789abcd");
  ASSERT_EQ(Move({8, 0, 0, 0, 2}, in.data(), in.size()), 0);
  EXPECT_EQ(std::string(in.begin(), in.begin() + 12), "4545456789cd");
}

// HOST_XMS gives the total in KiB; a text it cannot take leaves the default.
TEST(XmsSetting, SizesFromTheEnvironmentText) {
  const struct {
    const char* text;
    std::optional<uint32_t> kib;
  } cases[] = {
      {"0", 0u},          {"2048", 2048u},        {"2048K", 2048u},  {"64k", 64u},
      {"64M", 65536u},    {"4096M", 4194304u},    {"4194304", 4194304u},
      {"4194305", std::nullopt},                  {"4097M", std::nullopt},
      {"99999999999999999999", std::nullopt},     {"", std::nullopt},
      {"-1", std::nullopt}, {"64MB", std::nullopt}, {"M", std::nullopt},
      {" 64", std::nullopt}, {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::XmsSizeSetting(c.text), c.kib) << (c.text ? c.text : "nil");
}

// The driver this process starts with comes from HOST_XMS (a new process
// for each, so that no test has made the driver yet).
TEST(XmsSetting, TheEnvironmentMakesTheDriver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* text;
    const char* said;
  } cases[] = {
      {"0", "present 0 entry 0 total 0"},
      {"2M", "present 1 entry 1 total 2048"},
      {"lots", "present 1 entry 1 total 65536"},
  };
  for (const auto& c : cases) {
    const char* text = c.text;
    EXPECT_EXIT(
        {
          setenv("HOST_XMS", text, 1);
          Regs r;
          r.ax = 0x4300;
          host::Int2F(r);
          Regs e;
          e.ax = 0x4310;
          host::Int2F(e);
          std::fprintf(stderr, "present %d entry %d total %u\n", r.al() == 0x80, e.entry != nullptr,
                       unsigned(host::XmsSizeKiB()));
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), c.said)
        << text;
  }
}

}  // namespace
