// The NTFS object openers on ntfs-c4096 (DOCS 64 with only an index root,
// resident.txt 65, empty.txt 66, fragmented.bin 68 in 7 clusters, large.bin
// 69 of 2 MiB; the root folder 5 with one INDX block): each opener's cases
// and fallbacks as a table, then ownership, the record reference of the
// hex view, copies, locators, the update-sequence count of a record read at
// a raw sector, and a stream past 4 GiB.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "ntfsui/NtfsVolumeLocator.h"
#include "host/Heap.h"
#include "tests/host/DiskImages.h"
#include "tests/ntfsui/NtfsObjectRig.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/HexTextView.h"

namespace {

using namespace objects_test;

// All tests of this suite share one mounted rig, so a test that changes the volume must put it
// back before the next one runs. The heap totals are taken inside the tests, after the mount, so
// the rig's own memory never counts as a leak.
class Openers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig_ = new KitRig;
    // GTEST_SKIP returns from this function, so a failed mount leaves the rig allocated, and
    // TearDownTestSuite still deletes it.
    if (!rig_->Mount("ntfs-c4096")) GTEST_SKIP();
  }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  static KitRig* rig_;
};
KitRig* Openers::rig_ = nullptr;

// The reference is for use while the descriptor is open; the checks below finish with it before
// FreeDescriptor runs.
NtfsStreamContext& StreamOf(const ObjectDescriptor& d) {
  NtfsStreamContext* s = NtfsStreamOf(d);
  EXPECT_NE(s, nullptr);
  return *s;
}

// The count is in bytes although the position is an object sector. The string is cut to what was
// really read, so a short or failed read shows up as a length mismatch in the comparison instead
// of as trailing zeros.
std::string ReadSectors(const ObjectDescriptor& d, int32_t sector, uint32_t count) {
  std::string bytes(count, '\0');
  uint32_t read = 0;
  ReadObjectSector(d, {sector, 0}, count, reinterpret_cast<uint8_t*>(bytes.data()), read);
  bytes.resize(read);
  return bytes;
}

// One row of the table. The kind, view and check are looked at only when the row expects success;
// in a failing row they are mere fillers, and a null check means that there is nothing further to
// test.
struct OpenerCase {
  const char* name;
  // The rig comes as an argument because the table is built during static initialization, when the
  // fixture's rig pointer is still null. It is not const, so a row may alter the volume for the
  // length of one call.
  std::function<bool(KitRig&, ObjectDescriptor&)> open;
  bool opens;
  ObjectKind kind;
  ViewKind view;
  std::function<void(KitRig&, const ObjectDescriptor&)> check;
};

