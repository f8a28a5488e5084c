// NTFS objects opened on the kit volumes and read through their descriptors
// as the views read them, against sleuthkit and ntfsinfo: for every file
// and folder that fls lists, and for $MFT and $MFTMirr, the record sizes and
// counts and the sector counts follow from istat's sizes and runs and
// ntfsinfo's allocated sizes; ReadObjectSector gives icat's bytes; records
// map onto the runs of istat -r; folders read as their MFT record and then
// their INDX blocks; sector mode reads the disk's own sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ntfs/Fixups.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfsui/NtfsObjectOracle.h"
#include "viewer/DefaultViewKind.h"

namespace {

using namespace objects_test;

constexpr uint32_t Ss = 512;  // the kit volumes that mount have 512-byte sectors

struct Kit {
  ntfs_test::MountedImage m;
  Volume v;
  std::vector<IstatAttr> mft;  // the attributes of record 0
  std::string mftData;         // $MFT's data as icat gives it
  uint32_t bpc = 0;
  uint32_t frs = 0;
};

bool Bit(const std::string& bitmap, uint64_t n) {
  return n / 8 < bitmap.size() && (uint8_t(bitmap[n / 8]) >> (n % 8) & 1);
}

uint32_t U32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + i]);
  return v;
}

// The disk's own bytes of an absolute sector.
std::string DiskSector(const Kit& k, int64_t sector) {
  std::ifstream in(k.v.Image, std::ios::binary);
  std::string bytes(Ss, '\0');
  in.seekg(std::streamoff(sector) * Ss);
  in.read(bytes.data(), Ss);
  return bytes;
}

std::string RecordBytesOf(const ObjectDescriptor& d, int32_t record, uint16_t& ds, uint16_t& de, ObjectStatus& status) {
  const int32_t size = ObjectRecordSize(d, record);
  std::string bytes(std::size_t(size), '\x5A');
  status = ReadObjectRecord(d, record, reinterpret_cast<uint8_t*>(bytes.data()), uint16_t(size), ds, de);
  return bytes;
}

std::string SectorBytesOf(const ObjectDescriptor& d, ObjectPosition at, uint32_t count, uint32_t& read,
                          ObjectStatus& status) {
  std::string bytes(count, '\x5A');
  status = ReadObjectSector(d, at, count, reinterpret_cast<uint8_t*>(bytes.data()), read);
  return bytes;
}

// The sectors worth mapping: all of a small object, an even spread of a
// large one.
std::vector<int64_t> SectorsToMap(uint64_t sectors) {
  std::vector<int64_t> out;
  const uint64_t step = sectors > 3000 ? sectors / 1500 : 1;
  for (uint64_t s = 0; s < sectors; s += step) out.push_back(int64_t(s));
  if (sectors) out.push_back(int64_t(sectors - 1));
  return out;
}

