// Mount parameters from boot sectors, their check rule by rule, the mount
// from $MFTMirr when record 0 is damaged, transfers at the volume's edge,
// and mounts and file opens that run out of memory at every allocation.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "host/Heap.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "tests/host/DiskImages.h"
#include "tests/ntfs/NtfsEngineImages.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace {

using namespace ntfs_test;

constexpr uint64_t SampleNtfsStart = 2048;  // the sample disk's NTFS partition
// Clusters on this volume are 8 sectors, so cluster 4 begins at disk sector 2048 + 4 * 8 = 2080.
// The tests below work out raw positions from this by hand.
constexpr int32_t SampleMftCluster = 4, SampleMirrCluster = 4095;

// Only the seven fields given are set. The rest stays zero, the signature at the sector's end
// included, so the result serves for reading parameters and not as a mountable boot sector.
std::array<std::byte, 512> BootSector(uint16_t bps, uint8_t spc, uint32_t c40, uint32_t c44, uint64_t total,
                                      uint64_t mft, uint64_t mirr) {
  std::array<std::byte, 512> b{};
  // Stores the low size bytes of v, lowest first, as NTFS keeps its numbers: 512 at 0x0B becomes
  // 00 02. A size above 8 would shift a 64-bit value too far.
  const auto put = [&](std::size_t at, std::size_t size, uint64_t v) {
    for (std::size_t i = 0; i < size; ++i) b[at + i] = std::byte(v >> (8 * i));
  };
  put(0x0B, 2, bps);
  put(0x0D, 1, spc);
  put(0x28, 8, total);
  put(0x30, 8, mft);
  put(0x38, 8, mirr);
  put(0x40, 4, c40);
  put(0x44, 4, c44);
  return b;
}

