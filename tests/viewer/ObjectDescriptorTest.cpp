// Object descriptors over a stamped disk: the clipping and normalisation of
// sector-range reads, the position mappings at the edges of 32 bits, and
// ownership: init, free and copy with a stream context that counts its
// copies, including copies that fail for want of memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/viewer/ViewerRig.h"
#include "viewer/ObjectDescriptor.h"

namespace viewer_rig {
namespace {

// A stream whose records are 100 bytes, with a hostile used-part report.
class CountingStream : public StreamContext {
 public:
  // Both constructors add one and the destructor takes one off, so a leaked stream leaves the
  // count above zero and a double delete drives it below. It is static and outlives a test, which
  // is why SetUp resets it.
  static inline int Live = 0;
  static inline bool FailClone = false;
  CountingStream() { ++Live; }
  CountingStream(const CountingStream& other) : StreamContext(other) { ++Live; }
  ~CountingStream() override { --Live; }
  // A null result stands for a clone that ran out of memory. A successful clone goes through the
  // copy constructor, so it is counted like a stream made directly.
  StreamContext* Clone() const override { return FailClone ? nullptr : new CountingStream(*this); }
  VolumeLocator* Volume() override { return nullptr; }
  int32_t RecordCount() override { return 3; }
  int32_t SizeInSectors() override { return 1; }
  int32_t RecordSize(int32_t) override { return 100; }
  bool HasData() override { return true; }
  bool IsSectorMapped() override { return false; }
  // Record 1 alone is unused, so a caller that ignores the stream and answers true is noticed.
  bool RecordInUse(int32_t record) override { return record != 1; }
  bool SectorMode() const override { return false; }
  void SetSectorMode(bool) override {}
  // Seven sectors to a record keeps this mapping apart from that of a sector range, where record
  // and sector are the same number: record 2 gives sector 14, and 14 / 7 gives 2 again.
  ObjectPosition RecordToObjectSector(int32_t record, int32_t offset) override { return {record * 7, offset}; }
  void ObjectSectorToRecord(ObjectPosition p, int32_t& record, int32_t& offset) override {
    record = p.Sector / 7;
    offset = p.Offset;
  }
  ObjectPosition RecordToPhysicalSector(int32_t, int32_t) override { return {-1, 0}; }
  ObjectStatus ReadRecord(int32_t, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override {
    std::memset(buffer, 0xAB, size);
    dataStart = 0xFFF0;  // beyond anything a record holds
    dataEnd = 0xFFFF;
    return StatusOk;
  }
  ObjectStatus ReadSector(ObjectPosition, uint32_t count, uint8_t*, uint32_t& read) override {
    read = count + 99;  // claims more than was asked for
    return StatusOk;
  }
};

class ObjectDescriptorTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    disk = OpenStamped(2048);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the disk
    // without checking it again.
    ASSERT_NE(disk, nullptr);
    CountingStream::Live = 0;
    CountingStream::FailClone = false;
  }
  // The descriptor comes back by value together with the buffer that InitDescriptor gave it, so
  // the caller must pass it to FreeDescriptor once. The range is filled in after the init, which
  // sets it to one sector at zero.
  ObjectDescriptor Range(int32_t first, int32_t count) {
    ObjectDescriptor d;
    InitDescriptor(d, nullptr, disk, ObjectKind::SectorRange);
    d.Range.FirstSector = first;
    d.Range.SectorCount = count;
    return d;
  }
  PhysicalDisk* disk = nullptr;
};

TEST_F(ObjectDescriptorTest, InitGivesOneSectorAtZeroWithABufferAndTheCursorItemUnset) {
  ObjectDescriptor d;
  // Set beforehand so that finding None afterwards proves the init clears old contents.
  d.ViewKind = ViewKind::Hex;
  InitDescriptor(d, nullptr, disk, ObjectKind::SectorRange);
  EXPECT_EQ(d.Kind, ObjectKind::SectorRange);
  EXPECT_EQ(d.Disk, disk);
  EXPECT_EQ(d.Range.RangeDisk, disk);
  EXPECT_EQ(d.Range.FirstSector, 0);
  EXPECT_EQ(d.Range.SectorCount, 1);
  EXPECT_EQ(d.CursorItem, -1);
  EXPECT_EQ(d.ViewKind, ViewKind::None);
  EXPECT_NE(d.RecordBuffer, nullptr);
  EXPECT_EQ(d.Capacity, 512u);
  EXPECT_EQ(d.RecordLength, 512u);
  FreeDescriptor(d);
  EXPECT_EQ(d.RecordBuffer, nullptr);
  EXPECT_EQ(d.Capacity, 0u);
}

TEST_F(ObjectDescriptorTest, InitWithoutMemoryKeepsTheSizesAndNoBuffer) {
  ObjectDescriptor d;
  {
    // The squeeze covers the init alone. Afterwards Capacity still says 512 although there is no
    // buffer, so code must test RecordBuffer, not Capacity, before it writes. FreeDescriptor has
    // to accept this state too.
    HeapSqueeze squeeze(64);
    InitDescriptor(d, nullptr, disk, ObjectKind::SectorRange);
  }
  EXPECT_EQ(d.RecordBuffer, nullptr);
  EXPECT_EQ(d.Capacity, 512u);
  EXPECT_EQ(d.RecordLength, 512u);
  FreeDescriptor(d);
}

// Reads from a range of 10 sectors that starts at sector 100.
TEST_F(ObjectDescriptorTest, RangeReadsAreClippedToTheRange) {
  const ObjectDescriptor d = Range(100, 10);
  // Offsets carry into sectors before the range is applied: 1030 is 2 x 512 + 6, so (3, 1030)
  // becomes (5, 6), disk sector 105. The range holds 5120 bytes, so a read at byte 5119 gets one,
  // and one at (9, 500) gets 512 - 500 = 12. Rows that read nothing have -1 as their sector, which
  // is not looked at.
  struct Case {
    int32_t sector, offset;
    uint32_t count, read;
    int64_t firstByteOfSector;  // absolute sector of the first byte read
    uint32_t firstByteOffset;
  } cases[] = {
      {0, 0, 512, 512, 100, 0},
      {9, 0, 512, 512, 109, 0},
      {9, 0, 1024, 512, 109, 0},   // two sectors' worth from the last: one
      {10, 0, 512, 0, -1, 0},      // at the end: nothing, status 0
      {11, 0, 512, 0, -1, 0},
      {3, 1030, 100, 100, 105, 6},  // normalised to (5, 6)
      {9, 500, 100, 12, 109, 500},  // the end cuts inside the last sector
      {0, 5119, 10, 1, 109, 511},
      {-1, 0, 512, 0, -1, 0},
      {0, -1, 8, 0, -1, 0},        // normalised to (-1, 511): before the range
      {2, -512, 4, 4, 101, 0},     // (1, 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.sector << ", " << c.offset << ") x " << c.count);
    // The extra byte is a guard for full reads. After a short read the byte checked is the first
    // one not delivered, which must still be EEh.
    std::vector<uint8_t> buffer(c.count + 1, 0xEE);
    // Preset to a value no row expects, so a call that returns early without setting the length
    // fails.
    uint32_t read = 77;
    EXPECT_EQ(ReadRangeRecord(d.Range, {c.sector, c.offset}, buffer.data(), c.count, read), StatusOk);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(buffer[c.read], 0xEE) << "wrote past the bytes read";
    if (c.read > 0) {
      EXPECT_EQ(buffer[0], img::StampByte(uint64_t(c.firstByteOfSector), c.firstByteOffset));
      uint32_t measured = 0;
      EXPECT_EQ(ReadRangeRecord(d.Range, {c.sector, c.offset}, nullptr, c.count, measured), StatusOk);
      EXPECT_EQ(measured, c.read) << "a nil destination measures the same length";
    }
  }
  // FreeDescriptor changes its argument and d is const, so a plain copy takes the buffer over.
  // Only one of the two may be freed, and d must not be used afterwards.
  ObjectDescriptor owned = d;
  FreeDescriptor(owned);
}

TEST_F(ObjectDescriptorTest, ARecordReadBeyondTheRangeIsZerosAndTheWholeSizeIsUsed) {
  ObjectDescriptor d = Range(100, 10);
  std::vector<uint8_t> buffer(512, 0xEE);
  uint16_t start = 1, end = 1;
  EXPECT_EQ(ReadObjectRecord(d, 9, buffer.data(), 512, start, end), StatusOk);
  EXPECT_TRUE(img::HasStamp(buffer.data(), 109, 512));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 512);
  // Record 10 is the first one past the range. The buffer still holds the stamp of sector 109, so
  // the zeros must come from this call; ReadRangeRecord would leave the buffer alone and report no
  // bytes.
  EXPECT_EQ(ReadObjectRecord(d, 10, buffer.data(), 512, start, end), StatusOk);
  EXPECT_EQ(std::vector<uint8_t>(512, 0), buffer);
  FreeDescriptor(d);
}