void CheckData(Kit& k, uint64_t record) {
  SCOPED_TRACE("data of record " + std::to_string(record));
  const auto attrs = IstatAttrs(k.v, record);
  const IstatAttr* a = FindIstat(attrs, AttrData);
  if (!a) return;
  ObjectDescriptor d{};
  const bool opened = OpenDataObject(k.m.volume, int32_t(record), d);
  if (a->Size == 0) {
    // No data: nothing to open, nothing left behind.
    EXPECT_FALSE(opened);
    EXPECT_EQ(d.Stream, nullptr);
    EXPECT_EQ(d.RecordBuffer, nullptr);
    return;
  }
  ASSERT_TRUE(opened);
  EXPECT_EQ(d.ViewKind, DefaultViewKind);
  const std::string want = Icat(k.v, record, *a);
  ASSERT_EQ(want.size(), a->Size);
  EXPECT_EQ(ObjectSizeInSectors(d), int32_t((a->Size + Ss - 1) / Ss));

  // Whole, and a sector at a time as the recovery reads.
  uint32_t read = 0;
  ObjectStatus status = 0;
  std::string got = SectorBytesOf(d, {0, 0}, uint32_t(a->Size + Ss), read, status);
  EXPECT_EQ(status, StatusOk);
  ASSERT_EQ(read, a->Size);
  EXPECT_TRUE(got.compare(0, read, want) == 0) << "the data differs from icat's";
  for (int64_t s : SectorsToMap((a->Size + Ss - 1) / Ss)) {
    got = SectorBytesOf(d, {int32_t(s), 0}, Ss, read, status);
    const uint64_t expected = std::min<uint64_t>(Ss, a->Size - uint64_t(s) * Ss);
    ASSERT_EQ(read, expected) << "sector " << s;
    ASSERT_TRUE(got.compare(0, read, want, std::size_t(s) * Ss, read) == 0) << "sector " << s;
  }

  NtfsStreamContext* stream = NtfsStreamOf(d);
  ASSERT_NE(stream, nullptr);
  const IstatAttr* mftData = FindIstat(k.mft, AttrData);
  if (a->Resident) {
    EXPECT_EQ(ObjectRecordCount(d), 1);
    EXPECT_EQ(ObjectRecordSize(d, 0), int32_t(k.frs));
    uint16_t ds = 0, de = 0;
    got = RecordBytesOf(d, 0, ds, de, status);
    EXPECT_EQ(status, StatusOk);
    EXPECT_EQ(de - ds, int(a->Size));
    EXPECT_EQ(got.substr(ds, de - ds), want);
    EXPECT_EQ(d.CursorOffset, ds) << "the cursor opens on the value";
    EXPECT_EQ(d.CursorItem, -1);
    // The record lies in $MFT's data.
    const uint64_t byte = record * k.frs + ds;
    const ObjectPosition at = RecordToPhysicalSector(d, 0, ds);
    EXPECT_EQ(at.Sector, SectorOfByte(mftData->Runs, byte, k.bpc, Ss, k.v.Start));
    EXPECT_EQ(at.Offset, int32_t(byte % Ss));
    EXPECT_EQ(RecordToPhysicalSector(d, 0, int32_t(k.frs)).Sector, -1) << "past the MFT record";
    // Object sectors are the value's; records are the MFT record around it.
    int32_t r = -1, o = -1;
    ObjectSectorToRecord(d, {0, 7}, r, o);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(o, ds + 7);
    const ObjectPosition back = RecordToObjectSector(d, 0, ds + 7);
    EXPECT_EQ(back.Sector, 0);
    EXPECT_EQ(back.Offset, 7);
  } else {
    const uint64_t allocated = AllocatedSize(k.v, record, AttrData);
    ASSERT_GT(allocated, 0u);
    const uint32_t recordSize = record <= 1 ? k.frs : Ss;
    EXPECT_EQ(ObjectRecordSize(d, 3), int32_t(recordSize));
    EXPECT_EQ(ObjectRecordCount(d), int32_t(allocated / recordSize));
    EXPECT_EQ(stream->Fields.SectorCount, allocated / Ss);
    for (int64_t s : SectorsToMap(a->Size / Ss)) {
      const uint64_t byte = uint64_t(s) * Ss + 5;
      const ObjectPosition at = RecordToPhysicalSector(d, int32_t(byte / recordSize), int32_t(byte % recordSize));
      ASSERT_EQ(at.Sector, SectorOfByte(a->Runs, byte, k.bpc, Ss, k.v.Start)) << "sector " << s;
      if (at.Sector >= 0) {
        ASSERT_EQ(at.Offset, 5);
      }
    }
    // Sector mode: the disk's sectors where the runs put them, zeros and
    // "not mapped" in the holes.
    d.Stream->SetSectorMode(true);
    EXPECT_EQ(ObjectRecordCount(d), int32_t(allocated / Ss));
    EXPECT_EQ(ObjectRecordSize(d, 0), int32_t(Ss));
    EXPECT_TRUE(ObjectIsSectorMapped(d));
    // Without holes every sector of the data is mapped.
    bool plain = true;
    for (const Run& run : a->Runs) plain = plain && run.Lcn >= 0;
    for (int64_t s : SectorsToMap(a->Size / Ss)) {
      uint16_t ds = 0, de = 0;
      got = RecordBytesOf(d, int32_t(s), ds, de, status);
      const int64_t sector = SectorOfByte(a->Runs, uint64_t(s) * Ss, k.bpc, Ss, k.v.Start);
      if (sector < 0) {
        ASSERT_EQ(status, StatusNotMapped) << "sector " << s;
        ASSERT_EQ(got, std::string(Ss, '\0'));
      } else {
        ASSERT_EQ(status, StatusOk) << "sector " << s;
        ASSERT_EQ(got, DiskSector(k, sector)) << "sector " << s;
      }
    }
    got = SectorBytesOf(d, {0, 0}, uint32_t(a->Size), read, status);
    EXPECT_EQ(read, a->Size);
    EXPECT_EQ(status, plain ? StatusOk : StatusNotMapped);
    d.Stream->SetSectorMode(false);
  }
  FreeDescriptor(d);
}