TEST(NtfsParams, FromBootSectors) {
  // The fields down to mirr go into the boot sector; the int32_t line holds what must come out. In
  // the first row 0xF6 is -10 as a signed byte, so a record has 2^10 = 1024 bytes, and one cluster
  // of 8 * 512 gives 4096 for the index record. The total comes out one higher than stored, 1000
  // to 1001, unless it stops at INT32_MAX. In the fourth row 0xF1 is -15, and 2^15 reads as -32768
  // in a signed 16-bit size.
  struct Case {
    const char* what;
    uint16_t bps;
    uint8_t spc;
    uint32_t c40, c44;
    uint64_t total, mft, mirr;
    int32_t recordSize, indexSize, totalSectors, mftCluster, mirrCluster;
  } cases[] = {
      {"the usual sizes", 512, 8, 0xF6, 1, 1000, 4, 62, 1024, 4096, 1001, 4, 62},
      {"clusters per record with a dword above 256", 512, 8, 0x102, 1, 1000, 4, 62, 1024, 4096, 1001, 4, 62},
      {"clusters per record", 512, 1, 2, 8, 1000, 4, 62, 1024, 4096, 1001, 4, 62},
      {"2^15 bytes as a 16-bit signed size", 512, 8, 0xF1, 0xF1, 1000, 4, 62, -32768, -32768, 1001, 4, 62},
      {"2^16 bytes and more give 0", 512, 8, 0xF0, 0x80, 1000, 4, 62, 0, 0, 1001, 4, 62},
      {"a cluster number that 32 bits cannot hold", 512, 8, 0xF6, 1, 1000, 0x100000004, 0x80000000, 1024, 4096, 1001,
       -1, -1},
      {"a total that 32 bits cannot hold", 512, 8, 0xF6, 1, 0xFFFFFFFF, 4, 62, 1024, 4096, INT32_MAX, 4, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NtfsVolumeParams p;
    // The start sector is not in the boot sector but passed in, and must come out unchanged
    // whatever the other fields hold.
    ParamsFromBootSector(63, BootSector(c.bps, c.spc, c.c40, c.c44, c.total, c.mft, c.mirr), p);
    EXPECT_EQ(p.BytesPerSector, c.bps);
    EXPECT_EQ(p.SectorsPerCluster, c.spc);
    EXPECT_EQ(p.MftRecordSize, c.recordSize);
    EXPECT_EQ(p.IndexRecordSize, c.indexSize);
    EXPECT_EQ(p.TotalSectors, c.totalSectors);
    EXPECT_EQ(p.MftCluster, c.mftCluster);
    EXPECT_EQ(p.MftMirrCluster, c.mirrCluster);
    EXPECT_EQ(p.StartSector, 63);
  }
}

// Pure arithmetic: the volume is set up from parameters alone, with no disk behind it.
TEST(NtfsParams, GeometryOfTheOpenedVolume) {
  NtfsVolumeParams p;
  ParamsFromBootSector(0, BootSector(512, 8, 0xF6, 1, 1000, 0, 0), p);
  NtfsVolume v;
  InitVolume(v, p);
  EXPECT_EQ(v.BytesPerCluster, 4096u);
  // A record of 1024 bytes is smaller than a 4096-byte cluster, so the count turns into minus the
  // power of two: 2^10 gives -10.
  EXPECT_EQ(v.ClustersPerMftRecord, -10);
  EXPECT_EQ(v.ClustersPerIndexRecord, 1);
  EXPECT_EQ(v.IndexVcnUnits, 1);
  // The parameters hold 1001 sectors; 1001 / 8 leaves 125 whole clusters, numbered 0 to 124.
  EXPECT_EQ(ClusterCount(v), 125);
  EXPECT_EQ(NtfsClusterToSector(v, 124), 992);
  EXPECT_EQ(NtfsClusterToSector(v, 125), -1);
  EXPECT_EQ(NtfsSectorToCluster(v, 999), 124);
  // Sector 1000 is inside the 1001 sectors but belongs to no whole cluster, so it has no cluster
  // number.
  EXPECT_EQ(NtfsSectorToCluster(v, 1000), -1);
  // 0xF4 is -12, an index record of 2^12 = 4096 bytes. With 512-byte clusters that is 8 clusters,
  // so the volume's count is positive although the boot sector's was negative.
  ParamsFromBootSector(0, BootSector(512, 1, 0xF6, 0xF4, 1000, 0, 0), p);
  InitVolume(v, p);
  EXPECT_EQ(v.ClustersPerIndexRecord, 8);
  // Now a cluster has 16 * 512 = 8192 bytes, more than the same 4096-byte index record, so the
  // count stays -12 and the record is measured in sectors: 4096 / 512 = 8.
  ParamsFromBootSector(0, BootSector(512, 16, 0xF6, 0xF4, 1000, 0, 0), p);
  InitVolume(v, p);
  EXPECT_EQ(v.ClustersPerIndexRecord, -12);
  EXPECT_EQ(v.IndexVcnUnits, 8) << "sectors per index record when it is smaller than a cluster";
}

class NtfsMount : public ::testing::Test {
 protected:
  // Attaches the disk and reads the parameters but opens no volume. Each test opens its own from a
  // copy of sound_ or from sound_ itself, and frees it before TearDown. A failed ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    image_ = KitImage("sample");
    ASSERT_FALSE(image_.empty());
    ASSERT_TRUE(AttachImage(image_, SampleNtfsStart, m_)) << m_.error;
    unsigned char boot[512];
    ASSERT_EQ(ReadDiskBytes(m_.disk, int32_t(SampleNtfsStart), 0, boot, sizeof boot), 0);
    ParamsFromBootSector(int32_t(SampleNtfsStart), std::as_bytes(std::span(boot)), sound_);
  }
  // GoogleTest calls this even after SetUp has failed, so m_ may not be fully attached here.
  void TearDown() override { Unmount(m_); }

  std::string image_;
  MountedImage m_;
  NtfsVolumeParams sound_;
};

TEST_F(NtfsMount, TheBootSectorsParametersPass) {
  NtfsVolumeParams p = sound_;
  // Starts as true to show that the check itself clears the flag when nothing had to change.
  bool corrected = true;
  EXPECT_TRUE(ValidateVolumeParams(m_.disk, p, corrected));
  EXPECT_FALSE(corrected);
  EXPECT_EQ(p.MftCluster, SampleMftCluster);
  EXPECT_EQ(p.MftMirrCluster, SampleMirrCluster);
  EXPECT_EQ(p.TotalSectors, 65536);
}

