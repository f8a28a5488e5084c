/*
 * Exercises the sector layer behind PhysicalDisk against disk images attached as BIOS drive 0x80,
 * with access modes 0 and 1. A drive test attaches an image, opens the drive, reads or writes
 * through the cached or the direct calls, and compares the result with the sector stamps or with
 * the image file. The BIOS calls are checked through Functions(), which hands over the logged
 * calls and empties the log, so setup traffic has to be drained before a measured call. Faults,
 * write confirmation and heap size belong to the host and not to the disk object, so they are set
 * before the step that depends on them. The DiskNames tests need no drive and check texts, names
 * and arithmetic.
 */
#include "disk/PhysicalDisk.h"

#include <array>
#include <cstring>
#include <vector>

#include "core/MemBlock.h"
#include "host/Heap.h"
#include "tests/disk/DiskTestSupport.h"

namespace {

using Physical = DiskTest;
using host::FaultOp;
using host::FaultWhen;

// BIOS INT 13h function numbers as they appear in the call log. Access mode 1 uses the extended
// pair 0x42 and 0x43, mode 0 the classic pair 0x02 and 0x03.
constexpr int Read = 0x42, Write = 0x43, ClassicRead = 0x02, ClassicWrite = 0x03, Reset = 0x00;

TEST_F(Physical, EveryReadPathReturnsTheStampedSectors) {
  Attach(0x80, img::Stamped(4096));
  for (uint8_t mode : {0, 1}) {
    PhysicalDisk* d = Open(0x80, mode);
    ASSERT_NE(d, nullptr);
    // Whole sectors, raw and cached.
    std::array<uint8_t, 512 * 2> raw{};
    // Each read takes two sectors, so 62 also covers 63, and 1007 also covers 1008 = 16 * 63. With
    // 63 sectors per track these pairs lie on both sides of a track edge.
    for (int32_t lba : {0, 1, 62, 63, 1007, 1008, 4030}) {
      ASSERT_EQ(ReadWriteSectors(2, d, lba, 2, raw.data()), 0) << lba;
      EXPECT_TRUE(img::HasStamp(raw.data(), uint64_t(lba), 512)) << lba;
      EXPECT_TRUE(img::HasStamp(raw.data() + 512, uint64_t(lba) + 1, 512)) << lba;
    }
    // Ten bytes at offset 510: the last two of one sector, the first eight of the next.
    uint8_t ten[10];
    ASSERT_EQ(ReadDiskBytes(d, 100, 510, ten, 10), 0);
    for (uint32_t i = 0; i < 10; ++i)
      EXPECT_EQ(ten[i], i < 2 ? img::StampByte(100, 510 + i) : img::StampByte(101, i - 2));
    // A byte offset past the first sector moves on to later sectors.
    uint8_t part[700];
    // The offset 3 * 512 + 300 starts in sector 13 at byte 300. The 700 bytes take 212 from there
    // and the other 488 from sector 14.
    ASSERT_EQ(ReadDiskBytes(d, 10, 3 * 512 + 300, part, sizeof part), 0);
    for (uint32_t i = 0; i < sizeof part; ++i) {
      uint32_t at = 300 + i;
      ASSERT_EQ(part[i], img::StampByte(13 + at / 512, at % 512)) << i;
    }
    Functions();
    Close(d);
  }
}

TEST_F(Physical, SectorsBeyondTheEndReadAsZerosWithoutABiosCall) {
  img::Scoped odd(img::Copy(img::Make("odd-size.img", "odd-size.sh"), "odd"));
  Attach(0x80, odd);
  PhysicalDisk* d = Open(0x80, 1);
  ASSERT_EQ(d->TotalSectors, 20000);
  std::array<uint8_t, 1024> buf;
  // The 0xEE fill makes the zeros below meaningful: a byte the read left alone would still be
  // 0xEE.
  buf.fill(0xEE);
  // The request covers sectors 19999 and 20000 of a disk that ends at 19999. The existing half is
  // delivered, the other half is zeroed, and the status reports the missing sector although part
  // of the data is good.
  EXPECT_EQ(ReadDiskBytes(d, 19999, 0, buf.data(), 1024), 0x200);
  EXPECT_TRUE(img::HasStamp(buf.data(), 19999, 512));
  for (size_t i = 512; i < 1024; ++i) ASSERT_EQ(buf[i], 0);
  EXPECT_EQ(Functions(), std::vector<int>{Read});
  buf.fill(0xEE);
  // A negative sector number is treated like one past the end: zeros, status 0x200 and no BIOS
  // call.
  EXPECT_EQ(ReadDiskBytes(d, -1, 0, buf.data(), 100), 0x200);
  EXPECT_EQ(buf[99], 0);
  EXPECT_EQ(ReadWriteSectors(2, d, 20000, 1, buf.data()), 0x200);
  EXPECT_EQ(Functions(), std::vector<int>{});
  EXPECT_EQ(Message(), "");  // outside the disk: no message
}

// In mode 0, status 0x06 leads to a reset and one more try, 0x10 and 0x40 to a reset without
// another try, and the other listed statuses to neither. Mode 1 gives up after its single call,
// even for 0x06.
TEST_F(Physical, RetryRulesByStatus) {
  struct Case {
    uint8_t status;
    FaultWhen when;
    uint8_t mode;
    std::vector<int> calls;
    DiskStatus result;
  } cases[] = {
      {0x10, FaultWhen::Always, 0, {ClassicRead, Reset}, 0x10},
      {0x40, FaultWhen::Always, 0, {ClassicRead, Reset}, 0x40},
      {0x01, FaultWhen::Always, 0, {ClassicRead}, 0x01},
      {0x08, FaultWhen::Always, 0, {ClassicRead}, 0x08},
      {0x09, FaultWhen::Always, 0, {ClassicRead}, 0x09},
      {0x11, FaultWhen::Always, 0, {ClassicRead}, 0x11},
      {0xAA, FaultWhen::Always, 0, {ClassicRead}, 0xAA},
      {0x06, FaultWhen::FirstTries, 0, {ClassicRead, Reset, ClassicRead}, 0},
      {0x06, FaultWhen::Always, 0, {ClassicRead, Reset, ClassicRead}, 0x06},
      {0x10, FaultWhen::Always, 1, {Read}, 0x10},
      {0x06, FaultWhen::FirstTries, 1, {Read}, 0x06},
  };
  Attach(0x80, img::Stamped(256));
  for (const Case& c : cases) {
    // Every case puts its fault on sector 5 of the same drive, so the previous one has to go first
    // or both would apply.
    host::ClearDiskFaults(0x80);
    host::AddDiskFault(0x80, {5, 5, FaultOp::Read, c.status, c.when, 1});
    PhysicalDisk* d = Open(0x80, c.mode);
    std::array<uint8_t, 512> buf;
    buf.fill(0xEE);
    // The line is cleared because a successful case expects it empty, and the case before it may
    // have left an error text there.
    ShowMessageLine(nullptr);
    EXPECT_EQ(ReadWriteSectors(2, d, 5, 1, buf.data()), c.result) << int(c.status);
    EXPECT_EQ(Functions(), c.calls) << int(c.status);
    if (c.result == 0) {
      EXPECT_TRUE(img::HasStamp(buf.data(), 5, 512));
      EXPECT_EQ(Message(), "");
    } else {
      EXPECT_EQ(Message(), DiskErrorText(c.result));
      // Status 0x11 is left out because its text speaks of data recovered by ECC, so zeros are not
      // demanded. Every other failure in the table must clear the whole buffer.
      if (c.status != 0x11) {
        for (uint8_t b : buf) ASSERT_EQ(b, 0);
      }
    }
    Close(d);
  }
}

// The cache remembers the failure along with the sector: a second read of sector 7 returns 0x10
// without asking the disk, until RereadDiskSector replaces the slot's content.
TEST_F(Physical, AFailedSectorCostsOneBiosCallUntilReread) {
  Attach(0x80, img::Stamped(256));
  host::AddDiskFault(0x80, {7, 7, FaultOp::Read, 0x10, FaultWhen::FirstTries, 1});
  PhysicalDisk* d = Open(0x80, 1);
  uint8_t buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(ReadDiskBytes(d, 7, 0, buf, 16), 0x10);
  EXPECT_EQ(buf[0], 0);
  // The upper 16 bits hold the status, 0x0010 here. The lower half is 1 after this read and 2
  // after the refused write in AWriteToAProtectedDriveFails.
  EXPECT_EQ(d->LastError, 0x00100001u);
  EXPECT_EQ(ReadDiskBytes(d, 7, 100, buf, 16), 0x10);
  EXPECT_EQ(Functions(), std::vector<int>{Read});
  // The second try of the disk succeeds; the forced re-read reaches it.
  EXPECT_EQ(RereadDiskSector(d, 7), 0);
  EXPECT_EQ(Functions(), std::vector<int>{Read});
  EXPECT_EQ(ReadDiskBytes(d, 7, 0, buf, 16), 0);
  // A stamp begins with the low byte of the sector number, so 7 shows that real data has replaced
  // the zeros.
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(Functions(), std::vector<int>{});
  EXPECT_EQ(RereadDiskSector(d, -1), 0x200);
}

// A long read of whole sectors takes calls of up to 127 sectors and gives
// what reading them one by one through the cache gives: a failed sector as
// zeros with its status (the others read), past the disk's end zeros with
// the status of a sector that is not there.
TEST_F(Physical, LongReadsTakeLargeCallsAndReadAsTheCacheReads) {
  img::Scoped odd(img::Copy(img::Make("odd-size.img", "odd-size.sh"), "long-reads"));
  // 300 sectors split into 127 + 127 + 46, hence three calls, while 127 just fit into one. The
  // last case asks for 19990 to 20009, ten sectors more than the disk has.
  struct Case {
    const char* what;
    int32_t lba, count;
    int64_t faultFirst, faultLast;  // -1: no fault
    std::vector<int> calls;         // without a fault or an end
    DiskStatus status;
  } cases[] = {
      {"three calls", 10, 300, -1, -1, {Read, Read, Read}, 0},
      {"one call", 1000, 127, -1, -1, {Read}, 0},
      {"a failed sector", 10, 100, 50, 51, {}, 0x10},
      {"past the end", 19990, 20, -1, -1, {}, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Attach(0x80, odd);
    if (c.faultFirst >= 0)
      host::AddDiskFault(0x80, {uint64_t(c.faultFirst), uint64_t(c.faultLast), FaultOp::Read, 0x10, FaultWhen::Always, 0});
    PhysicalDisk* d = Open(0x80, 1);
    std::vector<uint8_t> longRead(size_t(c.count) * 512, 0xEE), oneByOne(size_t(c.count) * 512, 0xEE);
    Functions();
    EXPECT_EQ(ReadDiskSectors(d, c.lba, c.count, longRead.data()), c.status);
    // An empty list means the number of calls is not checked, because a fault or the disk's end
    // may change how the read is split.
    if (!c.calls.empty()) {
      EXPECT_EQ(Functions(), c.calls);
    }
    // Keeps the last status that was not zero; good sectors do not reset it. In the fault case
    // sectors 50 and 51 fail, 52 to 109 succeed, and the result is still 0x10, as the long read
    // reports.
    DiskStatus last = 0;
    for (int32_t i = 0; i < c.count; ++i)
      if (DiskStatus s = ReadDiskBytes(d, c.lba + i, 0, oneByOne.data() + size_t(i) * 512, 512)) last = s;
    EXPECT_EQ(last, c.status);
    EXPECT_EQ(longRead, oneByOne);
    if (c.faultFirst >= 0) {
      // With the read starting at 10 and the fault at 50, index 39 is sector 49, which must keep
      // its data, and index 40 is the first zeroed sector.
      EXPECT_TRUE(img::HasStamp(longRead.data() + size_t(c.faultFirst - c.lba - 1) * 512, uint64_t(c.faultFirst - 1), 512));
      EXPECT_EQ(longRead[size_t(c.faultFirst - c.lba) * 512], 0);
    }
    Close(d);
    host::ClearDiskFaults(0x80);
  }
}

TEST_F(Physical, WritesGoThroughAndAreNotKept) {
  img::Scoped a(img::Copy(img::Stamped(256), "cache-write"));
  Attach(0x80, a);
  // Without this confirmation writes to the drive are refused, even on a writable image.
  ASSERT_TRUE(host::ConfirmDiskWrite(0x80));
  for (uint8_t mode : {0, 1}) {
    PhysicalDisk* d = Open(0x80, mode);
    int rd = mode ? Read : ClassicRead, wr = mode ? Write : ClassicWrite;
    // Each mode gets its own sectors, since the second round compares with the original stamps and
    // would otherwise meet the first round's writes.
    int32_t base = mode ? 100 : 50;
    std::array<uint8_t, 512> sector;
    sector.fill(uint8_t(0xA0 + mode));
    uint8_t probe[4];
    // Puts the sector into the cache, so the read after the write would return old data if the
    // write left the slot valid.
    ReadDiskBytes(d, base, 0, probe, 4);  // cached before the write
    Functions();
    // A whole sector is written without reading it first.
    EXPECT_TRUE(WriteDiskSector(d, base, sector.data()));
    EXPECT_EQ(Functions(), std::vector<int>{wr});
    EXPECT_EQ(img::ReadFile(a, uint64_t(base) * 512, 512),
              std::vector<uint8_t>(sector.begin(), sector.end()));
    // The next read asks the disk again.
    EXPECT_EQ(ReadDiskBytes(d, base, 0, probe, 4), 0);
    EXPECT_EQ(probe[0], 0xA0 + mode);
    EXPECT_EQ(Functions(), std::vector<int>{rd});
    // Two bytes in the middle of a sector: read, merge, write.
    const uint8_t two[2] = {0x12, 0x34};
    EXPECT_EQ(WriteDiskBytes(d, base + 1, 200, two, 2), 0);
    EXPECT_EQ(Functions(), (std::vector<int>{rd, wr}));
    std::vector<uint8_t> onDisk = img::ReadFile(a, uint64_t(base + 1) * 512, 512);
    for (uint32_t i = 0; i < 512; ++i) {
      uint8_t want = i == 200 ? 0x12 : i == 201 ? 0x34 : img::StampByte(uint64_t(base) + 1, i);
      ASSERT_EQ(onDisk[i], want) << i;
    }
    // A write spanning sectors: partial, whole, partial.
    std::vector<uint8_t> span(1024, 0x77);
    // Starting at byte 256, the 1024 bytes cover the second half of base + 2, all of base + 3 and
    // the first half of base + 4. Only the two halves need a read before their write, which gives
    // read, write, write, read, write.
    EXPECT_EQ(WriteDiskBytes(d, base + 2, 256, span.data(), 1024), 0);
    EXPECT_EQ(Functions(), (std::vector<int>{rd, wr, wr, rd, wr}));
    // This byte and the one checked at base + 4 are the neighbours just outside the span, so a
    // merge that is off by one shows up here.
    EXPECT_EQ(img::ReadFile(a, uint64_t(base + 2) * 512 + 255, 1)[0], img::StampByte(base + 2, 255));
    EXPECT_EQ(img::ReadFile(a, uint64_t(base + 2) * 512 + 256, 1024), span);
    EXPECT_EQ(img::ReadFile(a, uint64_t(base + 4) * 512 + 256, 1)[0], img::StampByte(base + 4, 256));
    EXPECT_EQ(d->WritePending, 0);
    Close(d);
  }
}

TEST_F(Physical, APartialWriteOverAnUnreadableSectorWritesNothing) {
  img::Scoped a(img::Copy(img::Stamped(64), "unreadable"));
  Attach(0x80, a);
  ASSERT_TRUE(host::ConfirmDiskWrite(0x80));
  // The fault applies to reads only, so the whole-sector write at the end can succeed on the same
  // sector.
  host::AddDiskFault(0x80, {9, 9, FaultOp::Read, 0x10, FaultWhen::Always, 0});
  PhysicalDisk* d = Open(0x80, 1);
  const uint8_t two[2] = {1, 2};
  // Without the sector's old content there is nothing to merge into. The read's status is returned
  // and no write is issued, as writing the zeroed buffer would destroy the other 510 bytes.
  EXPECT_EQ(WriteDiskBytes(d, 9, 10, two, 2), 0x10);
  EXPECT_EQ(Functions(), std::vector<int>{Read});
  EXPECT_TRUE(img::HasStamp(img::ReadFile(a, 9 * 512, 512).data(), 9, 512));
  // A whole sector needs no read and goes through.
  std::array<uint8_t, 512> sector{};
  EXPECT_TRUE(WriteDiskSector(d, 9, sector.data()));
}

TEST_F(Physical, AWriteToAProtectedDriveFails) {
  img::Scoped a(img::Copy(img::Stamped(64), "protected"));
  for (const char* options : {"ro", ""}) {  // ro, and writable but never confirmed
    Attach(0x80, a, options);
    PhysicalDisk* d = Open(0x80, 1);
    std::array<uint8_t, 512> sector{};
    EXPECT_FALSE(WriteDiskSector(d, 3, sector.data()));
    EXPECT_EQ(d->LastError, 0x00030002u);
    EXPECT_EQ(Message(), DiskErrorText(3));
    const uint8_t one = 1;
    // The partial write returns its own code for a failed write, not the BIOS status 3, which is
    // found in LastError.
    EXPECT_EQ(WriteDiskBytes(d, 4, 0, &one, 1), DiskSlotWriteFailed);
    EXPECT_TRUE(img::HasStamp(img::ReadFile(a, 3 * 512, 512).data(), 3, 512));
    EXPECT_FALSE(WriteDiskSector(d, -1, sector.data()));
    Close(d);
    host::DetachDisk(0x80);
  }
}

TEST_F(Physical, CacheKeepsTheMostRecentlyUsedSectors) {
  Attach(0x80, img::Stamped(256));
  PhysicalDisk* d = Open(0x80, 1);
  EXPECT_EQ(d->SlotCount, InitialCacheSlots);
  SetCacheSize(d, 2);
  ASSERT_EQ(d->SlotCount, 2);
  uint8_t b;
  auto read = [&](int32_t lba) {
    ReadDiskBytes(d, lba, 0, &b, 1);
    return host::DiskCallLog().size();
  };
  read(1);
  read(2);
  read(1);   // hit: 1 moves to the front
  // Slots are kept in order of use with the latest at index 0, so the last slot is the next to be
  // reused.
  EXPECT_EQ(d->Slots[0].Lba, 1);
  EXPECT_EQ(d->Slots[1].Lba, 2);
  read(3);   // evicts 2, the least recently used
  // Three calls for four reads: 1 and 2 miss, 1 hits, 3 misses. The slots now hold 3 and 1, so 1
  // hits again below and 2 has to be read anew.
  EXPECT_EQ(Functions().size(), 3u);
  read(1);
  EXPECT_EQ(Functions().size(), 0u);
  read(2);
  EXPECT_EQ(Functions().size(), 1u);

  // LookupCacheSlot with load false leaves an empty slot at the front.
  EXPECT_EQ(LookupCacheSlot(d, 50, false), 0);
  EXPECT_EQ(d->Slots[0].Lba, -1);
  EXPECT_EQ(Functions().size(), 0u);

  // At most 128 slots, fewer when a buffer that crosses 64 KB was dropped.
  struct Size {
    // Requests of 0 and 1 are raised to 2, and 500 is held to the same limit as 128. The final 3
    // follows the largest size, so shrinking is covered as well as growing.
    int asked, least, most;
  } sizes[] = {{0, 2, 2}, {1, 2, 2}, {5, 5, 5}, {128, 120, 128}, {500, 120, 128}, {3, 3, 3}};
  for (const Size& s : sizes) {
    SetCacheSize(d, s.asked);
    EXPECT_GE(d->SlotCount, s.least) << s.asked;
    EXPECT_LE(d->SlotCount, s.most) << s.asked;
  }
}

TEST_F(Physical, CacheBuffersNeverCrossA64KBoundary) {
  // The check looks at address plus length, one past the last byte. 0x1FE00 + 0x200 = 0x20000 is
  // already in the next 64 KB page, so a buffer that exactly fills its page to the end counts as
  // crossing, while 0x1FDFF + 0x200 = 0x1FFFF does not.
  EXPECT_TRUE(CrossesDma64k(0x1FE00, 0x200));
  EXPECT_FALSE(CrossesDma64k(0x1FDFF, 0x200));
  EXPECT_TRUE(CrossesDma64k(0x2FFFF, 1));
  Attach(0x80, img::Stamped(64, 2048), "ss=2048");
  PhysicalDisk* d = Open(0x80, 1);
  ASSERT_NE(d, nullptr);
  SetCacheSize(d, 128);
  // 128 buffers of 2 KB span four 64 KB pages: some allocations must have
  // landed across a boundary and been given back, their slots closed up.
  EXPECT_LT(d->SlotCount, 128);
  EXPECT_GE(d->SlotCount, 120);
  for (int i = 0; i < d->SlotCount; ++i) {
    ASSERT_NE(d->Slots[size_t(i)].Buffer, nullptr);
    EXPECT_FALSE(CrossesDma64k(host::PhysicalAddress(d->Slots[size_t(i)].Buffer), 2048)) << i;
  }
  int32_t freeBefore = MemAvail();
  SetCacheSize(d, 2);
  // Going from at least 120 slots to 2 releases at least 118 buffers of 2048 bytes, so a gain of
  // more than 100 buffers leaves room for heap overhead.
  EXPECT_GT(MemAvail(), freeBefore + 100 * 2048);
  uint8_t b[4];
  EXPECT_EQ(ReadDiskBytes(d, 63, 2044, b, 4), 0);
  EXPECT_EQ(b[3], img::StampByte(63, 2047));
}

TEST_F(Physical, LowMemoryGivesFewerSlotsOrNoDisk) {
  Attach(0x80, img::Stamped(64));
  DriveInfo info = Find(0x80);
  // CreateDisk has to leave 16384 bytes free. Of 30 KB that leaves 14336 for the disk and its
  // slots, enough for a small cache; of 18 KB it leaves 2048, and the result is null.
  host::SetHeapSize(30 * 1024);
  InstallHeapErrorHandler();
  PhysicalDisk* d = CreateDisk(info);
  ASSERT_NE(d, nullptr);
  EXPECT_GE(d->SlotCount, 2);
  EXPECT_LT(d->SlotCount, 32);
  EXPECT_GE(MemAvail(), 16384);
  FreeDisk(d);
  host::SetHeapSize(18 * 1024);
  EXPECT_EQ(CreateDisk(info), nullptr);
  // The heap size is host state that outlives this test, so the default is put back for those that
  // follow.
  host::SetHeapSize(host::DefaultHeapSize);
}

// FreeDisk does nothing while DiskPartitions is set, so the pointer has to be cleared before the
// disk can go. Free memory shows both results: unchanged after the first call, back to the
// starting value after the second.
TEST_F(Physical, FreeDiskLeavesADiskWithAPartitionList) {
  Attach(0x80, img::Stamped(64));
  DriveInfo info = Find(0x80);
  int32_t before = MemAvail();
  PhysicalDisk* d = CreateDisk(info);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->CheckWord, DiskCheckWord);
  int32_t during = MemAvail();
  d->DiskPartitions = reinterpret_cast<PartitionList*>(d);  // any non-nil
  FreeDisk(d);
  EXPECT_EQ(MemAvail(), during);
  d->DiskPartitions = nullptr;
  FreeDisk(d);
  EXPECT_EQ(MemAvail(), before);
}

TEST_F(Physical, ADiskWithoutItsCheckWordStopsTheProgram) {
  Attach(0x80, img::Stamped(64));
  PhysicalDisk* d = Open(0x80, 1);
  uint8_t buf[512];
  // The death test runs its statement in a child process, so clearing CheckWord there leaves the
  // parent's disk intact for the checks below.
  EXPECT_EXIT(
      {
        d->CheckWord = 0;
        ReadWriteSectors(2, d, 0, 1, buf);
      },
      ::testing::ExitedWithCode(111), "");
  // A mode that is neither 0 nor 1 is reported as an internal error and does not end the program
  // as a bad check word does.
  d->AccessMode = 7;
  EXPECT_EQ(ReadWriteSectors(2, d, 0, 1, buf), DiskInternalError);
  EXPECT_EQ(Message(), "Internal programm error");
}

TEST(DiskNames, TextsAndNames) {
  // The expected literal is split after the first escape because A is a hex digit and would
  // otherwise be taken as part of it.
  EXPECT_STREQ(DiskErrorText(0x11),
               "data corrected: recoverable error found/corrected by ECC algorithm \xDD" "AT\xDE");
  EXPECT_STREQ(DiskErrorText(0x200), "Invalid sector number");
  EXPECT_STREQ(DiskErrorText(0x8100), "unknown disk error");
  EXPECT_STREQ(DiskErrorText(0x07), "unknown disk error");
  // Several ids can share a name, and null means the id has none. The low digit does not decide
  // it: 0x0E has a name and 0x1E has not, though 0x1B and 0x1C do.
  struct Name {
    uint8_t id;
    const char* name;
  } names[] = {{0x01, "FAT12"}, {0xE1, "FAT12"}, {0x86, "FAT16"}, {0x05, "DOSEXT"},
               {0xC7, "NTFS"},  {0x1B, "FAT32"}, {0x1C, "FAT32x"}, {0x0E, "FAT16x"},
               {0x0F, "EXTx"},  {0x1E, nullptr}, {0x83, nullptr}, {0x00, nullptr}};
  for (const Name& n : names) {
    if (n.name) {
      EXPECT_STREQ(PartitionTypeName(n.id), n.name);
    } else {
      EXPECT_EQ(PartitionTypeName(n.id), nullptr) << int(n.id);
    }
  }
}

TEST(DiskNames, LbaToChsAndZeroFill) {
  PhysicalDisk d{};
  d.Heads = 255;
  d.SectorsPerTrack = 63;
  // A cylinder has 255 * 63 = 16065 sectors, and sector numbers start at 1. 0x7FFFFFFF is 133674 *
  // 16065 + 10837, and 10837 is 172 * 63 + 1, giving head 172 and sector 2. The cylinder is not
  // cut to the 1023 that classic BIOS calls can express.
  struct Case {
    int32_t lba;
    uint32_t c;
    uint8_t h, s;
  } cases[] = {{0, 0, 0, 1}, {62, 0, 0, 63}, {63, 0, 1, 1}, {16065, 1, 0, 1}, {16064, 0, 254, 63},
               {0x7FFFFFFF, 133674, 172, 2}};
  for (const Case& c : cases) {
    uint32_t cyl;
    uint8_t h, s;
    LbaToChs(&d, c.lba, cyl, h, s);
    EXPECT_EQ(cyl, c.c) << c.lba;
    EXPECT_EQ(h, c.h) << c.lba;
    EXPECT_EQ(s, c.s) << c.lba;
  }
  uint8_t buf[8];
  std::memset(buf, 0xEE, sizeof buf);
  // The request allows 6 bytes but only 4 are cleared, bytes 2 to 5. The buffer pointer moves on
  // by those 4, and bytes 1 and 6 act as guards on either side.
  IoRequest r{0, buf + 2, 6};
  EXPECT_EQ(ZeroFill(r, 4), 0);
  EXPECT_EQ(r.Buffer, buf + 6);
  EXPECT_EQ(buf[1], 0xEE);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[5], 0);
  EXPECT_EQ(buf[6], 0xEE);
}

}  // namespace