// Rows run in order on the same rig, with a new descriptor each. A row that opens something leaves
// the freeing to the test loop, so a check must not free the descriptor itself.
const OpenerCase kCases[] = {
    {"MFT record 70 of a 64-record MFT fails without looking at the fallback",
     [](KitRig& r, ObjectDescriptor& d) {
       // The count is lowered to put record 70 out of range and restored before returning, since
       // later rows use the same volume. The fallback sector is a valid one, record 5's, so
       // success here would mean that the fallback had been tried.
       const int32_t count = r.Volume()->MftRecordCount;
       r.Volume()->MftRecordCount = 64;
       const bool ok = OpenMftRecordObject(r.Volume(), r.Disk(), 70, r.SectorOf(5), d);
       r.Volume()->MftRecordCount = count;
       return ok;
     },
     false, ObjectKind::SectorRange, ViewKind::None, nullptr},
    {"a negative record number fails",
     [](KitRig& r, ObjectDescriptor& d) { return OpenMftRecordObject(r.Volume(), r.Disk(), -2, r.SectorOf(5), d); },
     false, ObjectKind::SectorRange, ViewKind::None, nullptr},
    {"the record at the MFT's record count fails",
     [](KitRig& r, ObjectDescriptor& d) {
       // Record numbers start at 0, so the count itself is the first number out of range. This
       // catches a bounds check written with "greater than" instead of "greater or equal".
       return OpenMftRecordObject(r.Volume(), r.Disk(), r.Volume()->MftRecordCount, r.SectorOf(5), d);
     },
     false, ObjectKind::SectorRange, ViewKind::None, nullptr},
    {"a record number on a volume without MFT fails at once",
     [](KitRig& r, ObjectDescriptor& d) { return OpenMftRecordObject(r.noMft, r.Disk(), 5, r.SectorOf(5), d); },
     false, ObjectKind::SectorRange, ViewKind::None, nullptr},
    {"no record number: the raw record at the fallback sector, in the volume's range",
     [](KitRig& r, ObjectDescriptor& d) { return OpenMftRecordObject(r.Volume(), r.Disk(), -1, r.SectorOf(5), d); },
     true, ObjectKind::SectorRange, ViewKind::MftRecord,
     [](KitRig& r, const ObjectDescriptor& d) {
       EXPECT_EQ(d.Range.FirstSector, r.Volume()->StartSector);
       EXPECT_EQ(d.Range.SectorCount, r.Volume()->TotalSectors);
       // In a sector range the cursor record is a sector number, not an MFT record number; it is
       // expected as given, without subtracting the range's first sector.
       EXPECT_EQ(d.CursorRecord, r.SectorOf(5));
       EXPECT_EQ(d.Range.RangeVolume, nullptr) << "no locator is published";
     }},
    {"a fallback sector outside the volume: the whole disk",
     [](KitRig& r, ObjectDescriptor& d) {
       // The disk's last sector lies behind the volume's end on this image. The range has to grow
       // to the whole disk, or the cursor would stand outside it.
       return OpenMftRecordObject(r.Volume(), r.Disk(), -1, r.Disk()->TotalSectors - 1, d);
     },
     true, ObjectKind::SectorRange, ViewKind::MftRecord,
     [](KitRig& r, const ObjectDescriptor& d) {
       EXPECT_EQ(d.Range.FirstSector, 0);
       EXPECT_EQ(d.Range.SectorCount, r.Disk()->TotalSectors);
       EXPECT_EQ(d.CursorRecord, r.Disk()->TotalSectors - 1);
     }},
    {"MFT record 70 as a record of $MFT's data",
     [](KitRig& r, ObjectDescriptor& d) { return OpenMftRecordObject(r.Volume(), r.Disk(), 70, -1, d); }, true,
     ObjectKind::Stream, ViewKind::MftRecord,
     [](KitRig&, const ObjectDescriptor& d) {
       // Here the cursor is an MFT record number, because the object is the data of $MFT cut into
       // 1024-byte records. The stream's own file is therefore record 0 and not the record being
       // shown.
       EXPECT_EQ(d.CursorRecord, 70);
       EXPECT_EQ(ObjectRecordSize(d, 70), 1024);
       EXPECT_EQ(StreamOf(d).Fields.File.BaseRecord, 0);
     }},
    {"a folder by record on a volume without MFT, with its sector: the index of the FILE record there",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFolderObject(r.noMft, r.Disk(), 5, r.SectorOf(5), d); }, true,
     ObjectKind::Stream, ViewKind::NtfsDirectory,
     [](KitRig& r, const ObjectDescriptor& d) {
       EXPECT_TRUE(StreamOf(d).Fields.RootFirst);
       // Without an MFT the record number 5 cannot be looked up, so the file is known only by the
       // sector it was read from: its number stays -1 and the source sector identifies it.
       EXPECT_EQ(StreamOf(d).Fields.File.BaseRecord, -1);
       EXPECT_EQ(StreamOf(d).Fields.File.SourceSector, r.SectorOf(5));
       // Record 0 is the 1024-byte FILE record with the index root and fills object sectors 0 and
       // 1. Record 1 is the INDX block, which is why it begins at object sector 2.
       EXPECT_EQ(ObjectRecordCount(d), 2);
       EXPECT_EQ(ReadSectors(d, 2, 4).substr(0, 4), "INDX") << "object sector 2 is the first block";
       // Byte 600 of record 0 is in its second sector, 600 / 512 = 1, hence one sector past the
       // start of the FILE record.
       EXPECT_EQ(RecordToPhysicalSector(d, 0, 600).Sector, r.SectorOf(5) + 1);
     }},
    {"a folder by record on a volume without MFT, without a sector, fails",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFolderObject(r.noMft, r.Disk(), 5, -1, d); }, false,
     ObjectKind::Stream, ViewKind::None, nullptr},
    {"resident data: one record, its MFT record, the cursor on the value's first byte",
     [](KitRig& r, ObjectDescriptor& d) { return OpenDataObject(r.Volume(), 65, d); }, true, ObjectKind::Stream,
     DefaultViewKind,
     [](KitRig& r, const ObjectDescriptor& d) {
       EXPECT_EQ(ObjectRecordCount(d), 1);
       EXPECT_EQ(ObjectRecordSize(d, 0), 1024);
       std::vector<uint8_t> record(1024);
       // The two offsets bound the value inside the record buffer, with the end exclusive. The
       // record is shown whole at 1024 bytes, but only the 200 bytes from ds up to de are the
       // file's data.
       uint16_t ds = 0, de = 0;
       EXPECT_EQ(ReadObjectRecord(d, 0, record.data(), 1024, ds, de), StatusOk);
       EXPECT_EQ(de - ds, 200);
       EXPECT_EQ(d.CursorOffset, ds);
       EXPECT_EQ(d.CursorItem, -1);
       // The expected bytes come from Icat, not from the opener, so an error in finding the value
       // cannot hide on both sides of the comparison.
       const std::string want = Icat(r.v, 65, *FindIstat(IstatAttrs(r.v, 65), AttrData));
       EXPECT_EQ(std::string(record.begin() + ds, record.begin() + de), want);
     }},
    {"the unnamed data of record 1 opens as MFT records",
     [](KitRig& r, ObjectDescriptor& d) { return OpenDataObject(r.Volume(), 1, d); }, true, ObjectKind::Stream,
     DefaultViewKind,
     [](KitRig&, const ObjectDescriptor& d) {
       // Record 1 is $MFTMirr, which repeats the first MFT records. Four records of 1024 bytes
       // fill one 4096-byte cluster.
       EXPECT_EQ(ObjectRecordSize(d, 0), 1024);
       EXPECT_EQ(ObjectRecordCount(d), 4);
     }},
    {"the unnamed data of record 2 opens as sectors",
     [](KitRig& r, ObjectDescriptor& d) { return OpenDataObject(r.Volume(), 2, d); }, true, ObjectKind::Stream,
     DefaultViewKind,
     [](KitRig&, const ObjectDescriptor& d) {
       // With 512-byte records each record is exactly one sector, so the record count must equal
       // the size in sectors.
       EXPECT_EQ(ObjectRecordSize(d, 0), 512);
       EXPECT_EQ(ObjectRecordCount(d), ObjectSizeInSectors(d));
     }},
    {"a folder with a root and an allocation of 1 block: 2 records",
     [](KitRig& r, ObjectDescriptor& d) { return OpenDirectoryObject(r.Volume(), 5, d); }, true, ObjectKind::Stream,
     ViewKind::NtfsDirectory,
     [](KitRig&, const ObjectDescriptor& d) {
       EXPECT_EQ(ObjectRecordCount(d), 2);
       EXPECT_EQ(d.CursorRecord, 0);
       EXPECT_EQ(d.CursorItem, 0);
     }},
    {"a folder with only a root: its MFT record",
     [](KitRig& r, ObjectDescriptor& d) { return OpenDirectoryObject(r.Volume(), 64, d); }, true,
     ObjectKind::Stream, ViewKind::NtfsDirectory,
     [](KitRig&, const ObjectDescriptor& d) {
       // The flag stays false although the index root is what is shown: it marks a root placed in
       // front of an allocation, not the mere presence of a root.
       EXPECT_EQ(ObjectRecordCount(d), 1);
       EXPECT_FALSE(StreamOf(d).Fields.RootFirst);
       EXPECT_EQ(d.CursorItem, 0);
     }},
    {"an empty file's data is not opened",
     [](KitRig& r, ObjectDescriptor& d) { return OpenDataObject(r.Volume(), 66, d); }, false, ObjectKind::Stream,
     ViewKind::None, nullptr},
    {"a file has no folder index",
     [](KitRig& r, ObjectDescriptor& d) { return OpenDirectoryObject(r.Volume(), 68, d); }, false,
     ObjectKind::Stream, ViewKind::None, nullptr},
    {"a file opened as a folder falls back to its MFT record",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFolderObject(r.Volume(), r.Disk(), 68, -1, d); }, true,
     ObjectKind::Stream, ViewKind::MftRecord,
     [](KitRig&, const ObjectDescriptor& d) { EXPECT_EQ(d.CursorRecord, 68); }},
    {"file data with a sector and a record: the sector first",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFileDataObject(r.Volume(), r.Disk(), 68, r.SectorOf(69), d); },
     true, ObjectKind::Stream, DefaultViewKind,
     [](KitRig& r, const ObjectDescriptor& d) {
       // The record and the sector name different files on purpose. The 2 MiB of record 69 give
       // 2097152 / 512 = 4096 records, whereas record 68 would give 56, so the count shows which
       // argument won.
       EXPECT_EQ(StreamOf(d).Fields.File.SourceSector, r.SectorOf(69));
       EXPECT_EQ(ObjectRecordCount(d), 4096);
     }},
    {"file data by record",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFileDataObject(r.Volume(), r.Disk(), 68, -1, d); }, true,
     ObjectKind::Stream, DefaultViewKind,
     [](KitRig&, const ObjectDescriptor& d) {
       EXPECT_EQ(StreamOf(d).Fields.File.BaseRecord, 68);
       // Seven clusters of 8 sectors each make 56 records of 512 bytes.
       EXPECT_EQ(ObjectRecordCount(d), 56);
     }},
    {"file data of a folder: its MFT record",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFileDataObject(r.Volume(), r.Disk(), 64, -1, d); }, true,
     ObjectKind::Stream, ViewKind::MftRecord,
     [](KitRig&, const ObjectDescriptor& d) { EXPECT_EQ(d.CursorRecord, 64); }},
    {"file data without MFT, of a record without data: the raw record at its known sector",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFileDataObject(r.noMft, r.Disk(), 64, r.SectorOf(64), d); },
     true, ObjectKind::SectorRange, ViewKind::MftRecord,
     [](KitRig& r, const ObjectDescriptor& d) { EXPECT_EQ(d.CursorRecord, r.SectorOf(64)); }},
    {"file data without MFT, with its sector: the data through the volume",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFileDataObject(r.noMft, r.Disk(), 69, r.SectorOf(69), d); },
     true, ObjectKind::Stream, DefaultViewKind,
     [](KitRig& r, const ObjectDescriptor& d) {
       const std::string want = Icat(r.v, 69, *FindIstat(IstatAttrs(r.v, 69), AttrData));
       // Object sector 4000 starts at byte 2048000, near the end of the 2 MiB, so the read goes
       // through the file's cluster runs and not just its first sectors. The volume supplies the
       // mapping even though its MFT is absent.
       EXPECT_EQ(ReadSectors(d, 4000, 4096), want.substr(4000 * 512, 4096));
     }},
    {"file data with neither record nor sector fails",
     [](KitRig& r, ObjectDescriptor& d) { return OpenFileDataObject(r.Volume(), r.Disk(), -1, -1, d); }, false,
     ObjectKind::Stream, ViewKind::None, nullptr},
    {"no FILE record at the sector (the boot sector)",
     [](KitRig& r, ObjectDescriptor& d) { return OpenDataAtSectorObject(r.Volume(), r.Disk(), 0, d); }, false,
     ObjectKind::Stream, ViewKind::None, nullptr},
    {"a sector past the disk",
     [](KitRig& r, ObjectDescriptor& d) {
       // The row expects false, so both calls have to fail: the first sector number past the end,
       // and a negative one.
       return OpenDataAtSectorObject(r.Volume(), r.Disk(), r.Disk()->TotalSectors, d) ||
              OpenDataAtSectorObject(r.Volume(), r.Disk(), -5, d);
     },
     false, ObjectKind::Stream, ViewKind::None, nullptr},
    {"without a volume a resident attribute at a sector opens and maps onto its sector",
     [](KitRig& r, ObjectDescriptor& d) {
       // A resident value lies inside the FILE record itself, so neither the cluster size nor the
       // volume's start is needed to read it.
       return OpenAttributeAtSectorObject(nullptr, r.Disk(), r.SectorOf(65), AttrData, {}, d);
     },
     true, ObjectKind::Stream, ViewKind::None,
     [](KitRig& r, const ObjectDescriptor& d) {
       EXPECT_TRUE(ObjectHasData(d));
       EXPECT_EQ(ObjectVolume(d), nullptr);
       const ObjectPosition at = RecordToPhysicalSector(d, 0, d.CursorOffset);
       // The cursor offset counts from the start of the FILE record, which may span two sectors;
       // the quotient picks the disk sector and the remainder the byte in it.
       EXPECT_EQ(at.Sector, r.SectorOf(65) + d.CursorOffset / 512);
       EXPECT_EQ(at.Offset, d.CursorOffset % 512);
       const std::string want = Icat(r.v, 65, *FindIstat(IstatAttrs(r.v, 65), AttrData));
       // Sector reads of a resident stream start at the value, while record 0 is the whole FILE
       // record. Asking for 512 bytes yields just the 200 of the value, which is why the strings
       // can be equal.
       EXPECT_EQ(ReadSectors(d, 0, 512), want);
     }},
    {"without a volume a non-resident attribute at a sector does not open",
     [](KitRig& r, ObjectDescriptor& d) {
       // Cluster runs can be turned into sectors only with a volume's geometry, so this has to
       // fail where the resident case above succeeds.
       return OpenAttributeAtSectorObject(nullptr, r.Disk(), r.SectorOf(68), AttrData, {}, d);
     },
     false, ObjectKind::Stream, ViewKind::None, nullptr},
    {"an allocation at a sector pairs with its root",
     [](KitRig& r, ObjectDescriptor& d) {
       return OpenAttributeAtSectorObject(r.Volume(), r.Disk(), r.SectorOf(5), AttrIndexAllocation, I30Name, d);
     },
     true, ObjectKind::Stream, ViewKind::None,
     [](KitRig&, const ObjectDescriptor& d) { EXPECT_TRUE(StreamOf(d).Fields.RootFirst); }},
    {"an attribute by record without a volume",
     [](KitRig&, ObjectDescriptor& d) { return OpenRecordAttributeObject(nullptr, 68, AttrData, {}, d); }, false,
     ObjectKind::Stream, ViewKind::None, nullptr},
    {"an attribute the file lacks",
     [](KitRig& r, ObjectDescriptor& d) { return OpenRecordAttributeObject(r.Volume(), 68, AttrIndexRoot, I30Name, d); },
     false, ObjectKind::Stream, ViewKind::None, nullptr},
    {"a named resident attribute: its MFT record",
     [](KitRig& r, ObjectDescriptor& d) { return OpenRecordAttributeObject(r.Volume(), 5, AttrBitmap, I30Name, d); },
     true, ObjectKind::Stream, ViewKind::None,
     [](KitRig&, const ObjectDescriptor& d) { EXPECT_EQ(ObjectRecordCount(d), 1); }},
};