// $MFT (record 0) as MFT records, and $MFTMirr (record 1) likewise.
void CheckMftRecords(Kit& k, int32_t record) {
  SCOPED_TRACE("MFT records of record " + std::to_string(record));
  ObjectDescriptor d{};
  if (record == 0) {
    ASSERT_TRUE(OpenMftRecordObject(k.m.volume, k.m.disk, 0, -1, d));
    EXPECT_EQ(d.ViewKind, ViewKind::MftRecord);
  } else {
    ASSERT_TRUE(OpenDataObject(k.m.volume, record, d));
  }
  const auto attrs = record == 0 ? k.mft : IstatAttrs(k.v, uint64_t(record));
  const IstatAttr* data = FindIstat(attrs, AttrData);
  const std::string want = record == 0 ? k.mftData : Icat(k.v, uint64_t(record), *data);
  EXPECT_EQ(ObjectRecordSize(d, 0), int32_t(k.frs));
  EXPECT_EQ(ObjectRecordCount(d), int32_t(AllocatedSize(k.v, uint64_t(record), AttrData) / k.frs));
  const IstatAttr* bitmapAttr = FindIstat(k.mft, AttrBitmap);
  const std::string bitmap = Icat(k.v, 0, *bitmapAttr);
  for (uint64_t r = 0; r < want.size() / k.frs; ++r) {
    uint16_t ds = 0, de = 0;
    ObjectStatus status = 0;
    const std::string got = RecordBytesOf(d, int32_t(r), ds, de, status);
    ASSERT_EQ(status, StatusOk);
    ASSERT_EQ(got, want.substr(r * k.frs, k.frs)) << "record " << r;
    EXPECT_EQ(ds, 0);
    EXPECT_EQ(de, std::min(U32(got, 0x18), k.frs)) << "record " << r;
    const ObjectPosition at = RecordToPhysicalSector(d, int32_t(r), 0);
    EXPECT_EQ(at.Sector, SectorOfByte(data->Runs, r * k.frs, k.bpc, Ss, k.v.Start)) << "record " << r;
    if (record == 0) {
      EXPECT_EQ(ObjectRecordInUse(d, int32_t(r)), Bit(bitmap, r)) << "record " << r;
    }
  }
  // Records the data does not reach read as nothing.
  if (ObjectRecordCount(d) > int32_t(want.size() / k.frs)) {
    uint16_t ds = 0, de = 0;
    ObjectStatus status = 0;
    const std::string got = RecordBytesOf(d, ObjectRecordCount(d) - 1, ds, de, status);
    EXPECT_EQ(status, StatusOk);
    EXPECT_EQ(de, 0);
    EXPECT_EQ(got, std::string(k.frs, '\0'));
  }
  FreeDescriptor(d);
}

