/*
 * Checks how drives on the emulated BIOS are found, how a logical geometry is worked out for them
 * and which geometries are refused. Most tests attach an image, enumerate and look at the
 * resulting DriveInfo; the pure arithmetic runs on DriveInfo values filled by hand, with no disk
 * behind them. AccessMode selects the source of the numbers, 1 for the extended parameters and 0
 * for the BIOS geometry, so it is set before ComputeLogicalGeometry, and ValidateGeometry comes
 * last. The reason for a refusal is read from the shared message line, which keeps old text until
 * it is cleared.
 */
#include "disk/DriveTable.h"

#include "tests/disk/DiskTestSupport.h"

namespace {

using Enumerate = DiskTest;

TEST_F(Enumerate, FindsFloppiesAndHardDisksWithTheirGeometry) {
  img::Scoped floppy(img::Sparse(2880));
  img::Scoped big(img::Sparse(2000000));
  Attach(0x00, floppy);
  Attach(0x80, big);
  Attach(0x81, img::Stamped(64), "noext");
  Attach(0x82, img::Stamped(256));  // smaller than one 16 x 63 cylinder
  DriveTable table;
  EnumerateDrives(table);
  // ASSERT, because the rows are read by index below. They come in the order of the drive numbers.
  ASSERT_EQ(table.Count, 4);

  const DriveInfo& f = table.Drives[0];
  EXPECT_EQ(f.BiosDrive, 0x00);
  EXPECT_EQ(f.IsHardDisk, 0);
  EXPECT_EQ(f.AccessMode, 0);
  EXPECT_EQ(f.TotalSectors, 80 * 2 * 18);
  EXPECT_EQ(f.Cylinders, 80u);
  EXPECT_EQ(f.Heads, 2);
  EXPECT_EQ(f.SectorsPerTrack, 18);
  EXPECT_EQ(f.SectorSize, 512);
  // A floppy is asked through the classic interface, so its extended parameters stay zero.
  EXPECT_EQ(f.EddParams.SectorsPerTrack(), 0u);

  const DriveInfo& h = table.Drives[1];
  EXPECT_EQ(h.BiosDrive, 0x80);
  EXPECT_EQ(h.IsHardDisk, 1);
  EXPECT_EQ(h.AccessMode, 1);
  EXPECT_EQ(h.TotalSectors, 2000000);
  EXPECT_EQ(h.Heads, 32);
  EXPECT_EQ(h.SectorsPerTrack, 63);
  EXPECT_EQ(h.Cylinders, 992u);
  EXPECT_EQ(h.BiosGeometry.Heads, 32);
  EXPECT_EQ(h.BiosGeometry.Cylinders, 992);
  EXPECT_TRUE(ValidateGeometry(h));

  const DriveInfo& n = table.Drives[2];
  EXPECT_EQ(n.BiosDrive, 0x81);
  EXPECT_EQ(n.AccessMode, 0);  // no extensions
  // The classic geometry counts whole tracks: of the 64 sectors one track of 63 is reported, and
  // the last sector lies outside it.
  EXPECT_EQ(n.TotalSectors, 1 * 1 * 63);

  const DriveInfo& s = table.Drives[3];
  EXPECT_EQ(s.AccessMode, 1);
  EXPECT_EQ(s.TotalSectors, 256);  // the extended C x H x S does not exceed the disk
  // 256 / (16 x 63) gives 0 cylinders. The product is then 0, which does not exceed the total, so
  // the drive still passes.
  EXPECT_TRUE(ValidateGeometry(s));
}

// The head count is raised to keep the cylinders below 1024, and each limit belongs to the next
// step. 1032191 sectors give 16 heads and 1023 cylinders; one sector more gives 32 heads and 512
// cylinders. After 255 heads there is no further step and the cylinders just grow.
TEST_F(Enumerate, LogicalHeadsGrowWithTheExtendedTotal) {
  struct Case {
    int64_t total;
    uint16_t heads;
  } cases[] = {
      {16 * 1024 * 63 - 1, 16},   {16 * 1024 * 63, 32},      {16 * 1024 * 63 + 1, 32},
      {128 * 1024 * 63 - 1, 128}, {128 * 1024 * 63, 240},    {240 * 1024 * 63 - 1, 240},
      {240 * 1024 * 63, 255},     {240 * 1024 * 63 + 1, 255}, {0x7FFFFFFF, 255},
  };
  for (const Case& c : cases) {
    DriveInfo info{};
    info.AccessMode = 1;
    uint64_t t = uint64_t(c.total);
    // Bytes 16 to 23 of the extended parameters hold the total as a 64-bit number, lowest byte
    // first. The sector size behind it stays zero here, and the geometry is expected to use 512
    // for it.
    for (int i = 0; i < 8; ++i) info.EddParams.Bytes[size_t(16 + i)] = uint8_t(t >> (8 * i));
    ComputeLogicalGeometry(info);
    EXPECT_EQ(info.Heads, c.heads) << c.total;
    EXPECT_EQ(info.TotalSectors, c.total);
    EXPECT_EQ(info.Cylinders, uint32_t(c.total / (c.heads * 63)));
    EXPECT_EQ(info.SectorSize, 512);
  }
}

TEST_F(Enumerate, DrivesBeyondTwoTerasectorsAreClampedWithAMessage) {
  // 2^31 is the first count that a signed 32-bit number can't hold. The low 32 bits of 2^32 + 5
  // are just 5, so cutting the number off would turn a huge disk into a tiny one; it has to be
  // clamped.
  for (uint64_t sectors : {uint64_t(1) << 31, (uint64_t(1) << 32) + 5}) {
    img::Scoped big(img::Sparse(sectors));
    Attach(0x80, big);
    DriveInfo info = Find(0x80);
    EXPECT_EQ(info.TotalSectors, 0x7FFFFFFF) << sectors;
    EXPECT_NE(Message().find("2147483647"), std::string::npos);
    EXPECT_TRUE(ValidateGeometry(info));
    // Detached inside the loop, before the image of this round goes out of scope and the next one
    // takes the number.
    host::DetachDisk(0x80);
  }
}

TEST_F(Enumerate, ClassicGeometryReplacesZeroHeadsAndOddSectorCounts) {
  DriveInfo info{};
  // The fields are cylinders, heads and sectors per track. Heads is replaced by 255, but the total
  // comes from the reported numbers, 1000 x 0 x 63 = 0, and a total of 0 is what ValidateGeometry
  // refuses.
  info.BiosGeometry = {1000, 0, 63};
  ComputeLogicalGeometry(info);
  EXPECT_EQ(info.Heads, 255);
  EXPECT_EQ(info.TotalSectors, 0);
  info.BiosGeometry = {100, 16, 0};
  ComputeLogicalGeometry(info);
  EXPECT_EQ(info.TotalSectors, 0);
  EXPECT_EQ(info.SectorsPerTrack, 63);
  // A maximum head of FFh is 256 heads, not 255.
  info.BiosGeometry = {1024, 256, 63};
  ComputeLogicalGeometry(info);
  EXPECT_EQ(info.Heads, 256);
  EXPECT_EQ(info.TotalSectors, 1024 * 256 * 63);
  EXPECT_EQ(info.Cylinders, 1024u);
}

TEST_F(Enumerate, ValidateGeometryRules) {
  DriveInfo good{};
  good.AccessMode = 0;
  // 1000 x 16 x 63 = 1008000 sectors. Each case below gets its own copy of this valid geometry and
  // spoils it, so a refusal can come only from that edit.
  good.BiosGeometry = {1000, 16, 63};
  ComputeLogicalGeometry(good);
  ASSERT_TRUE(ValidateGeometry(good));

  struct Case {
    const char* what;
    void (*edit)(DriveInfo&);
    const char* message;  // nullptr: no message
  } cases[] = {
      {"sector size not allowed", [](DriveInfo& d) { d.SectorSize = 500; }, nullptr},
      {"sector size not the drive's", [](DriveInfo& d) { d.SectorSize = 64; }, "Sector size must be"},
      {"sector size above the drive's", [](DriveInfo& d) { d.SectorSize = 1024; }, "Sector size must be"},
      {"no sectors", [](DriveInfo& d) { d.TotalSectors = 0; }, nullptr},
      {"negative total", [](DriveInfo& d) { d.TotalSectors = -5; }, nullptr},
      {"no heads", [](DriveInfo& d) { d.Heads = 0; }, nullptr},
      {"no sectors per track", [](DriveInfo& d) { d.SectorsPerTrack = 0; }, nullptr},
      {"1024 classic cylinders",
       [](DriveInfo& d) {
         // Classic access may use cylinders up to 1023 here: the 1031184 in the message is 1023 x
         // 16 x 63. The geometry is computed again so that the total agrees with the new cylinder
         // count.
         d.BiosGeometry.Cylinders = 1024;
         ComputeLogicalGeometry(d);
       },
       "with Int13 can not access more than 1031184 sectors"},
      {"geometry larger than the total", [](DriveInfo& d) { d.Cylinders += 1; },
       "(Size in sec) can't be less than (Cyls number)*(Headers num)*(Sectors num)"},
      {"products beyond 32 bits",
       [](DriveInfo& d) {
         // The product with 255 heads and 63 sectors needs more than 32 bits and must still
         // compare as larger than the total of 1008000.
         d.Cylinders = 0x10000000;
         d.Heads = 0xFF;
       },
       "(Size in sec) can't be less than"},
      // Typed in the drive details: refused as the launcher's chs= is.
      {"256 heads typed", [](DriveInfo& d) { d.Heads = 256; },
       "Geometry out of range: heads 1-255, sectors per track 1-63"},
      {"999 heads typed in extended mode",
       [](DriveInfo& d) {
         d.AccessMode = 1;
         d.Heads = 999;
       },
       "Geometry out of range"},
      {"64 sectors per track typed", [](DriveInfo& d) { d.SectorsPerTrack = 64; },
       "Geometry out of range"},
  };
  for (const Case& c : cases) {
    DriveInfo d = good;
    c.edit(d);
    // The line is cleared for each case, as the cases without a message require it to be empty
    // afterwards.
    ShowMessageLine(nullptr);
    EXPECT_FALSE(ValidateGeometry(d)) << c.what;
    if (c.message) {
      // rfind with position 0 matches only at the start, so the table may give just the beginning
      // of a message.
      EXPECT_EQ(Message().rfind(c.message, 0), 0u) << c.what << ": " << Message();
    } else {
      EXPECT_EQ(Message(), "") << c.what;
    }
  }
}

TEST_F(Enumerate, ADriveWithLargerSectorsIsRefusedNotTruncated) {
  // The emulated PC serves 4096-byte sectors (a 4Kn device has them), though
  // the launcher attaches no such drive.
  host::DriveOptions large;
  large.sectorSize = 4096;
  std::string error;
  ASSERT_TRUE(host::AttachDisk(0x80, img::Stamped(64, 4096), large, error)) << error;
  DriveInfo info = Find(0x80);
  EXPECT_EQ(info.AccessMode, 1);
  // The stored size is 2048 although the drive has 4096. This mismatch is what gets the drive
  // refused.
  EXPECT_EQ(info.SectorSize, 2048);
  EXPECT_EQ(NativeSectorSize(info), 4096);
  EXPECT_FALSE(ValidateGeometry(info));
  EXPECT_EQ(Message().rfind("Sector size must be", 0), 0u);
}

TEST_F(Enumerate, ClassicCallsOnLargerSectorsAreRefused) {
  // Without extensions nothing reports the sector size: the check reads
  // sector 0 to find it, and refuses a size other than the drive's own.
  for (uint32_t size : {1024u, 4096u}) {
    host::DriveOptions o;
    o.noExt = true;
    o.sectorSize = size;
    std::string error;
    ASSERT_TRUE(host::AttachDisk(0x80, img::Stamped(64, size), o, error)) << error;
    DriveInfo info = Find(0x80);
    EXPECT_EQ(info.AccessMode, 0) << size;
    // A classic drive is entered with 512 whatever its real size, so only NativeSectorSize shows
    // the difference.
    EXPECT_EQ(info.SectorSize, 512) << size;
    EXPECT_EQ(NativeSectorSize(info), size);
    ShowMessageLine(nullptr);
    EXPECT_FALSE(ValidateGeometry(info)) << size;
    EXPECT_EQ(Message(), "Sector size must be " + std::to_string(size) +
                             ", the size of the drive's own sectors");
    host::DetachDisk(0x80);
  }
  // With the drive's own size the classic calls move whole sectors.
  Attach(0x80, img::Stamped(64, 1024), "ss=1024,noext");
  DriveInfo info = Find(0x80);
  // Set by hand, because enumeration has filled in 512. For the same reason the disk is created
  // directly: Open() would enumerate again and lose this value.
  info.SectorSize = 1024;
  ASSERT_TRUE(ValidateGeometry(info));
  PhysicalDisk* disk = CreateDisk(info);
  ASSERT_NE(disk, nullptr);
  uint8_t bytes[8] = {};
  EXPECT_EQ(ReadDiskBytes(disk, 5, 0, bytes, sizeof bytes), 0);
  // The stamped image carries the sector number in its first byte. Sector 5 starts at byte 5120
  // here; counted in 512-byte sectors it would be byte 2560, in the middle of sector 2.
  EXPECT_EQ(bytes[0], 5);
  // This disk was not opened through Open(), so TearDown does not know it and the test frees it.
  FreeDisk(disk);
  // A classic drive of 512-byte sectors passes as before.
  Attach(0x81, img::Stamped(64), "noext");
  EXPECT_EQ(NativeSectorSize(Find(0x81)), 512);
  EXPECT_TRUE(ValidateGeometry(Find(0x81)));
}

}  // namespace