TEST_F(Openers, EachCaseOpensWhatItShouldOrLeavesTheDescriptorEmpty) {
  // The total is compared once after the whole table. A leak in any row fails the test at the end,
  // without the row's name.
  const std::size_t heap = host::HeapFreeTotal();
  for (const OpenerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ObjectDescriptor d{};
    const bool opened = c.open(*rig_, d);
    // This stops the test instead of going on, because the checks below read through the stream of
    // an open descriptor.
    ASSERT_EQ(opened, c.opens);
    if (!opened) {
      // A failed opener must leave nothing to free, and the loop relies on that by skipping
      // FreeDescriptor here.
      EXPECT_TRUE(IsEmpty(d));
      continue;
    }
    EXPECT_EQ(d.Kind, c.kind);
    EXPECT_EQ(d.ViewKind, c.view);
    EXPECT_EQ(d.Disk, rig_->Disk());
    if (c.check) c.check(*rig_, d);
    // Freeing must also reset the descriptor to empty, not just release what it held.
    FreeDescriptor(d);
    EXPECT_TRUE(IsEmpty(d));
  }
  EXPECT_EQ(host::HeapFreeTotal(), heap) << "an opener left something behind";
  EXPECT_TRUE(host::HeapConsistent());
}

// The caller's file passes to the descriptor on success and stays the
// caller's on failure; pairing by id joins the root and the allocation.
TEST_F(Openers, AnAttributeByIdTakesTheFileOnlyWhenItOpens) {
  const auto attrs = IstatAttrs(rig_->v, 5);
  // The attribute's id is looked up in the listing of the folder, so the test does not depend on
  // the order in which the image's attributes were numbered.
  const IstatAttr* allocation = FindIstat(attrs, AttrIndexAllocation, "$I30");
  ASSERT_NE(allocation, nullptr);
  const std::size_t heap = host::HeapFreeTotal();
  // The expected counts follow from the pairing: paired, record 0 is the 1024-byte FILE record and
  // the INDX block is record 1; alone, the single record is the 4096-byte block.
  struct Case {
    const char* name;
    uint16_t id;
    bool pair;
    bool opens;
    bool rootFirst;
    int32_t records;
    int32_t recordSize;
  } cases[] = {
      {"paired: the root first", uint16_t(allocation->Id), true, true, true, 2, 1024},
      // Alone, an allocation still shows an INDX block a record.
      {"alone: the blocks", uint16_t(allocation->Id), false, true, false, 1, 4096},
      {"an id no attribute has", 999, true, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a newly opened file, since a successful open empties the one it is given.
    NtfsFile file;
    ASSERT_EQ(OpenFile(file, rig_->Volume(), 5), NtfsOk);
    ObjectDescriptor d{};
    const bool opened = OpenAttributeByIdObject(rig_->Volume(), rig_->Disk(), file, 5, c.id, d, c.pair);
    ASSERT_EQ(opened, c.opens);
    if (opened) {
      EXPECT_EQ(file.Record, nullptr) << "the descriptor owns the file";
      EXPECT_EQ(StreamOf(d).Fields.RootFirst, c.rootFirst);
      EXPECT_EQ(ObjectRecordCount(d), c.records);
      EXPECT_EQ(ObjectRecordSize(d, 0), c.recordSize);
      FreeDescriptor(d);
    } else {
      EXPECT_NE(file.Record, nullptr) << "the caller keeps the file";
      EXPECT_TRUE(IsEmpty(d));
    }
    // This releases the file after a failed open. After a successful one the record pointer is
    // already null and the descriptor has freed the contents.
    CloseFile(file);
  }
  EXPECT_EQ(host::HeapFreeTotal(), heap);
}

// Enter in the hex view of a stream: the MFT record of the stream's file,
// by number through $MFT or at the sector it was read from.
TEST_F(Openers, TheRecordReferenceOfAStreamIsItsMftRecord) {
  // The installed opener outlives this test's local objects, so it is taken out again at the end
  // with a null pointer.
  InstallNtfsRecordRefOpener();
  const std::size_t heap = host::HeapFreeTotal();
  {
    ObjectDescriptor stream{}, slot{};
    ASSERT_TRUE(OpenDataObject(rig_->Volume(), 68, stream));
    ASSERT_TRUE(OpenStreamRecordRef(stream, slot));
    EXPECT_EQ(slot.Kind, ObjectKind::Stream);
    EXPECT_EQ(slot.ViewKind, ViewKind::MftRecord);
    EXPECT_EQ(slot.CursorRecord, 68);
    FreeDescriptor(slot);
    FreeDescriptor(stream);
  }
  {
    ObjectDescriptor stream{}, slot{};
    ASSERT_TRUE(OpenDataAtSectorObject(rig_->Volume(), rig_->Disk(), rig_->SectorOf(68), stream));
    ASSERT_TRUE(OpenStreamRecordRef(stream, slot));
    EXPECT_EQ(slot.Kind, ObjectKind::SectorRange);
    EXPECT_EQ(slot.ViewKind, ViewKind::MftRecord);
    // This stream was opened by sector and has no record number to follow, so the reference is a
    // raw sector range and its cursor holds a sector. In the block above the same file gave a
    // stream with cursor 68.
    EXPECT_EQ(slot.CursorRecord, rig_->SectorOf(68));
    FreeDescriptor(slot);
    FreeDescriptor(stream);
  }
  {
    ObjectDescriptor range{}, slot{};
    InitVolumeSectorDescriptor(rig_->Volume(), rig_->Disk(), 100, range);
    EXPECT_FALSE(OpenStreamRecordRef(range, slot)) << "a sector range is no stream";
    EXPECT_TRUE(IsEmpty(slot));
    FreeDescriptor(range);
  }
  SetRecordRefOpener(nullptr);
  EXPECT_EQ(host::HeapFreeTotal(), heap);
}

// A copy has its own file: it reads as the original, also after the
// original is freed, and keeps the sector mode.
TEST_F(Openers, ACopyReadsAsTheOriginalOnItsOwn) {
  const std::size_t heap = host::HeapFreeTotal();
  // These cover the different shapes of a stream: a root paired with an allocation, a resident
  // value, non-resident data, and the MFT itself.
  for (int32_t record : {5, 65, 69, 0}) {
    SCOPED_TRACE("record " + std::to_string(record));
    ObjectDescriptor original{}, copy{};
    ASSERT_TRUE(record == 5 ? OpenDirectoryObject(rig_->Volume(), 5, original)
                : record == 0 ? OpenMftRecordObject(rig_->Volume(), rig_->Disk(), 0, -1, original)
                              : OpenDataObject(rig_->Volume(), record, original));
    // The mode is set before the copy is made and for one record alone, so the later comparison
    // sees it both carried over and left off.
    if (record == 69) original.Stream->SetSectorMode(true);
    const int32_t count = ObjectRecordCount(original);
    std::vector<std::string> records;
    // At most eight records are compared, which keeps the 4096 records of the large file from
    // being read one by one.
    for (int32_t r = 0; r < std::min(count, 8); ++r) {
      std::string bytes(std::size_t(ObjectRecordSize(original, r)), '\0');
      uint16_t ds = 0, de = 0;
      ReadObjectRecord(original, r, reinterpret_cast<uint8_t*>(bytes.data()), uint16_t(bytes.size()), ds, de);
      records.push_back(bytes);
    }
    const std::string sectors = ReadSectors(original, 0, 8192);
    ASSERT_TRUE(CopyDescriptor(copy, original));
    // The original goes before the copy is read for the first time; a file or buffer shared
    // between the two would fail here.
    FreeDescriptor(original);
    EXPECT_EQ(ObjectRecordCount(copy), count);
    EXPECT_EQ(copy.Stream->SectorMode(), record == 69);
    for (int32_t r = 0; r < int32_t(records.size()); ++r) {
      // The buffer is filled with 0x11, where the original's was filled with zeros. A read that
      // wrote nothing would then differ from the saved record instead of matching it by accident.
      std::string bytes(records[std::size_t(r)].size(), '\x11');
      uint16_t ds = 0, de = 0;
      ReadObjectRecord(copy, r, reinterpret_cast<uint8_t*>(bytes.data()), uint16_t(bytes.size()), ds, de);
      EXPECT_EQ(bytes, records[std::size_t(r)]) << "record " << r;
    }
    EXPECT_EQ(ReadSectors(copy, 0, 8192), sectors);
    FreeDescriptor(copy);
  }
  EXPECT_EQ(host::HeapFreeTotal(), heap);
}

// The record line's volume: a stream carries its own locator; a range
// links to the one the volume's owner published.
TEST_F(Openers, RangesAndStreamsLocateTheirVolume) {
  ObjectDescriptor stream{}, range{};
  ASSERT_TRUE(OpenDataObject(rig_->Volume(), 68, stream));
  VolumeLocator* located = ObjectVolume(stream);
  ASSERT_NE(located, nullptr);
  int32_t first = -1, count = -1;
  located->GetVolumeRange(first, count);
  EXPECT_EQ(first, rig_->Volume()->StartSector);
  EXPECT_EQ(count, rig_->Volume()->TotalSectors);
  // A 4096-byte cluster holds 8 sectors of 512 bytes.
  EXPECT_EQ(located->SectorsPerCluster(), 8);
  // Record 9 is sector 9 of the file, and 9 / 8 = 1 makes it the second cluster. The file is
  // fragmented and its first run is one cluster long, so the second run starts there.
  const ObjectPosition at = RecordToPhysicalSector(stream, 9, 0);
  const auto runs = FindIstat(IstatAttrs(rig_->v, 68), AttrData)->Runs;
  EXPECT_EQ(located->ClusterOfSector(at.Sector), runs[1].Lcn) << "sector 9 lies in the second cluster";
  EXPECT_EQ(located->ClusterOfSector(rig_->Disk()->TotalSectors + 8), -1);

  {
    // The range keeps a pointer to this locator, so it is freed inside the block, before the
    // locator is destroyed.
    NtfsVolumeLocator published(rig_->Volume());
    published.Publish();
    InitVolumeSectorDescriptor(rig_->Volume(), rig_->Disk(), 100, range);
    EXPECT_EQ(range.Range.RangeVolume, &published);
    FreeDescriptor(range);
    // The disk and the sector are the same as before and only the volume object differs, so the
    // link must depend on the volume and not on where the sector lies.
    InitVolumeSectorDescriptor(rig_->noMft, rig_->Disk(), 100, range);
    EXPECT_EQ(range.Range.RangeVolume, nullptr) << "another volume";
    FreeDescriptor(range);
  }
  InitVolumeSectorDescriptor(rig_->Volume(), rig_->Disk(), 100, range);
  EXPECT_EQ(range.Range.RangeVolume, nullptr) << "withdrawn when it went";
  FreeDescriptor(range);
  FreeDescriptor(stream);
}

// A FILE record at a raw sector: its update-sequence count gives its size,
// which must lie between 512 bytes and 32 KiB and pass the fix-ups.
TEST(OpenersAtSector, TheUpdateSequenceCountIsBounded) {
  const std::string image = ntfs_test::KitImage("ntfs-c4096");
  int32_t sector = -1;
  {
    // The probe only finds the sector of record 65 and is gone before the patched copies are
    // mounted.
    KitRig probe;
    ASSERT_TRUE(probe.Mount("ntfs-c4096"));
    sector = probe.SectorOf(65);
  }

  struct Case {
    const char* name;
    // The count includes the update sequence number itself plus one word per 512-byte sector, so
    // the size is (count - 1) * 512: 3 gives 1024 bytes, 65 gives 32768, the upper limit, and 66
    // gives 33280, just past it. A count of 1 gives 0 bytes.
    uint16_t count;
    bool opens;
  } cases[] = {
      {"the record's own count", 3, true},
      {"no update sequence", 0, false},
      {"a count of 1: no sector", 1, false},
      {"one sector more than the record holds", 4, false},
      {"a 32 KiB record whose fix-ups fail", 65, false},
      {"past 32 KiB", 66, false},
      {"the largest count", 0xFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case patches its own copy, so neither the shared image nor the next case sees the
    // changed count.
    const disk_images::Scoped copy(disk_images::Copy(image, "ntfs-usa"));
    {
      std::fstream f(copy.path, std::ios::in | std::ios::out | std::ios::binary);
      // The count is the 16-bit little-endian word at offset 6 of a FILE record header. The
      // enclosing block closes the stream, so the change is written out before the image is
      // mounted.
      f.seekp(std::streamoff(sector) * 512 + 6);
      const char word[2] = {char(c.count & 0xFF), char(c.count >> 8)};
      f.write(word, 2);
    }
    ntfs_test::MountedImage m;
    ASSERT_TRUE(ntfs_test::MountImage(copy.path, 0, m)) << m.error;
    // Measured after mounting, because the mounted volume holds memory of its own until Unmount.
    const std::size_t heap = host::HeapFreeTotal();
    ObjectDescriptor d{};
    EXPECT_EQ(OpenDataAtSectorObject(m.volume, m.disk, sector, d), c.opens);
    if (c.opens) {
      EXPECT_EQ(ObjectRecordSize(d, 0), int32_t((c.count - 1) * 512));
    } else {
      EXPECT_TRUE(IsEmpty(d));
    }
    FreeDescriptor(d);
    EXPECT_EQ(host::HeapFreeTotal(), heap);
    ntfs_test::Unmount(m);
  }
}

// A stream over 4 GiB: every sector maps to its own place, in sector mode
// and as records, where 32-bit products of record and sector size would
// wrap sectors past 4 GiB onto the first ones.
TEST(OpenersLargeStream, EverySectorOfAFiveGigabyteFileMapsToItsOwnPlace) {
  // The process id keeps test runs going on at the same time from using the same image.
  const std::string path = disk_images::Dir() + "/ntfs-5g-" + std::to_string(::getpid()) + ".img";
  const disk_images::Scoped scoped(path);
  // The image is sparse, so its 6 GiB take little real space, and ntfsfallocate reserves the 5 GiB
  // without writing them, which leaves the initialized size at 0. The word "made" is printed only
  // if the last command succeeds; the assertion below depends on it.
  const std::string made = RunShell(
      "set -e; rm -f '" + path + "'; truncate -s 6G '" + path +
      "'; PATH=\"$PATH:/sbin:/usr/sbin\"; mkntfs -F -Q -T -q -p 0 -H 255 -S 63 -c 4096 '" + path +
      "' >/dev/null 2>&1; printf 'file big.bin 0 zeros big\\n' | python3 tools/images/ntfs-tree.py '" + path +
      "' build /dev/null; ntfsfallocate -l 5G '" + path + "' /big.bin >/dev/null 2>&1 && echo made");
  ASSERT_NE(made.find("made"), std::string::npos) << made;
  Volume v{path, 0, path};
  const auto attrs = IstatAttrs(v, 64);
  const IstatAttr* data = FindIstat(attrs, AttrData);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->Size, uint64_t(5) << 30);

  ntfs_test::MountedImage m;
  ASSERT_TRUE(ntfs_test::MountImage(path, 0, m)) << m.error;
  ObjectDescriptor d{};
  ASSERT_TRUE(OpenDataObject(m.volume, 64, d));
  // This is 8388608, the first object sector at or past 4 GiB. The division is done in 64 bits
  // before narrowing, and the result fits 32 bits although the byte offset does not.
  constexpr int32_t FourGiB = int32_t((uint64_t(4) << 30) / 512);
  EXPECT_EQ(ObjectSizeInSectors(d), 10485760);
  EXPECT_EQ(ObjectRecordCount(d), 10485760);
  // Marks in the disk sectors of object sectors past 4 GiB.
  const std::vector<int32_t> probes = {FourGiB - 1, FourGiB, FourGiB + 1, FourGiB + 4097, 10485759};
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    for (int32_t s : probes) {
      // The place is worked out from the listed runs in 64-bit arithmetic, apart from the mapping
      // under test. A negative result would mean that no cluster is mapped, and seeking there
      // would make no sense.
      const int64_t sector = SectorOfByte(data->Runs, uint64_t(s) * 512, 4096, 512, 0);
      ASSERT_GE(sector, 0);
      // Zero filling ends the text with a null byte and clears the rest of the sector, so the mark
      // can be read back as a C string.
      char mark[512] = {};
      std::snprintf(mark, sizeof mark, "object sector %d", s);
      f.seekp(std::streamoff(sector) * 512);
      f.write(mark, sizeof mark);
    }
  }
  for (bool sectorMode : {false, true}) {
    SCOPED_TRACE(sectorMode ? "sector mode" : "records");
    d.Stream->SetSectorMode(sectorMode);
    for (int32_t s : probes) {
      const int64_t want = SectorOfByte(data->Runs, uint64_t(s) * 512, 4096, 512, 0);
      const ObjectPosition at = RecordToPhysicalSector(d, s, 0);
      EXPECT_EQ(at.Sector, want) << "object sector " << s;
      // This is the place a wrapped product would give: 8388608 * 512 is 2^32, which becomes 0 in
      // 32 bits and would land on object sector 0.
      EXPECT_NE(at.Sector, RecordToPhysicalSector(d, s - FourGiB, 0).Sector) << "object sector " << s;
      uint8_t record[512];
      uint16_t ds = 0, de = 0;
      const ObjectStatus status = ReadObjectRecord(d, s, record, 512, ds, de);
      if (sectorMode) {
        // The raw sector with the mark.
        EXPECT_EQ(status, StatusOk);
        // Built from a pointer alone, the string stops at the mark's null byte; the data
        // comparison below passes the length to cover all 512 bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record)), "object sector " + std::to_string(s));
      } else {
        // The data: zeros past the initialized size (0), whatever lies there.
        EXPECT_EQ(status, StatusOk);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 512), std::string(512, '\0'));
        EXPECT_EQ(de, 512);
      }
    }
  }
  // The stream was opened on the mounted volume, so it is freed before the volume is unmounted.
  FreeDescriptor(d);
  ntfs_test::Unmount(m);
}

}  // namespace