void CheckFolder(Kit& k, uint64_t record) {
  SCOPED_TRACE("folder " + std::to_string(record));
  const auto attrs = IstatAttrs(k.v, record);
  const IstatAttr* root = FindIstat(attrs, AttrIndexRoot, "$I30");
  const IstatAttr* allocation = FindIstat(attrs, AttrIndexAllocation, "$I30");
  ASSERT_NE(root, nullptr);
  ObjectDescriptor d{};
  ASSERT_TRUE(OpenFolderObject(k.m.volume, k.m.disk, int32_t(record), -1, d));
  EXPECT_EQ(d.ViewKind, ViewKind::NtfsDirectory);
  EXPECT_EQ(d.CursorRecord, 0);
  EXPECT_EQ(d.CursorItem, 0);
  const IstatAttr* mftData = FindIstat(k.mft, AttrData);

  // Record 0: the MFT record that holds the root (the base record, or an
  // extension record of the folder's), fixed up, framing the root's value;
  // its object sectors are the record's sectors as they lie on the disk.
  uint16_t ds = 0, de = 0;
  ObjectStatus status = 0;
  std::string got = RecordBytesOf(d, 0, ds, de, status);
  EXPECT_EQ(status, StatusOk);
  const uint64_t holder = U32(got, FileRecordHeader::RecordNumber.Offset);
  if (holder != record) {
    EXPECT_EQ(U32(got, FileRecordHeader::BaseRecord.Offset), record);
  }
  std::string raw = k.mftData.substr(holder * k.frs, k.frs);
  std::string fixed = raw;
  ASSERT_TRUE(ApplyFixups({reinterpret_cast<std::byte*>(fixed.data()), fixed.size()}, FileMagic));
  EXPECT_EQ(got, fixed);
  EXPECT_EQ(got.substr(ds, de - ds), Icat(k.v, record, *root));
  EXPECT_EQ(ObjectRecordSize(d, 0), int32_t(k.frs));
  EXPECT_TRUE(ObjectRecordInUse(d, 0));
  EXPECT_EQ(RecordToPhysicalSector(d, 0, 0).Sector, SectorOfByte(mftData->Runs, holder * k.frs, k.bpc, Ss, k.v.Start));

  if (!allocation) {
    EXPECT_EQ(ObjectRecordCount(d), 1);
    FreeDescriptor(d);
    return;
  }
  const NtfsVolume& vol = *k.m.volume;
  const uint32_t irs = vol.IndexRecordSize;
  uint64_t allocated = AllocatedSize(k.v, record, AttrIndexAllocation, "$I30");
  if (allocated == 0) {  // ntfsinfo refuses large allocations: the runs then
    for (const Run& r : allocation->Runs) allocated += uint64_t(r.Length) * k.bpc;
  }
  const uint32_t rootSectors = k.frs / Ss;
  EXPECT_EQ(ObjectRecordCount(d), int32_t(allocated / irs + 1));
  EXPECT_EQ(ObjectRecordSize(d, 1), int32_t(irs));
  EXPECT_EQ(ObjectSizeInSectors(d), int32_t(allocated / Ss + rootSectors));
  uint32_t read = 0;
  got = SectorBytesOf(d, {0, 0}, k.frs, read, status);
  EXPECT_EQ(status, StatusOk);
  EXPECT_EQ(read, k.frs);
  EXPECT_EQ(got, raw) << "object sector 0 is the MFT record on the disk";

  const std::string blocks = Icat(k.v, record, *allocation);
  const IstatAttr* bitmapAttr = FindIstat(attrs, AttrBitmap, "$I30");
  const std::string bitmap = bitmapAttr ? Icat(k.v, record, *bitmapAttr) : std::string();
  const ObjectPosition first = RecordToObjectSector(d, 1, 0);
  EXPECT_EQ(first.Sector, int32_t(rootSectors));
  EXPECT_EQ(first.Offset, 0);
  for (uint64_t b = 0; b < blocks.size() / irs; ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    const int32_t r = int32_t(b + 1);
    got = RecordBytesOf(d, r, ds, de, status);
    ASSERT_EQ(status, StatusOk);
    const std::string block = blocks.substr(b * irs, irs);
    ASSERT_EQ(got, block);
    EXPECT_EQ(ds, 0);
    EXPECT_EQ(de, std::min<uint32_t>(0x18 + U32(block, 0x1C), irs));
    EXPECT_EQ(ObjectRecordInUse(d, r), Bit(bitmap, b));
    EXPECT_EQ(RecordToPhysicalSector(d, r, 0).Sector, SectorOfByte(allocation->Runs, b * irs, k.bpc, Ss, k.v.Start));
    const ObjectPosition at = RecordToObjectSector(d, r, 0);
    EXPECT_EQ(at.Sector, int64_t(rootSectors + b * irs / Ss));
    int32_t rr = -1, oo = -1;
    ObjectSectorToRecord(d, {at.Sector, 17}, rr, oo);
    EXPECT_EQ(rr, r);
    EXPECT_EQ(oo, 17);
    got = SectorBytesOf(d, at, irs, read, status);
    EXPECT_EQ(status, StatusOk);
    EXPECT_EQ(got, block) << "object sectors of the block";
  }
  FreeDescriptor(d);
}