namespace {

TEST_F(Physical, PartitionTablesOfAnSfdiskImageReadAsTheFileHolds) {
  std::string image = img::Make("partitioned.img", "partitioned.sh");
  ASSERT_FALSE(image.empty());
  Attach(0x80, image);
  for (uint8_t mode : {0, 1}) {
    PhysicalDisk* d = Open(0x80, mode);
    // The MBR and the first two tables of the extended chain.
    struct Table {
      int32_t lba;
      std::vector<const char*> names;
    } tables[] = {{0, {"NTFS", "DOSEXT", "FAT12"}}, {18432, {"FAT16", "DOSEXT"}},
                  {38912, {"FAT32", "DOSEXT"}}};
    for (const Table& t : tables) {
      std::vector<uint8_t> sector(512);
      ASSERT_EQ(ReadDiskBytes(d, t.lba, 0, sector.data(), 512), 0);
      EXPECT_EQ(sector, img::ReadFile(image, uint64_t(t.lba) * 512, 512));
      EXPECT_EQ(sector[510], 0x55);
      EXPECT_EQ(sector[511], 0xAA);
      for (size_t i = 0; i < t.names.size(); ++i) {
        // The table starts at 0x1BE with 16 bytes per entry and the type at offset 4 of each, so
        // entry 1 has its type at 0x1D2.
        const char* name = PartitionTypeName(sector[0x1BE + 16 * i + 4]);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, t.names[i]) << t.lba << " " << i;
      }
    }
    // A sector inside a partition keeps its stamp.
    uint8_t stamp[8];
    ASSERT_EQ(ReadDiskBytes(d, 2048, 0, stamp, 8), 0);
    // 2048 is 0x0800, and the stamp stores it low byte first.
    EXPECT_EQ(stamp[0], 0x00);
    EXPECT_EQ(stamp[1], 0x08);
    Close(d);
  }
}

}  // namespace
