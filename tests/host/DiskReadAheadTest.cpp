// The controller's read-ahead changes nothing a caller sees: every call's
// status, count and bytes are those of the same calls without it, on images
// with injected faults and unreadable sectors, with writes in between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/Disk.h"
#include "host/Idle.h"
#include "tests/host/DiskImages.h"

using namespace host;
namespace img = disk_images;

namespace {

constexpr uint32_t Sectors = 4096;
constexpr uint32_t SectorSize = 512;

// What one call gave back.
struct Outcome {
  uint8_t status;
  bool carry;
  uint32_t count;
  std::vector<uint8_t> bytes;
  bool operator==(const Outcome&) const = default;
};

struct Call {
  uint8_t function;  // 02h, 03h, 42h, 43h
  uint64_t lba;
  uint16_t count;
  uint8_t fill;      // the byte a write writes
};

Outcome Call13(const Call& c) {
  std::vector<uint8_t> buf(size_t(c.count) * SectorSize + 16, c.function & 1 ? c.fill : 0xCC);
  Regs r;
  r.setAh(c.function);
  r.setDl(0x80);
  DiskAddressPacket p;
  if (c.function >= 0x42) {
    p.count = c.count;
    p.buffer = buf.data();
    p.lba = c.lba;
    r.packet = &p;
  } else {
    // 16 heads x 63 sectors, the controller's geometry for this size.
    uint64_t cyl = c.lba / (16 * 63), rest = c.lba % (16 * 63);
    r.setAl(uint8_t(c.count));
    r.setCh(uint8_t(cyl));
    r.setCl(uint8_t(((rest % 63) + 1) | ((cyl >> 2) & 0xC0)));
    r.setDh(uint8_t(rest / 63));
    r.buffer = buf.data();
  }
  r.bufferSize = size_t(c.count) * SectorSize;
  Int13(r);
  uint32_t count = c.function >= 0x42 ? p.count : r.al();
  if (c.function & 1) buf.clear();  // a write gives nothing back
  return {r.ah(), r.carry, count, std::move(buf)};
}

// A mixed run: sequential stretches of one-sector reads (the scan pattern),
// jumps, reads of several sectors and across the end, and writes.
std::vector<Call> MakeCalls() {
  std::mt19937 rng(21);
  std::vector<Call> calls;
  uint64_t at = 0;
  while (calls.size() < 6000) {
    uint32_t kind = rng() % 100;
    if (kind < 3) {
      at = rng() % Sectors;
    } else if (kind < 5) {
      calls.push_back({0x43, at, uint16_t(1 + rng() % 3), uint8_t(rng())});
    } else if (kind < 6) {
      calls.push_back({0x03, at % (16 * 63 * 4), 1, uint8_t(rng())});
    } else if (kind < 10) {
      uint16_t n = uint16_t(1 + rng() % (kind < 8 ? 8 : 127));
      calls.push_back({0x42, at, n, 0});
      at += n;
    } else if (kind < 12) {
      calls.push_back({0x02, at % (16 * 63 * 4), uint16_t(1 + rng() % 4), 0});
    } else {
      calls.push_back({0x42, at, 1, 0});
      ++at;
    }
    if (at >= Sectors + 2) at = Sectors - 40;  // runs that go past the end now and then
  }
  return calls;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DetachAllDisks();
    ClearDiskCallLog();
    SetDiskReadAhead(true);
  }
  void Attach(const std::string& path) {
    std::string error;
    ASSERT_TRUE(AttachDisk(0x80, path, {}, error)) << error;
  }
  // The damage both runs see: faults on calls, and sectors the medium
  // cannot read.
  static void Damage() {
    AddDiskFault(0x80, {100, 101, FaultOp::Read, 0x10, FaultWhen::Always, 0});
    AddDiskFault(0x80, {300, 300, FaultOp::Read, 0x06, FaultWhen::FirstTries, 2});
    AddDiskFault(0x80, {500, 503, FaultOp::Read, 0x80, FaultWhen::AfterCalls, 3});
    AddDiskFault(0x80, {700, 700, FaultOp::Read, 0x11, FaultWhen::Always, 0});
    AddDiskFault(0x80, {900, 905, FaultOp::Write, 0x03, FaultWhen::Always, 0});
    AddUnreadableSectors(0x80, 1500, 1500);
    AddUnreadableSectors(0x80, 2000, 2003);
    AddUnreadableSectors(0x80, 2100, 2300);
    AddUnreadableSectors(0x80, 4000, 4000);
  }
};