TEST_F(ObjectDescriptorTest, ARangeBeyondTheDiskReadsZerosWithAReadError) {
  ObjectDescriptor d = Range(2040, 20);  // the disk ends at 2048
  std::vector<uint8_t> buffer(1024, 0xEE);
  uint32_t read = 0;
  // Sector 7 of the range is 2047, the disk's last, and the next one is inside the range but not
  // on the disk. The range's end shortens a read; the disk's end does not, so the full 1024 bytes
  // are reported.
  EXPECT_EQ(ReadObjectSector(d, {7, 0}, 1024, buffer.data(), read), StatusReadError);
  EXPECT_EQ(read, 1024u);
  EXPECT_TRUE(img::HasStamp(buffer.data(), 2047, 512));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 512, buffer.end()), std::vector<uint8_t>(512, 0));
  FreeDescriptor(d);
}

// Whole sectors in large calls read what the sector reads read: the range
// cut at its end, a sector that fails as zeros with a read error (and only
// that sector), past the disk's end as zeros with a read error. Without a
// failure one BIOS call moves up to 127 sectors.
TEST_F(ObjectDescriptorTest, LargeRangeReadsGiveTheBytesOfSectorReads) {
  struct Case {
    // 300 sectors at 127 to a call make 127 + 127 + 46, three calls. In the cut row the range ends
    // at 140 and the read starts at 120, so 20 of the 64 sectors are left.
    const char* what;
    int32_t first, count;  // the range
    int32_t sector;
    uint32_t sectors;
    int64_t faultFirst, faultLast;  // absolute sectors that fail, -1: none
    ObjectStatus status;
    size_t calls;  // BIOS calls without a failure, 0: not counted
  } cases[] = {
      {"plain", 100, 400, 10, 64, -1, -1, StatusOk, 1},
      {"more than one call", 0, 2048, 0, 300, -1, -1, StatusOk, 3},
      {"cut at the range's end", 100, 40, 20, 64, -1, -1, StatusOk, 1},
      {"at the range's end", 100, 40, 40, 64, -1, -1, StatusOk, 0},
      {"a failed sector inside", 100, 400, 10, 64, 130, 131, StatusReadError, 0},
      {"past the disk's end", 2000, 100, 10, 64, -1, -1, StatusReadError, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk = OpenStamped(2048);  // with nothing in its sector cache
    ASSERT_NE(disk, nullptr);
    ObjectDescriptor d = Range(c.first, c.count);
    if (c.faultFirst >= 0) {
      host::DiskFault fault;
      fault.firstLba = uint64_t(c.faultFirst);
      fault.lastLba = uint64_t(c.faultLast);
      // The row after this one reads from sector 2010 on, clear of 130 and 131, so it gives the
      // same result even if the fault stays set. Keep that in mind when adding or reordering rows.
      host::AddDiskFault(0x80, fault);
    }
    const size_t bytes = size_t(c.sectors) * 512;
    // The guard byte is part of the comparison below, as are the bytes past a shortened read, so
    // both ways of reading must leave the same bytes untouched.
    std::vector<uint8_t> large(bytes + 1, 0xEE), single(bytes + 1, 0xEE);
    uint32_t largeRead = 0, singleRead = 0;
    host::ClearDiskCallLog();
    EXPECT_EQ(ReadRangeSectors(d.Range, c.sector, c.sectors, large.data(), largeRead), c.status);
    // Taken before the comparison read, which would add its own calls to the log.
    const size_t calls = host::DiskCallLog().size();
    ReadRangeRecord(d.Range, {c.sector, 0}, single.data(), uint32_t(bytes), singleRead);
    EXPECT_EQ(largeRead, singleRead);
    EXPECT_EQ(large, single);
    if (c.calls) {
      EXPECT_EQ(calls, c.calls);
    }
    FreeDescriptor(d);
  }
}

// Sector numbers near the top of 32 bits: sums and products are taken in
// 64 bits, and a place that does not fit has no disk sector.
TEST_F(ObjectDescriptorTest, MappingsNearThe32BitLimitDoNotWrap) {
  // The range runs past the largest signed 32-bit number. 0x7FFFFFF0 + 0x0F is exactly 0x7FFFFFFF
  // and still fits; one more sector, whether from the record or carried over from an offset of
  // 512, does not.
  ObjectDescriptor d = Range(0x7FFFFFF0, 0x100);
  EXPECT_EQ(RecordToPhysicalSector(d, 0x0F, 0).Sector, 0x7FFFFFFF);
  EXPECT_EQ(RecordToPhysicalSector(d, 0x10, 0).Sector, -1);
  EXPECT_EQ(RecordToPhysicalSector(d, 0x0E, 512).Sector, 0x7FFFFFFF);
  EXPECT_EQ(RecordToPhysicalSector(d, 0x0F, 512).Sector, -1);
  std::vector<uint8_t> buffer(512, 0xEE);
  uint16_t start = 0, end = 0;
  // Record 20h lies inside the range but has no disk sector, so it gives zeros with an error,
  // unlike a record past the range, which gives zeros with StatusOk.
  EXPECT_EQ(ReadObjectRecord(d, 0x20, buffer.data(), 512, start, end), StatusReadError);
  EXPECT_EQ(std::vector<uint8_t>(512, 0), buffer);

  // A count of sectors whose size in bytes passes 32 bits.
  d.Range.FirstSector = 0;
  // The range is now 0xFFFFFFFE00 bytes long. Cut to 32 bits that would be 0xFFFFFE00, and the
  // last read below, of 0xFFFFFFFF bytes, would come out short. The null destination lets such
  // lengths be measured without a buffer.
  d.Range.SectorCount = 0x7FFFFFFF;
  uint32_t read = 0;
  EXPECT_EQ(ReadRangeRecord(d.Range, {0x7FFFFFFE, 0}, nullptr, 4096, read), StatusOk);
  EXPECT_EQ(read, 512u);
  EXPECT_EQ(ReadRangeRecord(d.Range, {0, 0}, nullptr, 0xFFFFFFFF, read), StatusOk);
  EXPECT_EQ(read, 0xFFFFFFFFu);
  FreeDescriptor(d);
}

TEST_F(ObjectDescriptorTest, PositionMappingsOfARange) {
  ObjectDescriptor d = Range(100, 10);
  // A negative record is refused even when its offset would carry it back into the range: -1 with
  // offset 600 comes to byte 88, yet has no sector.
  struct Case {
    int32_t record, offset, sector, sectorOffset;
  } cases[] = {
      {0, 0, 100, 0}, {3, 1030, 105, 6}, {9, 511, 109, 511}, {9, 512, -1, 0}, {10, 0, -1, 0}, {-1, 600, -1, 0},
  };
  for (const Case& c : cases) {
    const ObjectPosition p = RecordToPhysicalSector(d, c.record, c.offset);
    EXPECT_EQ(p.Sector, c.sector) << c.record << ", " << c.offset;
    EXPECT_EQ(p.Offset, c.sectorOffset) << c.record << ", " << c.offset;
  }
  // Object sectors count from the start of the range, so record 4 is sector 4 here and not 104.
  const ObjectPosition o = RecordToObjectSector(d, 4, 20);
  EXPECT_EQ(o.Sector, 4);
  EXPECT_EQ(o.Offset, 20);
  int32_t record = 0, offset = 0;
  ObjectSectorToRecord(d, {6, 30}, record, offset);
  EXPECT_EQ(record, 6);
  EXPECT_EQ(offset, 30);
  EXPECT_EQ(ObjectRecordCount(d), 10);
  EXPECT_EQ(ObjectSizeInSectors(d), 10);
  EXPECT_EQ(ObjectRecordSize(d, 3), 512);
  EXPECT_TRUE(ObjectHasData(d));
  EXPECT_TRUE(ObjectIsSectorMapped(d));
  EXPECT_TRUE(ObjectRecordInUse(d, 3));
  d.Range.SectorCount = 0;
  EXPECT_FALSE(ObjectHasData(d));
  d.Range.SectorCount = -5;  // a count from a damaged table
  EXPECT_EQ(ObjectRecordCount(d), 0);
  FreeDescriptor(d);
}

TEST_F(ObjectDescriptorTest, AnUnknownKindHasNothingToShow) {
  ObjectDescriptor d = Range(0, 10);
  // The kind is changed after the init, so the descriptor still has a buffer to free at the end.
  d.Kind = ObjectKind(7);
  EXPECT_EQ(ObjectRecordCount(d), 0);
  EXPECT_EQ(ObjectSizeInSectors(d), 0);
  EXPECT_EQ(ObjectRecordSize(d, 0), 0);
  EXPECT_FALSE(ObjectHasData(d));
  EXPECT_FALSE(ObjectIsSectorMapped(d));
  EXPECT_EQ(RecordToPhysicalSector(d, 0, 0).Sector, -1);
  uint8_t buffer[512];
  uint16_t start = 1, end = 1;
  EXPECT_EQ(ReadObjectRecord(d, 0, buffer, 512, start, end), StatusReadError);
  EXPECT_EQ(end, 0);
  uint32_t read = 5;
  // With no way to read the object, the length drops to 0 and is not filled up with zeros, unlike
  // a range that passes the disk's end.
  EXPECT_EQ(ReadObjectSector(d, {0, 0}, 16, buffer, read), StatusReadError);
  EXPECT_EQ(read, 0u);
  FreeDescriptor(d);
}

TEST_F(ObjectDescriptorTest, AStreamsReportsAreBoundedByWhatWasAskedFor) {
  ObjectDescriptor d;
  InitDescriptor(d, nullptr, disk, ObjectKind::Stream);
  // The descriptor takes ownership: FreeDescriptor deletes the stream, which the count at the end
  // confirms.
  d.Stream = new CountingStream;
  std::vector<uint8_t> buffer(100);
  uint16_t start = 0, end = 0;
  // The stream reports FFF0h to FFFFh. Both are cut to the 100 bytes asked for, which leaves an
  // empty used part at the end of the record and keeps callers from indexing past the buffer.
  EXPECT_EQ(ReadObjectRecord(d, 0, buffer.data(), 100, start, end), StatusOk);
  EXPECT_EQ(end, 100);
  EXPECT_EQ(start, 100);
  uint32_t read = 0;
  // The stream claims 50 + 99 = 149 bytes; the caller sees 50.
  EXPECT_EQ(ReadObjectSector(d, {0, 0}, 50, buffer.data(), read), StatusOk);
  EXPECT_EQ(read, 50u);
  EXPECT_EQ(ObjectRecordCount(d), 3);
  EXPECT_FALSE(ObjectIsSectorMapped(d));
  EXPECT_FALSE(ObjectRecordInUse(d, 1));
  EXPECT_EQ(RecordToObjectSector(d, 2, 5).Sector, 14);
  FreeDescriptor(d);
  EXPECT_EQ(CountingStream::Live, 0);
}

TEST_F(ObjectDescriptorTest, CopiesOwnTheirOwnStreamAndNoBuffer) {
  // Taken before the first allocation, so the comparison at the end shows that the buffer and both
  // streams went back to the heap.
  const int32_t before = MemAvail();
  ObjectDescriptor d;
  InitDescriptor(d, nullptr, disk, ObjectKind::Stream);
  d.Stream = new CountingStream;
  d.Loaded = 1;
  d.Modified = 1;
  d.CursorRecord = 2;
  d.ViewKind = ViewKind::Hex;
  ObjectDescriptor copy;
  ASSERT_TRUE(CopyDescriptor(copy, d));
  EXPECT_EQ(CountingStream::Live, 2);
  EXPECT_NE(copy.Stream, d.Stream);
  // Loaded and Modified describe what is in the buffer. The copy has none, so both must be zero,
  // while the cursor and the view are carried over.
  EXPECT_EQ(copy.RecordBuffer, nullptr);
  EXPECT_EQ(copy.Capacity, d.Capacity);
  EXPECT_EQ(copy.Loaded, 0);
  EXPECT_EQ(copy.Modified, 0);
  EXPECT_EQ(copy.CursorRecord, 2);
  EXPECT_EQ(copy.ViewKind, ViewKind::Hex);
  // The source goes first, to show that the copy does not lean on it.
  FreeDescriptor(d);
  EXPECT_EQ(CountingStream::Live, 1);
  FreeDescriptor(copy);
  EXPECT_EQ(CountingStream::Live, 0);
  EXPECT_EQ(MemAvail(), before);
}

TEST_F(ObjectDescriptorTest, AFailedCopyIsZeroFilledAndLeavesTheSourceWhole) {
  ObjectDescriptor d;
  InitDescriptor(d, nullptr, disk, ObjectKind::Stream);
  d.Stream = new CountingStream;
  // A value other than None in the source shows whether a failed copy keeps fields it had already
  // taken over.
  d.ViewKind = ViewKind::Text;
  ObjectDescriptor copy;
  CountingStream::FailClone = true;
  EXPECT_FALSE(CopyDescriptor(copy, d));
  EXPECT_EQ(copy.Stream, nullptr);
  EXPECT_EQ(copy.ViewKind, ViewKind::None);
  EXPECT_EQ(CountingStream::Live, 1);
  CountingStream::FailClone = false;
  {
    // The clone itself cannot be allocated.
    HeapSqueeze squeeze(0);
    // The same target can be used again without a free, because the failed copy before left it
    // holding nothing.
    EXPECT_FALSE(CopyDescriptor(copy, d));
  }
  EXPECT_EQ(copy.ViewKind, ViewKind::None);
  EXPECT_EQ(CountingStream::Live, 1);
  // Neither failure may touch the source: its one stream is still alive and is freed through it
  // here.
  EXPECT_NE(d.Stream, nullptr);
  FreeDescriptor(d);
  EXPECT_EQ(CountingStream::Live, 0);
}

}  // namespace
}  // namespace viewer_rig
