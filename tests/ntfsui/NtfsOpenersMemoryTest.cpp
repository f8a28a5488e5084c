// Every allocation of every opener may fail: the opener then either still
// fills the descriptor soundly (a fallback included) or fails with the
// descriptor empty, and in both cases every byte of the heap comes back once
// the descriptor is freed. Copies and the reads that allocate are swept the
// same way.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "host/Heap.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfsui/NtfsObjectRig.h"

namespace {

using namespace objects_test;

// An opener under test; `file` is a file opened for it beforehand (for the
// openers that are given one), else empty.
using Opener = std::function<bool(KitRig&, NtfsFile& file, ObjectDescriptor&)>;

// One row of the sweep table. The image is mounted once for the row and stays mounted over all its
// rounds. With fileRecord at 0 or above, that record is opened again before each call of the
// opener; at -1 the opener gets a file that was never opened and ignores it.
struct Sweep {
  const char* name;
  const char* image;
  Opener open;
  int32_t fileRecord = -1;  // the record to open beforehand, -1 none
};

// What a descriptor is like, to tell a sound one from a half-built one.
struct Shape {
  ObjectKind kind = ObjectKind::SectorRange;
  ViewKind view = ViewKind::None;
  int32_t records = 0;
  int32_t recordSize = 0;
  int32_t cursor = 0;
  bool operator==(const Shape&) const = default;
};

// The size is asked of record 1, not record 0: in a folder record 0 holds the root and the index
// blocks start at 1, so this compares the block size.
Shape ShapeOf(const ObjectDescriptor& d) {
  return {d.Kind, d.ViewKind, ObjectRecordCount(d), ObjectRecordSize(d, 1), d.CursorRecord};
}

// Each record the views would read first, and a sector.
void ReadSome(const ObjectDescriptor& d) {
  std::vector<uint8_t> buffer(65536);
  // Statuses are ignored on purpose, since a read may be the one that runs out of memory. What
  // counts is that it neither leaks nor damages the heap.
  for (int32_t r = 0; r < std::min(ObjectRecordCount(d), 3); ++r) {
    uint16_t ds = 0, de = 0;
    // The length parameter has 16 bits, so a record of 65536 bytes would wrap to a length of 0;
    // the clamp asks for 65535 instead.
    ReadObjectRecord(d, r, buffer.data(), uint16_t(std::min(ObjectRecordSize(d, r), 65535)), ds, de);
    ObjectRecordInUse(d, r);
  }
  uint32_t read = 0;
  ReadObjectSector(d, {0, 0}, 4096, buffer.data(), read);
}

// Where a row passes both a record and a sector, -1 stands for the one not given. The rows with
// noMft or a null volume leave the opener only the sector to work from.
const Sweep kSweeps[] = {
    {"an MFT record", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenMftRecordObject(r.Volume(), r.Disk(), 70, r.SectorOf(70), d); }},
    {"the raw record at a sector", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenMftRecordObject(r.Volume(), r.Disk(), -1, r.SectorOf(70), d); }},
    {"the root folder", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenFolderObject(r.Volume(), r.Disk(), 5, -1, d); }},
    {"the root folder at its sector without MFT", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenFolderObject(r.noMft, r.Disk(), 5, r.SectorOf(5), d); }},
    {"a file as a folder", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenFolderObject(r.Volume(), r.Disk(), 68, -1, d); }},
    {"a folder with only a root", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenDirectoryObject(r.Volume(), 64, d); }},
    {"resident data", "ntfs-c4096", [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenDataObject(r.Volume(), 65, d); }},
    {"fragmented data", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenDataObject(r.Volume(), 68, d); }},
    {"the MFT mirror", "ntfs-c4096", [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenDataObject(r.Volume(), 1, d); }},
    {"file data at a sector and by record", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenFileDataObject(r.Volume(), r.Disk(), 69, r.SectorOf(69), d); }},
    {"file data without MFT", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenFileDataObject(r.noMft, r.Disk(), 64, r.SectorOf(64), d); }},
    {"resident data at a sector without a volume", "ntfs-c4096",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) {
       return OpenAttributeAtSectorObject(nullptr, r.Disk(), r.SectorOf(65), AttrData, {}, d);
     }},
    {"data over an attribute list and an extension record", "ntfs-data",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenDataObject(r.Volume(), 67, d); }},
    {"a named stream of a file with 40", "ntfs-data",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) {
       const auto name = ntfs_test::Utf16FromUtf8("stream33");
       return OpenRecordAttributeObject(r.Volume(), 70, AttrData, name, d);
     }},
    {"a deep folder in extension records", "ntfs-names",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenFolderObject(r.Volume(), r.Disk(), 67, -1, d); }},
    {"an entry in a block of a deep folder", "ntfs-names",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) {
       const auto name = ntfs_test::Utf16FromUtf8(
           "300 a file name long enough to fill index blocks quickly a file name long enough to fill index blocks "
           "quickly a file name long enough to fill index blocks quickly a file name l.txt");
       return OpenFolderEntryObject(r.Volume(), 67, name, d);
     }},
    {"a file's entry in its parent", "ntfs-names",
     [](KitRig& r, NtfsFile&, ObjectDescriptor& d) { return OpenEntryInParentObject(r.Volume(), 72, d); }},
    {"an attribute by id of an open file", "ntfs-c4096",
     [](KitRig& r, NtfsFile& file, ObjectDescriptor& d) {
       int index = -1;
       const NtfsAttr* a = FindAttr(file, AttrIndexAllocation, I30Name, index);
       // The ids come from the attribute found in the open file. If there is none the row returns
       // false, which the unswept first run reports as a failure.
       return a && OpenAttributeByIdObject(r.Volume(), r.Disk(), file, a->HoldingRecord, a->AttrId, d, true);
     },
     5},
};