// Each rule of the check: a changed parameter, the message, whether the
// caller must show the parameters again, and what the rule sets.
TEST_F(NtfsMount, EachRuleOfTheCheck) {
  // 196608 sectors on the sample disk, as the expected texts below spell out: the last start
  // sector is 196607, and a volume at 2048 can have at most 196608 - 2048 = 194560.
  const int32_t diskTotal = m_.disk->TotalSectors;
  // Two rows depend on the sample's layout. MftCluster + 1 is cluster 5, where record 4 starts,
  // since a 4096-byte cluster holds four 1024-byte records. With 4 sectors per cluster, MFT
  // cluster 8 is still sector 32, so record 0 is found there and is refused all the same.
  struct Case {
    const char* what;
    // A plain function pointer takes no lambda with captures, so the disk's size comes in as an
    // argument.
    void (*change)(NtfsVolumeParams&, int32_t diskTotal);
    // False with corrected true means a parameter was changed and must be shown again; false with
    // false means the value was refused without a replacement.
    bool result, corrected;
    std::string message;
    // Null where the message and the two flags say enough.
    void (*check)(const NtfsVolumeParams&, int32_t diskTotal);
  } cases[] = {
      {"sector size, and only that though the clusters are wrong too",
       [](NtfsVolumeParams& p, int32_t) { p.BytesPerSector = 1024, p.SectorsPerCluster = 3; }, false, true,
       "Invalid sector size was corrected", [](const NtfsVolumeParams& p, int32_t) { EXPECT_EQ(p.BytesPerSector, 512); }},
      {"sectors per cluster not a power of two", [](NtfsVolumeParams& p, int32_t) { p.SectorsPerCluster = 3; }, false,
       false, "Valid sectors per cluster values are 1,2,4,8,16,32,64,128", nullptr},
      {"clusters of 128 KiB", [](NtfsVolumeParams& p, int32_t) { p.SectorsPerCluster = 256; }, false, false,
       "Valid sectors per cluster values are 1,2,4,8,16,32,64,128", nullptr},
      {"record size below a sector", [](NtfsVolumeParams& p, int32_t) { p.MftRecordSize = 256; }, false, false,
       "Invalid mft record size (1024 is default)", nullptr},
      {"record size of 2^15 as a negative size", [](NtfsVolumeParams& p, int32_t) { p.MftRecordSize = -32768; }, false,
       false, "Invalid mft record size (1024 is default)", nullptr},
      {"index record size not a multiple of the sector", [](NtfsVolumeParams& p, int32_t) { p.IndexRecordSize = 4000; },
       false, false, "Invalid index record size (4096 is default)", nullptr},
      {"start sector past the disk", [](NtfsVolumeParams& p, int32_t t) { p.StartSector = t; }, false, true,
       "Start sector must be in range 0..196607", nullptr},
      {"total sectors past the disk", [](NtfsVolumeParams& p, int32_t t) { p.TotalSectors = t; }, false, true,
       "Total sectors number must be in range 0..194560 was decreased",
       [](const NtfsVolumeParams& p, int32_t t) { EXPECT_EQ(p.TotalSectors, t - 2048); }},
      {"MFT cluster past the volume", [](NtfsVolumeParams& p, int32_t) { p.MftCluster = 8192; }, false, true,
       "Invalid Mft cluster (not in range 1..8191) was set to 0",
       [](const NtfsVolumeParams& p, int32_t) { EXPECT_EQ(p.MftCluster, 0); }},
      {"a negative MFT cluster", [](NtfsVolumeParams& p, int32_t) { p.MftCluster = -1; }, false, true,
       "Invalid Mft cluster (not in range 1..8191) was set to 0", nullptr},
      {"MFTMirr cluster past the volume, MFT cluster 0",
       [](NtfsVolumeParams& p, int32_t) { p.MftCluster = 0, p.MftMirrCluster = 9000; }, false, true,
       "Invalid MftMirr cluster (not in range 1..8191) was set to 0",
       [](const NtfsVolumeParams& p, int32_t) { EXPECT_EQ(p.MftMirrCluster, 0); }},
      {"MFTMirr cluster past the volume is not looked at while the MFT cluster is set",
       [](NtfsVolumeParams& p, int32_t) { p.MftMirrCluster = 9000; }, true, false, "", nullptr},
      {"both clusters 0: mounted without MFT", [](NtfsVolumeParams& p, int32_t) { p.MftCluster = p.MftMirrCluster = 0; },
       true, false, "", nullptr},
      {"the MFTMirr cluster in use", [](NtfsVolumeParams& p, int32_t) { p.MftCluster = 0; }, true, false, "", nullptr},
      {"a sound FILE record that is not record 0", [](NtfsVolumeParams& p, int32_t) { p.MftCluster += 1; }, false, true,
       "MFT error; will not be used", [](const NtfsVolumeParams& p, int32_t) { EXPECT_EQ(p.MftCluster, 0); }},
      {"no FILE record at the MFTMirr cluster", [](NtfsVolumeParams& p, int32_t) { p.MftCluster = 0, p.MftMirrCluster = 100; },
       false, true, "MFTMirr error; will not be used",
       [](const NtfsVolumeParams& p, int32_t) { EXPECT_EQ(p.MftMirrCluster, 0); }},
      {"record 0 with another cluster size", [](NtfsVolumeParams& p, int32_t) { p.SectorsPerCluster = 4, p.MftCluster = 8; },
       false, true, "MFT error; will not be used", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NtfsVolumeParams p = sound_;
    c.change(p, diskTotal);
    // The message line keeps its text between calls, so a row that expects no message would
    // otherwise see that of the row before.
    MessageLine.text[0] = 0;
    bool corrected = false;
    EXPECT_EQ(ValidateVolumeParams(m_.disk, p, corrected), c.result);
    EXPECT_EQ(corrected, c.corrected);
    EXPECT_EQ(std::string(MessageLine.text), c.message);
    if (c.check) c.check(p, diskTotal);
  }
}

TEST_F(NtfsMount, TransfersAtTheEdgeOfTheVolume) {
  NtfsVolumeParams p = sound_;
  p.TotalSectors = 1001;  // 125 clusters of 4096 bytes
  // The MFT at cluster 4 is still inside the shortened volume, while the mirror at cluster 4095
  // now lies outside it.
  NtfsVolume* v = OpenVolume(m_.disk, p);
  ASSERT_NE(v, nullptr);
  // Neither zero nor likely file data, so bytes that a transfer left alone can be told from bytes
  // it cleared.
  std::vector<uint8_t> buffer(4096, 0xEE);
  std::vector<uint8_t> want(4096);
  // The expected bytes come straight from the image file, not through the code under test. Cluster
  // 124 starts at disk sector 2048 + 992 = 3040.
  std::FILE* f = std::fopen(image_.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, long((SampleNtfsStart + 124 * 8) * 512), SEEK_SET), 0);
  ASSERT_EQ(std::fread(want.data(), 1, want.size(), f), want.size());
  std::fclose(f);
  IoRequest inside{0, buffer.data(), 4096};
  EXPECT_EQ(TransferClusters(v, 124, 0, inside), NtfsOk);
  EXPECT_EQ(buffer, want);
  // A finished transfer leaves Buffer just past the bytes moved, and Count holds how many there
  // were.
  EXPECT_EQ(inside.Buffer, buffer.data() + 4096);
  EXPECT_EQ(inside.Count, 4096);
  // Cases for 4096-byte transfers, some of which look valid if the arithmetic is too narrow. LCN
  // 2^29 + 1 times 8 is 2^32 + 8, which 32 bits cut down to sector 8, inside the volume. Offset
  // UINT64_MAX - 10 plus 4096 wraps round to 4085, inside cluster 0.
  struct Case {
    const char* what;
    int64_t lcn;
    uint64_t offset;
  } outside[] = {
      {"one byte over the last cluster", 124, 1},
      {"the cluster count", 125, 0},
      {"an LCN that wraps a 32-bit sector number", 0x7FFFFFFF, 0},
      {"an LCN whose sector wraps into the volume", (int64_t(1) << 29) + 1, 0},
      {"a negative LCN", -1, 0},
      {"an offset that wraps", 0, UINT64_MAX - 10},
  };
  for (const Case& c : outside) {
    SCOPED_TRACE(c.what);
    MessageLine.text[0] = 0;
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    IoRequest read{0, buffer.data(), 4096};
    // The refusal is reported by the result, but the request still moves on as if it had been
    // served, so a caller must look at the result and not at Buffer.
    EXPECT_EQ(TransferClusters(v, c.lcn, c.offset, read), ErrIo);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0)) << "a refused read is zero-filled";
    EXPECT_EQ(read.Buffer, buffer.data() + 4096);
    EXPECT_STREQ(MessageLine.text, "read/write beyond the end of volume");
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // The leading 1 makes this a write, where 0 is a read.
    IoRequest write{1, buffer.data(), 4096};
    EXPECT_EQ(TransferClusters(v, c.lcn, c.offset, write), ErrIo);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0xEE)) << "a refused write leaves the caller's data alone";
    EXPECT_EQ(write.Buffer, buffer.data() + 4096);
  }
  // m_ does not know this volume, so TearDown would not free it.
  FreeVolume(v);
}