namespace {

TEST_F(Enumerate, ADriveIsTakenWhenEitherParameterCallAnswers) {
  img::Scoped floppy(img::Sparse(2880));
  img::Scoped a(img::Sparse(2000000));
  Attach(0x00, floppy);
  Attach(0x80, a);
  Attach(0x81, img::Stamped(64), "noext");
  // Makes the classic parameter call fail with status 01h every time. The extended call still
  // answers, so only a drive with extensions can be found.
  const host::DiskFault noParameters{0, 0, host::FaultOp::Parameters, 0x01, host::FaultWhen::Always, 0};
  for (uint8_t d : {0x00, 0x80, 0x81}) host::AddDiskFault(d, noParameters);
  DriveTable table;
  EnumerateDrives(table);
  ASSERT_EQ(table.Count, 1);  // the floppy and the disk without extensions are gone
  const DriveInfo& info = table.Drives[0];
  EXPECT_EQ(info.BiosDrive, 0x80);
  EXPECT_EQ(info.AccessMode, 1);
  EXPECT_EQ(info.BiosGeometry.Cylinders, 0);
  EXPECT_EQ(info.TotalSectors, 2000000);
  EXPECT_EQ(info.Heads, 32);
  // Classic access is refused for it: there is no BIOS geometry to convert with.
  DriveInfo classic = info;
  // The reported geometry is all zero, so the total becomes 0 as well and the check refuses it.
  classic.AccessMode = 0;
  ComputeLogicalGeometry(classic);
  EXPECT_FALSE(ValidateGeometry(classic));
  // Unmapped numbers answer at once: every call of the scan is in the log.
  int unmapped = 0;
  for (const host::DiskCall& c : host::DiskCallLog())
    if (c.drive > 0x81 || (c.drive > 0x00 && c.drive < 0x80)) unmapped += c.status == 0x01;
  // The numbers without a drive are 01h to 7Fh (127) and 82h to FFh (126), 253 in all. The other
  // 126 allow for a second call to each of the hard disk numbers.
  EXPECT_GE(unmapped, 253 + 126);
}

}  // namespace