class OpenerSweep : public ::testing::TestWithParam<Sweep> {};

// A first run without failures gives the expected shape. Then round k refuses the k-th allocation,
// until a round makes fewer than k. If opening and reading take 3 allocations, rounds 1 to 3 each
// lose one, round 4 counts 3 and ends the loop, and failures is 3.
TEST_P(OpenerSweep, EveryAllocationMayFail) {
  const Sweep& s = GetParam();
  KitRig rig;
  ASSERT_TRUE(rig.Mount(s.image));
  // Opens the file an opener is given, while memory lasts.
  NtfsFile file;
  // An ASSERT inside the lambda leaves only the lambda, not the test.
  const auto prepare = [&] {
    if (s.fileRecord >= 0) {
      ASSERT_EQ(OpenFile(file, rig.Volume(), s.fileRecord), NtfsOk);
    }
  };
  ObjectDescriptor d{};
  prepare();
  ASSERT_TRUE(s.open(rig, file, d));
  const Shape whole = ShapeOf(d);
  ReadSome(d);
  FreeDescriptor(d);
  CloseFile(file);
  // Measured after a full open, read and free, so memory that the first use keeps for good is not
  // taken for a leak in the rounds.
  const std::size_t free = host::HeapFreeTotal();
  int failures = 0;
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    prepare();
    // Armed after prepare, so k counts only the allocations of the opener and the reads, and
    // opening the file beforehand cannot fail.
    host::FailHeapAllocation(k);
    const uint64_t before = host::HeapAllocations();
    const bool opened = s.open(rig, file, d);
    // Still armed here, so allocations made by the reads are swept too; opened can therefore be
    // true in a round that was hit.
    if (opened) ReadSome(d);
    // This relies on the counter including the refused request: an opener that gives up at its
    // first allocation must show a difference of 1 for k = 1.
    const bool hit = host::HeapAllocations() - before >= k;
    // Disarmed before the checks and the clean-up, so that a failure not yet used up cannot strike
    // there or in the next prepare.
    host::FailHeapAllocation(0);
    if (opened) {
      const Shape shape = ShapeOf(d);
      // Same kind means nothing may be missing, so the whole shape must match. A different kind is
      // accepted only as the raw record.
      if (shape.kind == whole.kind) {
        EXPECT_EQ(shape, whole);
      } else {
        // The fallback: the raw record at the sector.
        EXPECT_EQ(shape.kind, ObjectKind::SectorRange);
        EXPECT_EQ(shape.view, ViewKind::MftRecord);
      }
      // An opener that succeeds takes over the file and clears the caller's Record. Rows without a
      // file pass this trivially.
      EXPECT_EQ(file.Record, nullptr) << "the descriptor took the file";
    } else {
      EXPECT_TRUE(IsEmpty(d)) << "a failed opener leaves the descriptor empty";
      if (s.fileRecord >= 0) {
        EXPECT_NE(file.Record, nullptr) << "the caller keeps its file";
      }
    }
    FreeDescriptor(d);
    // Called in both outcomes: after a failure it releases the file the caller kept, after a
    // success the file is already empty.
    CloseFile(file);
    EXPECT_EQ(host::HeapFreeTotal(), free) << "a leak";
    EXPECT_TRUE(host::HeapConsistent());
    if (!hit) break;
    ++failures;
  }
  // Guards against a sweep that refused nothing, which would end in round 1 with every other check
  // passed.
  EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Openers, OpenerSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& param) {
                           // Test names may hold only letters, digits and underscores, so "a
                           // file's entry in its parent" becomes a_file_s_entry_in_its_parent. Two
                           // rows must not map to the same name.
                           std::string n;
                           for (const char* c = param.param.name; *c; ++c)
                             n += std::isalnum(uint8_t(*c)) ? *c : '_';
                           return n;
                         });