// A torn record 0: the check refuses the MFT cluster, the next round takes
// the MFTMirr's copy, and the volume mounted from it reads its files.
TEST(NtfsMountDamaged, ADamagedRecord0MountsFromTheMirror) {
  // The test writes into the image, so it works on a copy and leaves the shared sample as it was.
  const disk_images::Scoped copy(disk_images::Copy(KitImage("sample"), "ntfs-torn"));
  ASSERT_FALSE(copy.path.empty());
  {
    std::FILE* f = std::fopen(copy.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The last word of record 0's first sector no longer carries the
    // update sequence number.
    const long at = long((SampleNtfsStart + SampleMftCluster * 8) * 512 + 510);
    unsigned char word[2];
    ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
    ASSERT_EQ(std::fread(word, 1, 2, f), 2u);
    // Flipping all bits of a byte changes it whatever it held, so the word is sure to differ from
    // the update sequence number.
    word[0] ^= 0xFF;
    // C requires a seek between reading and writing the same stream; this one also goes back to
    // the word just read.
    ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(word, 1, 2, f), 2u);
    // Closing flushes the change, which must be in the file before the image is attached below.
    std::fclose(f);
  }
  MountedImage m;
  ASSERT_TRUE(AttachImage(copy.path, SampleNtfsStart, m)) << m.error;
  unsigned char boot[512];
  ASSERT_EQ(ReadDiskBytes(m.disk, int32_t(SampleNtfsStart), 0, boot, sizeof boot), 0);
  NtfsVolumeParams p;
  ParamsFromBootSector(int32_t(SampleNtfsStart), std::as_bytes(std::span(boot)), p);
  bool corrected = false;
  EXPECT_FALSE(ValidateVolumeParams(m.disk, p, corrected));
  EXPECT_TRUE(corrected);
  EXPECT_STREQ(MessageLine.text, "MFT error; will not be used");
  EXPECT_EQ(p.MftCluster, 0);
  // The second round gets the same p, whose MFT cluster is now 0, and so looks at the mirror
  // cluster instead.
  EXPECT_TRUE(ValidateVolumeParams(m.disk, p, corrected));
  m.volume = OpenVolume(m.disk, p);
  ASSERT_NE(m.volume, nullptr);
  // The volume takes over the mirror's cluster as its MFT cluster, although p.MftCluster stays 0.
  EXPECT_EQ(m.volume->MftCluster, SampleMirrCluster);
  ASSERT_NE(m.volume->SystemFiles, nullptr);
  EXPECT_NE(m.volume->MftMirr, nullptr);
  // $Bitmap is record 6, and the mirror holds copies of just the first four records here. Finding
  // it shows that the rest of the $MFT is reached through the run list in record 0's copy.
  EXPECT_NE(m.volume->Bitmap, nullptr);
  const std::string want =
      RunShell("icat -o 2048 '" + KitImage("sample") + "' 74");  // Fragmented file.bin
  ASSERT_FALSE(want.empty());
  std::vector<uint8_t> got(want.size());
  NtfsFile file;
  ASSERT_EQ(OpenFile(file, m.volume, 74), NtfsOk);
  // The count has 16 bits, so the file must be shorter than 65536 bytes. A longer one would fail
  // the comparison of Count below and not pass by being cut short.
  IoRequest request{0, got.data(), uint16_t(got.size())};
  EXPECT_EQ(ReadAttrByName(file, AttrData, {}, 0, request), NtfsOk);
  EXPECT_EQ(request.Count, want.size());
  EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0);
  CloseFile(file);
  Unmount(m);
}