bool MountKit(const std::string& name, Kit& k) {
  k.v.Image = ntfs_test::KitImage(name);
  if (k.v.Image.empty()) return false;
  k.v.Start = ntfs_test::NtfsStarts(k.v.Image).front();
  k.v.Bare = k.v.Image;
  if (k.v.Start != 0) {
    // ntfsinfo reads bare volumes: a copy of the partition.
    k.v.Bare = ntfs_test::ImagesDir() + "/" + name + "-ntfs-volume.img";
    RunShell("dd if='" + k.v.Image + "' of='" + k.v.Bare + "' bs=512 skip=" + std::to_string(k.v.Start) +
             " count=" + std::to_string(PartitionLength(k.v.Image, k.v.Start)) + " status=none");
  }
  if (!ntfs_test::MountImage(k.v.Image, k.v.Start, k.m)) {
    ADD_FAILURE() << name << ": " << k.m.error;
    return false;
  }
  k.bpc = k.m.volume->BytesPerCluster;
  k.frs = k.m.volume->MftRecordSize;
  k.mft = IstatAttrs(k.v, 0);
  k.mftData = Icat(k.v, 0, *FindIstat(k.mft, AttrData));
  return true;
}

class KitVolume : public ::testing::TestWithParam<std::string> {};

TEST_P(KitVolume, EveryListedObjectReadsAsTheToolsSay) {
  Kit k;
  if (!MountKit(GetParam(), k)) return;
  CheckMftRecords(k, 0);
  CheckMftRecords(k, 1);
  for (const auto& [record, folder] : ListedObjects(k.v)) {
    if (record != 5 && record < 16) continue;  // system files of their own kinds
    if (GetParam() == "ntfs-names" && record > 67) break;  // its 600 files of Deep/ add nothing
    if (folder) {
      CheckFolder(k, record);
    } else {
      CheckData(k, record);
    }
  }
  ntfs_test::Unmount(k.m);
}

INSTANTIATE_TEST_SUITE_P(Kit, KitVolume,
                         ::testing::Values("ntfs-c512", "ntfs-c1024", "ntfs-c2048", "ntfs-c4096", "ntfs-c8192",
                                           "ntfs-c16384", "ntfs-c32768", "ntfs-c65536", "ntfs-data",
                                           "ntfs-compressed", "ntfs-names", "mftlist", "ntfs-basic", "ntfs-c65536-index",
                                           "sample"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string n = param.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