TEST_F(ReadAheadTest, EveryCallGivesWhatItGivesWithoutReadAhead) {
  const std::vector<Call> calls = MakeCalls();
  std::vector<Outcome> seen[2];
  std::vector<DiskCall> logs[2];
  for (int on = 0; on < 2; ++on) {
    img::Scoped image(img::Copy(img::Stamped(Sectors), on ? "ra-on" : "ra-off"));
    SetDiskReadAhead(on != 0);
    Attach(image);
    ASSERT_TRUE(ConfirmDiskWrite(0x80));
    Damage();
    ClearDiskCallLog();
    for (const Call& c : calls) seen[on].push_back(Call13(c));
    logs[on].assign(DiskCallLog().begin(), DiskCallLog().end());
    DetachAllDisks();
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  int failures = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Outcome& off = seen[0][i];
    const Outcome& on = seen[1][i];
    ASSERT_EQ(on.status, off.status) << "call " << i << " at " << calls[i].lba;
    ASSERT_EQ(on.count, off.count) << "call " << i;
    ASSERT_EQ(on.carry, off.carry) << "call " << i;
    ASSERT_TRUE(on.bytes == off.bytes) << "call " << i << " at " << calls[i].lba;
    failures += off.carry;
  }
  EXPECT_GT(failures, 0);  // the damage was met
  ASSERT_EQ(logs[0].size(), logs[1].size());
  for (size_t i = 0; i < logs[0].size(); ++i) {
    EXPECT_EQ(logs[1][i].function, logs[0][i].function);
    EXPECT_EQ(logs[1][i].lba, logs[0][i].lba);
    EXPECT_EQ(logs[1][i].count, logs[0][i].count);
    EXPECT_EQ(logs[1][i].status, logs[0][i].status);
  }
}

// A scan of one sector a call through unreadable sectors: only those fail,
// and everything around them reads right, though the window meets them.
TEST_F(ReadAheadTest, OnlyTheUnreadableSectorsFailInAScan) {
  Attach(img::Stamped(Sectors));
  Damage();
  ClearDiskFaults(0x80);
  for (uint64_t lba = 1400; lba < 2400; ++lba) {
    Outcome o = Call13({0x42, lba, 1, 0});
    bool bad = lba == 1500 || (lba >= 2000 && lba <= 2003) || (lba >= 2100 && lba <= 2300);
    ASSERT_EQ(o.status, bad ? 0x10 : 0x00) << lba;
    ASSERT_EQ(o.count, bad ? 0u : 1u) << lba;
    if (!bad) {
      ASSERT_TRUE(img::HasStamp(o.bytes.data(), lba, SectorSize)) << lba;
    }
  }
}

// The scan reads ahead in large pieces instead of once a sector.
TEST_F(ReadAheadTest, ASequentialScanReadsTheImageInLargePieces) {
  Attach(img::Stamped(Sectors));
  auto reads = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
      if (key == "syscr:") return value;
    return uint64_t(0);
  };
  uint64_t before = reads();
  for (uint64_t lba = 0; lba < Sectors; ++lba) ASSERT_EQ(Call13({0x42, lba, 1, 0}).status, 0);
  EXPECT_LT(reads() - before, Sectors / 16);
}

// A write over sectors the window holds is read back as written, through
// the extended and the classic calls.
TEST_F(ReadAheadTest, AReadAfterAWriteReturnsTheWrittenBytes) {
  img::Scoped image(img::Copy(img::Stamped(Sectors), "ra-write"));
  Attach(image);
  ASSERT_TRUE(ConfirmDiskWrite(0x80));
  for (uint64_t lba = 10; lba < 20; ++lba) ASSERT_EQ(Call13({0x42, lba, 1, 0}).status, 0);
  ASSERT_FALSE(Call13({0x43, 25, 2, 0xA5}).carry);
  ASSERT_FALSE(Call13({0x03, 27, 1, 0x5A}).carry);
  for (uint64_t lba = 20; lba < 30; ++lba) {
    Outcome o = Call13({0x42, lba, 1, 0});
    ASSERT_EQ(o.status, 0);
    uint8_t written = lba == 25 || lba == 26 ? 0xA5 : lba == 27 ? 0x5A : 0;
    if (written) {
      EXPECT_EQ(o.bytes[0], written) << lba;
    } else {
      EXPECT_TRUE(img::HasStamp(o.bytes.data(), lba, SectorSize)) << lba;
    }
  }
  EXPECT_EQ(Call13({0x02, 26, 2, 0}).bytes[SectorSize], 0x5A);
}

// What another program wrote to the image while this one waited is what
// the next read sees.
TEST_F(ReadAheadTest, AnIdleWaitDropsTheWindow) {
  img::Scoped image(img::Copy(img::Stamped(Sectors), "ra-idle"));
  Attach(image);
  for (uint64_t lba = 10; lba < 20; ++lba) ASSERT_EQ(Call13({0x42, lba, 1, 0}).status, 0);
  int fd = ::open(image.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> other(SectorSize, 0x77);
  ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 20 * SectorSize), ssize_t(SectorSize));
  ::close(fd);
  IdleWait();
  EXPECT_EQ(Call13({0x42, 20, 1, 0}).bytes[0], 0x77);
}

}  // namespace