TEST_F(NtfsMount, AVolumeWithoutMftAnswersNoRecord) {
  NtfsVolumeParams p = sound_;
  // Zero stands for a cluster not in use. With both at 0 the volume still opens, but without
  // system files, so there is nothing to look records up in.
  p.MftCluster = p.MftMirrCluster = 0;
  NtfsVolume* v = OpenVolume(m_.disk, p);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->SystemFiles, nullptr);
  std::vector<std::byte> record(1024);
  EXPECT_EQ(ReadMftRecord(v, 0, record.data()), ErrInvalid);
  NtfsFile file;
  EXPECT_EQ(OpenFile(file, v, 5), ErrInvalid);
  FreeVolume(v);
}

TEST_F(NtfsMount, FileRecordsReadAtARawSector) {
  NtfsVolume* v = OpenVolume(m_.disk, sound_);
  ASSERT_NE(v, nullptr);
  std::vector<std::byte> want(1024);
  ASSERT_EQ(ReadMftRecord(v, 5, want.data()), NtfsOk);
  // Record 5 is 5 * 2 sectors into the $MFT, at disk sector 2048 + 32 + 10 = 2090. This holds as
  // long as the $MFT's first extent covers the record.
  const auto sector = int32_t(SampleNtfsStart + SampleMftCluster * 8 + 5 * 2);
  for (bool uncached : {false, true}) {
    SCOPED_TRACE(uncached ? "uncached" : "cached");
    std::vector<std::byte> got(32768);
    // Size 0 accepts the size the record declares and returns it; another value must match that
    // size. The buffer is far larger than the record because its size is not known beforehand.
    uint16_t size = 0;
    ASSERT_TRUE(ReadFileRecordAtSector(sector, m_.disk, got.data(), size, uncached));
    EXPECT_EQ(size, 1024);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    size = 4096;  // the record declares 1024 bytes
    EXPECT_FALSE(ReadFileRecordAtSector(sector, m_.disk, got.data(), size, uncached));
    // Back to 0, so that the next refusals come from the sector and not from the 4096 left by the
    // call before.
    size = 0;
    EXPECT_FALSE(ReadFileRecordAtSector(sector + 1, m_.disk, got.data(), size, uncached)) << "not a record start";
    EXPECT_FALSE(ReadFileRecordAtSector(m_.disk->TotalSectors, m_.disk, got.data(), size, uncached));
  }
  FreeVolume(v);
}