// The copy of a descriptor and the reads after an open, swept likewise.
TEST(OpenerSweepAfterOpen, CopiesAndReadsMayRunOutOfMemory) {
  KitRig rig;
  ASSERT_TRUE(rig.Mount("ntfs-names"));
  for (int32_t record : {67, 0}) {
    SCOPED_TRACE("record " + std::to_string(record));
    ObjectDescriptor source{};
    ASSERT_TRUE(record ? OpenFolderObject(rig.Volume(), rig.Disk(), record, -1, source)
                       : OpenMftRecordObject(rig.Volume(), rig.Disk(), 0, -1, source));
    // The source stays open through the sweep and is part of this baseline, so only what the copy
    // takes must come back.
    const std::size_t free = host::HeapFreeTotal();
    for (uint64_t k = 1;; ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k));
      ObjectDescriptor copy{};
      host::FailHeapAllocation(k);
      const uint64_t before = host::HeapAllocations();
      const bool copied = CopyDescriptor(copy, source);
      if (copied) ReadSome(copy);
      const bool hit = host::HeapAllocations() - before >= k;
      host::FailHeapAllocation(0);
      if (copied) {
        // A copy has no fallback: it matches the source in full or fails. The source is asked
        // again each round, so a failed copy must not have harmed it.
        EXPECT_EQ(ShapeOf(copy), ShapeOf(source));
      } else {
        EXPECT_TRUE(IsEmpty(copy));
      }
      FreeDescriptor(copy);
      EXPECT_EQ(host::HeapFreeTotal(), free) << "a leak";
      if (!hit) break;
    }
    FreeDescriptor(source);
  }
  // A resident record read into a buffer smaller than the MFT record needs
  // a block of its own; without one the read says so.
  ObjectDescriptor d{};
  ASSERT_TRUE(OpenDataObject(rig.Volume(), 73, d));  // README.TXT, resident
  // The 0xEE filling makes the zeros expected after the failed read proof that the read cleared
  // the buffer.
  std::vector<uint8_t> small(512, 0xEE);
  uint16_t ds = 0, de = 0;
  host::FailHeapAllocation(1);
  EXPECT_EQ(ReadObjectRecord(d, 0, small.data(), 512, ds, de), StatusNoMemory);
  host::FailHeapAllocation(0);
  EXPECT_EQ(de, 0);
  EXPECT_EQ(small, std::vector<uint8_t>(512, 0));
  // The same descriptor is read again with memory available, so the failure must not have stuck to
  // it. The buffer then starts with the signature of an MFT record.
  EXPECT_EQ(ReadObjectRecord(d, 0, small.data(), 512, ds, de), StatusOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small.data()), 4), "FILE");
  FreeDescriptor(d);
}

}  // namespace