// A handle as a clean open gives it, to tell a whole handle from a half
// built one.
struct Shape {
  int attrs = 0, records = 0;
  std::vector<uint32_t> types;
  // Compares both counts and the attribute types in table order, so the same types in another
  // order count as different.
  bool operator==(const Shape&) const = default;
};
Shape ShapeOf(const NtfsFile& f) {
  Shape s{f.AttrCount, f.RecordCount, {}};
  for (const NtfsAttr& a : f.Table()) s.types.push_back(a.Type);
  return s;
}

// The k-th allocation of a mount, and then of a file open, fails, for
// every k until the operation no longer allocates: each time the result is
// whole or nothing, and every byte comes back.
void SweepAllocations(const std::string& image, uint64_t start, int32_t record) {
  // Begins with a clean mount and open to learn the whole shapes, then runs two sweeps: mounts
  // with no volume open, and opens on one mounted volume.
  MountedImage m;
  ASSERT_TRUE(MountImage(image, start, m)) << m.error;
  NtfsFile reference;
  ASSERT_EQ(OpenFile(reference, m.volume, record), NtfsOk);
  const Shape whole = ShapeOf(reference);
  CloseFile(reference);
  const Shape mft = ShapeOf(*m.volume->Mft());
  // Short of memory, an $MFT with an attribute list may stay with the
  // attributes of record 0 alone, which reach the records of its first extent.
  Shape firstExtent;
  {
    NtfsFile alone;
    // The handle gets its own copy of record 0, as the volume goes on using its Record0.
    ASSERT_EQ(InitFile(alone, m.volume, 0, -1, static_cast<std::byte*>(MemDup(m.volume->Record0)),
                       m.volume->MftRecordSize, false),
              NtfsOk);
    ASSERT_EQ(BuildAttrTable(alone, false), NtfsOk);
    firstExtent = ShapeOf(alone);
    CloseFile(alone);
  }
  // The volume goes but the disk stays attached, so the free total taken next is the level to
  // which each round must return.
  FreeVolume(m.volume);

  const std::size_t free = host::HeapFreeTotal();
  int failures = 0;
  // No end condition: the loop ends at the first k that the mount does not reach. Should a mount
  // make 4 allocations, k = 5 is the round that runs undisturbed.
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE("mount, allocation " + std::to_string(k));
    host::FailHeapAllocation(k);
    const uint64_t before = host::HeapAllocations();
    NtfsVolume* v = OpenVolume(m.disk, m.params);
    // The count must have risen by at least k for the k-th request to have been made. This relies
    // on the failed request being counted too.
    const bool hit = host::HeapAllocations() - before >= k;
    // Turned off before the checks, so that a failure still pending does not strike in them or in
    // freeing the volume.
    host::FailHeapAllocation(0);
    // No volume at all is an accepted outcome, and so is one without system files. What is there,
    // though, must be usable.
    if (v) {
      if (v->SystemFiles) {
        const Shape got = ShapeOf(*v->Mft());
        EXPECT_TRUE(got == mft || got == firstExtent);
        int index = 0;
        EXPECT_NE(FindAttr(*v->Mft(), AttrData, {}, index), nullptr);
        // The records are read through the $MFT's data attribute, so a mount that offers system
        // files must have loaded it.
        EXPECT_NE(v->Mft()->Attrs[index].State, AttrUnloaded);
        // Either handle may be missing after a failure, but one that is present must hold its
        // record.
        for (NtfsFile* h : {v->MftMirr, v->Bitmap})
          if (h) {
            EXPECT_NE(h->Record, nullptr);
          }
      }
      FreeVolume(v);
    }
    EXPECT_EQ(host::HeapFreeTotal(), free) << "a leak";
    EXPECT_TRUE(host::HeapConsistent());
    // Placed after the checks, so the undisturbed last round is tested for leaks as well.
    if (!hit) break;
    ++failures;
  }
  // Guards against a sweep that ends at once because no failure was ever injected.
  EXPECT_GT(failures, 3);

  m.volume = OpenVolume(m.disk, m.params);
  ASSERT_NE(m.volume, nullptr);
  // A new level for the second sweep, as the mounted volume now holds memory of its own.
  const std::size_t mounted = host::HeapFreeTotal();
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE("open, allocation " + std::to_string(k));
    NtfsFile file;
    host::FailHeapAllocation(k);
    const uint64_t before = host::HeapAllocations();
    const NtfsResult result = OpenFile(file, m.volume, record);
    const bool hit = host::HeapAllocations() - before >= k;
    host::FailHeapAllocation(0);
    if (result == NtfsOk) {
      // Unlike the $MFT during a mount, an ordinary file has no accepted partial form: all its
      // attributes or an error.
      EXPECT_EQ(ShapeOf(file), whole);
    } else {
      EXPECT_EQ(result, ErrNoMemory);
      EXPECT_EQ(file.Record, nullptr);
      EXPECT_EQ(file.Attrs, nullptr);
    }
    // Runs after a failed open too, so CloseFile must accept a handle whose Record and Attrs are
    // null.
    CloseFile(file);
    EXPECT_EQ(host::HeapFreeTotal(), mounted) << "a leak";
    if (!hit) break;
  }
  Unmount(m);
}

TEST(NtfsMemory, EveryAllocationOfAMountAndAnOpenMayFail) {
  // A file with an attribute list over extension records when the kit has
  // one, else the sample disk's fragmented file.
  for (const std::string& name : NtfsImageNames()) {
    // The list is searched just to learn whether the kit has this volume; the return below keeps
    // the sample's sweep for kits without it.
    if (name != "ntfs-data") continue;
    SCOPED_TRACE(name);
    SweepAllocations(KitImage(name), 0, 70);
    return;
  }
  SweepAllocations(KitImage("sample"), SampleNtfsStart, 74);
}

// The same for a volume whose $MFT has an attribute list (mounted through
// its first extent), opening a record of its second extent.
TEST(NtfsMemory, EveryAllocationOfAMountThroughTheMftsFirstExtentMayFail) {
  SweepAllocations(KitImage("mftlist"), 0, 69);
}

}  // namespace
