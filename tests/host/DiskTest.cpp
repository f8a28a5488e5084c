/*
 * Drives the Int13 disk service against image files attached under BIOS drive numbers, and checks
 * geometry, transfers, faults, the call log and option parsing. A test attaches an image, fills a
 * Regs, calls Int13 and then looks at the carry flag, AH, the buffer and often the newest entry of
 * the call log. Attached drives and the log outlive a single call and are shared by the tests, so
 * the fixture clears both after each one. Stamped images let a test tell which sector a buffer
 * holds, so a read from the wrong address is caught even when it reports success.
 */
#include "host/Disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/host/DiskImages.h"

using namespace host;
namespace img = disk_images;

namespace {

class Int13Test : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion ends the test early, so no drive or log entry leaks into the
  // next test.
  void TearDown() override {
    DetachAllDisks();
    ClearDiskCallLog();
  }
  // A fatal assertion in here returns from this helper only; the calling test goes on.
  void Attach(uint8_t drive, const std::string& path, const char* options = "") {
    DriveOptions o;
    std::string error;
    ASSERT_TRUE(ParseDriveOptions(options, o, error)) << error;
    ASSERT_TRUE(AttachDisk(drive, path, o, error)) << error;
  }
};

// Holds counts, not highest numbers: valid cylinders and heads run from 0 to the count less one,
// sectors from 1 to the count.
struct Chs {
  uint32_t cylinders, heads, sectors;
};

// The result means something only when the call succeeded; pass ok wherever the drive may be
// refused.
Chs Parameters(uint8_t drive, bool* ok = nullptr) {
  Regs r;
  r.setAh(0x08);
  r.setDl(drive);
  Int13(r);
  if (ok) *ok = !r.carry;
  // Function 08h returns the highest cylinder and head, hence the + 1, while the highest sector
  // already equals the count. Cylinder bits 8 and 9 sit at the top of CL: CH = FFh and CL = FFh
  // give FFh | 300h = 1023, so 1024 cylinders of 63 sectors.
  return {uint32_t((r.ch() | ((r.cl() & 0xC0) << 2)) + 1), uint32_t(r.dh() + 1),
          uint32_t(r.cl() & 0x3F)};
}

Regs Classic(uint8_t ah, uint8_t drive, uint32_t c, uint32_t h, uint32_t s, uint8_t count,
             void* buffer, size_t size) {
  Regs r;
  r.setAh(ah);
  r.setAl(count);
  r.setCh(uint8_t(c));
  // CL shares its byte between the sector (low six bits) and cylinder bits 8 and 9. Cylinder 700
  // is 2BCh, so CH gets BCh and CL gets 80h plus the sector. A sector of 64 does not fit and goes
  // out as 0.
  r.setCl(uint8_t((s & 0x3F) | ((c >> 2) & 0xC0)));
  r.setDh(uint8_t(h));
  r.setDl(drive);
  r.buffer = buffer;
  r.bufferSize = size;
  Int13(r);
  return r;
}

// The packet lives in this frame, so the packet pointer in the returned Regs must not be followed.
// The call rewrites the packet's count with the sectors really moved; a test that needs it passes
// out to get a copy.
Regs Extended(uint8_t ah, uint8_t drive, uint64_t lba, uint16_t count, void* buffer, size_t size,
              DiskAddressPacket* out = nullptr) {
  DiskAddressPacket p;
  p.count = count;
  p.buffer = buffer;
  p.lba = lba;
  Regs r;
  r.setAh(ah);
  r.setDl(drive);
  r.packet = &p;
  // For a packet transfer this is the room behind p.buffer, not the size of the packet; for
  // function 48h it is the room behind packet itself.
  r.bufferSize = size;
  Int13(r);
  if (out) *out = p;
  return r;
}

// Reads n bytes, at most 8, as a little-endian number from the highest byte down, without needing
// alignment: 1Ah 00h gives 26.
uint64_t Le(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

TEST_F(Int13Test, GeometryOfHardDiskAndFloppyImages) {
  // Hard disk heads start at 16 and double while the cylinders would pass 1024. One sector more
  // than 1024 x 16 x 63 gives 32 heads, and 1032193 / (32 x 63) leaves 512 whole cylinders. Above
  // 128 heads the count is 255, and a still larger disk stays at 1024 cylinders. Disks under one
  // track get a shorter track, as the row of 40 sectors shows.
  struct Case {
    uint64_t sectors;
    uint8_t drive;
    const char* options;
    Chs expected;
  } cases[] = {
      {1000 * 16 * 63, 0x80, "", {1000, 16, 63}},
      {1024 * 16 * 63, 0x80, "", {1024, 16, 63}},
      {1024 * 16 * 63 + 1, 0x80, "", {512, 32, 63}},
      {2000000, 0x80, "", {992, 32, 63}},
      {1024ull * 128 * 63 + 1, 0x80, "", {514, 255, 63}},  // 255 heads: max head FEh
      {400000000, 0x80, "", {1024, 255, 63}},
      {100, 0x80, "", {1, 1, 63}},
      {40, 0x80, "", {1, 1, 40}},
      {2880, 0x00, "", {80, 2, 18}},
      {2400, 0x00, "", {80, 2, 15}},
      {1440, 0x00, "", {80, 2, 9}},
      {720, 0x01, "", {40, 2, 9}},
      {5760, 0x00, "", {80, 2, 36}},
      {8192, 0x80, "chs=1024/2/4", {1024, 2, 4}},
  };
  for (const Case& c : cases) {
    img::Scoped path(img::Sparse(c.sectors));
    Attach(c.drive, path, c.options);
    bool ok = false;
    Chs g = Parameters(c.drive, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(g.cylinders, c.expected.cylinders) << c.sectors;
    EXPECT_EQ(g.heads, c.expected.heads) << c.sectors;
    EXPECT_EQ(g.sectors, c.expected.sectors) << c.sectors;
    // Frees the drive number for the next case while path is still in scope.
    DetachDisk(c.drive);
  }
}

// Floppy formats go by their count of 512-byte sectors; any other floppy
// image gets a geometry that covers it exactly, or is refused.
TEST_F(Int13Test, FloppyGeometryCoversTheImageExactly) {
  // 196608 sectors do have an exact cover, for example 1024 x 4 x 48. The last row is twice 1024 x
  // 255 x 63, more than CHS addresses can reach.
  struct Case {
    uint64_t sectors;
    uint32_t sectorSize;
    bool attaches;
    Chs expected;  // {0, 0, 0}: any exact cover
  } cases[] = {
      {2880, 512, true, {80, 2, 18}},
      {360, 4096, true, {0, 0, 0}},     // a 1.44 MB file at ss=4096 is no 1.44 MB floppy
      {196608, 512, true, {0, 0, 0}},   // 96 MiB: more than 256 cylinders of 2 x 18
      {1000, 512, true, {0, 0, 0}},
      {20011, 512, false, {}},          // a prime count beyond 1024 cylinders of one sector
      {1024ull * 255 * 63 * 2, 512, false, {}},
  };
  for (const Case& c : cases) {
    img::Scoped path(img::Sparse(c.sectors, c.sectorSize));
    DriveOptions o;
    // Set directly in the struct, because the text form ss= refuses 4096.
    o.sectorSize = c.sectorSize == 512 ? 0 : c.sectorSize;
    std::string error;
    ASSERT_EQ(AttachDisk(0x00, path, o, error), c.attaches) << c.sectors;
    if (!c.attaches) {
      EXPECT_NE(error.find("no floppy geometry"), std::string::npos) << error;
      continue;
    }
    bool ok = false;
    Chs g = Parameters(0x00, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(uint64_t(g.cylinders) * g.heads * g.sectors, c.sectors) << c.sectors;
    EXPECT_LE(g.cylinders, 1024u);
    EXPECT_LE(g.sectors, 63u);
    if (c.expected.cylinders) {
      EXPECT_EQ(g.cylinders, c.expected.cylinders);
      EXPECT_EQ(g.heads, c.expected.heads);
      EXPECT_EQ(g.sectors, c.expected.sectors);
    }
    // Every sector of the image is reachable by CHS, and none beyond it.
    std::vector<uint8_t> buf(c.sectorSize);
    // Sectors count from 1, so the last one is g.sectors itself, while cylinder and head are one
    // less than their counts. For 80/2/18 this is (79 x 2 + 1) x 18 + 17 = 2879, the last of 2880
    // sectors.
    Regs last = Classic(0x02, 0x00, g.cylinders - 1, g.heads - 1, g.sectors, 1, buf.data(), buf.size());
    EXPECT_FALSE(last.carry) << c.sectors;
    EXPECT_EQ(DiskCallLog().back().lba, c.sectors - 1);
    DetachDisk(0x00);
  }
}

TEST_F(Int13Test, ExtensionsCheckAndParameters) {
  img::Scoped big(img::Sparse(uint64_t(3) << 32));  // 6 TiB: total above 32 bits
  img::Scoped floppy(img::Sparse(2880));
  Attach(0x80, big);
  Attach(0x81, img::Stamped(64), "noext");
  // 4096-byte sectors, as a 4Kn device has them (ss= gives no such image).
  DriveOptions large;
  large.sectorSize = 4096;
  std::string error;
  ASSERT_TRUE(AttachDisk(0x82, img::Stamped(64, 4096), large, error)) << error;
  Attach(0x00, floppy);

  Regs r;
  r.setAh(0x41);
  r.setDl(0x80);
  // The extensions check wants 55AAh in BX and answers with the bytes swapped; bit 0 of CX then
  // reports the packet functions.
  r.bx = 0x55AA;
  Int13(r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.bx, 0xAA55);
  EXPECT_EQ(r.cx & 1, 1);
  // One drive has its extensions switched off by noext, the other is a floppy; both answer as if
  // the function did not exist.
  for (uint8_t d : {0x81, 0x00}) {
    Regs n;
    n.setAh(0x41);
    n.setDl(d);
    n.bx = 0x55AA;
    Int13(n);
    EXPECT_TRUE(n.carry);
    EXPECT_EQ(n.ah(), 0x01);
  }

  // A disk smaller than one 16 x 63 cylinder: C x H x S stays within it.
  Attach(0x83, img::Stamped(256));
  // Heads shrink until one cylinder fits: 256 sectors hold 4 x 63 = 252, but not 8 x 63 = 504.
  struct Want {
    uint8_t drive;
    uint64_t total;
    uint32_t bytes;
    uint32_t heads, sectors;
  } wants[] = {{0x80, uint64_t(3) << 32, 512, 16, 63},
               {0x82, 64, 4096, 1, 63},
               {0x83, 256, 512, 4, 63}};
  for (const Want& w : wants) {
    std::array<uint8_t, 66> area{};
    // The first word is input: the caller states how many bytes it accepts. The array is larger on
    // purpose, so that a result longer than 26 bytes would show in area[26].
    area[0] = 26;
    Regs p;
    p.setAh(0x48);
    p.setDl(w.drive);
    p.packet = area.data();
    p.bufferSize = area.size();
    Int13(p);
    ASSERT_FALSE(p.carry);
    EXPECT_EQ(Le(&area[edd::Size], 2), 26u);
    EXPECT_NE(Le(&area[edd::Cylinders], 4), 0u);
    EXPECT_EQ(Le(&area[edd::Heads], 4), w.heads);
    EXPECT_EQ(Le(&area[edd::SectorsPerTrack], 4), w.sectors);
    EXPECT_LE(Le(&area[edd::Cylinders], 4) * w.heads * w.sectors, w.total);
    EXPECT_EQ(Le(&area[edd::TotalSectors], 8), w.total);
    EXPECT_EQ(Le(&area[edd::BytesPerSector], 2), w.bytes);
    EXPECT_EQ(area[26], 0);  // nothing beyond the 26 bytes
  }
  // Function 08h has only ten bits for the highest cylinder, so the 6 TiB disk is reported with
  // 1024.
  EXPECT_EQ(Parameters(0x80).cylinders, 1024u);

  Regs none;
  none.setAh(0x08);
  none.setDl(0x90);
  Int13(none);
  EXPECT_TRUE(none.carry);
  EXPECT_EQ(none.ah(), 0x01);
}

TEST_F(Int13Test, ClassicAndExtendedReadsReturnTheRightSectors) {
  // 8192 stamped sectors seen as 1024 cylinders x 2 heads x 4 sectors, so
  // cylinder numbers above 255 need the two high bits in CL.
  Attach(0x80, img::Stamped(8192), "chs=1024/2/4");
  std::vector<uint8_t> buf(512 * 3);
  // Cylinder 256 differs from 0, and 700 from 188, only in the CL bits; dropping them would return
  // the stamps of another cylinder.
  for (uint32_t c : {0u, 1u, 255u, 256u, 700u, 1023u}) {
    for (uint32_t h : {0u, 1u}) {
      // For cylinder 700, head 1 this is (1400 + 1) x 4 + 1 = 5605. Three sectors from sector 2
      // end exactly at the end of the track.
      uint64_t lba = (uint64_t(c) * 2 + h) * 4 + 1;  // sector 2 of the track
      Regs r = Classic(0x02, 0x80, c, h, 2, 3, buf.data(), buf.size());
      ASSERT_FALSE(r.carry) << c;
      EXPECT_EQ(r.al(), 3);
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(img::HasStamp(&buf[512 * i], lba + i, 512)) << c;
      EXPECT_EQ(DiskCallLog().back().lba, lba);
      EXPECT_EQ(DiskCallLog().back().cylinder, c);
    }
  }
  // 8190 with a count of 2 ends on the very last sector of the image.
  for (uint64_t lba : {0ull, 1ull, 4095ull, 8190ull}) {
    DiskAddressPacket p;
    Regs r = Extended(0x42, 0x80, lba, 2, buf.data(), buf.size(), &p);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(p.count, 2);
    EXPECT_TRUE(img::HasStamp(buf.data(), lba, 512));
    EXPECT_TRUE(img::HasStamp(buf.data() + 512, lba + 1, 512));
  }
}

TEST_F(Int13Test, AddressesOutsideTheDiskFailWithSectorNotFound) {
  img::Scoped odd(img::Copy(img::Make("odd-size.img", "odd-size.sh"), "odd"));
  Attach(0x80, odd);  // 20000 whole sectors and a partial one
  std::vector<uint8_t> buf(512 * 4);
  DiskAddressPacket p;
  Regs r = Extended(0x42, 0x80, 20000, 1, buf.data(), buf.size(), &p);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x04);
  // Starts inside the disk and runs past its end: the call fails, yet the part that exists is
  // delivered and counted.
  r = Extended(0x42, 0x80, 19998, 4, buf.data(), buf.size(), &p);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x04);
  EXPECT_EQ(p.count, 2);  // the two sectors before the end were read
  EXPECT_TRUE(img::HasStamp(buf.data() + 512, 19999, 512));

  Chs g = Parameters(0x80);
  EXPECT_EQ(g.cylinders, 20000u / (16 * 63));  // the partial cylinder is not reported
  // The geometry has 19 cylinders, since 20000 / 1008 is 19 and a remainder. Cylinder 19 would
  // start at sector 19152, which the image holds, but CHS calls refuse it because it is not
  // reported. The count of 0 has a valid address, so it fails as a bad request (01h) and not as a
  // missing sector.
  struct Bad {
    uint32_t c, h, s;
    uint8_t count;
  } bad[] = {{0, 0, 0, 1}, {0, 0, 64, 1}, {0, 16, 1, 1}, {g.cylinders, 0, 1, 1}, {0, 0, 1, 0}};
  for (const Bad& b : bad) {
    Regs c = Classic(0x02, 0x80, b.c, b.h, b.s, b.count, buf.data(), buf.size());
    EXPECT_TRUE(c.carry);
    EXPECT_EQ(c.ah(), b.count ? 0x04 : 0x01);
  }
}

TEST_F(Int13Test, TransfersNeverPassTheCallersBuffer) {
  Attach(0x80, img::Stamped(64));
  // The 16 bytes past the stated 1024 are a tail that shows an overrun.
  std::vector<uint8_t> buf(1024 + 16, 0xEE);
  // The counter runs on across tests, so only its growth is compared.
  uint32_t before = DiskGuardRefusals();
  Regs r = Classic(0x02, 0x80, 0, 0, 1, 3, buf.data(), 1024);
  EXPECT_TRUE(r.carry);
  r = Extended(0x42, 0x80, 0, 3, buf.data(), 1024);
  EXPECT_TRUE(r.carry);
  r = Extended(0x42, 0x80, 0, 1, nullptr, 0);
  EXPECT_TRUE(r.carry);
  // The 26-byte result of function 48h needs room for 26 bytes.
  buf[0] = 26;
  buf[1] = 0;
  Regs p;
  p.setAh(0x48);
  p.setDl(0x80);
  p.packet = buf.data();
  p.bufferSize = 25;
  Int13(p);
  EXPECT_TRUE(p.carry);
  // One refusal for each of the four calls above.
  EXPECT_EQ(DiskGuardRefusals(), before + 4);
  // Takes back the size word, so that the loop can demand that every byte is untouched: a refused
  // transfer does not deliver even the two sectors that would have fitted.
  buf[0] = buf[1] = 0xEE;
  for (uint8_t b : buf) ASSERT_EQ(b, 0xEE);
  r = Extended(0x42, 0x80, 0, 2, buf.data(), 1024);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(buf[1024], 0xEE);
}

TEST_F(Int13Test, WritesNeedAConfirmationAndNeverReachARoDrive) {
  img::Scoped a(img::Copy(img::Stamped(64), "write-a"));
  img::Scoped b(img::Copy(img::Stamped(64), "write-b"));
  Attach(0x80, a);
  Attach(0x81, b, "ro");
  std::vector<uint8_t> data(512, 0x5A);
  // Before any confirmation both drives answer 03h, write protected, the writable one too. Sector
  // 6 of the first track is LBA 5, so both calls aim at the same sector.
  for (uint8_t d : {0x80, 0x81}) {
    Regs r = Extended(0x43, d, 5, 1, data.data(), data.size());
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ah(), 0x03);
    r = Classic(0x03, d, 0, 0, 6, 1, data.data(), data.size());
    EXPECT_EQ(r.ah(), 0x03);
  }
  EXPECT_TRUE(img::HasStamp(img::ReadFile(a, 5 * 512, 512).data(), 5, 512));

  EXPECT_TRUE(ConfirmDiskWrite(0x80));
  // A drive attached with ro cannot be confirmed, and its writes go on failing below.
  EXPECT_FALSE(ConfirmDiskWrite(0x81));
  EXPECT_FALSE(Extended(0x43, 0x80, 5, 1, data.data(), data.size()).carry);
  EXPECT_FALSE(Classic(0x03, 0x80, 0, 0, 7, 1, data.data(), data.size()).carry);
  EXPECT_EQ(Extended(0x43, 0x81, 5, 1, data.data(), data.size()).ah(), 0x03);
  EXPECT_EQ(img::ReadFile(a, 5 * 512, 512), data);
  EXPECT_EQ(img::ReadFile(a, 6 * 512, 512), data);
  // The sector after the two written ones keeps its stamp, so neither write ran long.
  EXPECT_TRUE(img::HasStamp(img::ReadFile(a, 7 * 512, 512).data(), 7, 512));
  EXPECT_TRUE(img::HasStamp(img::ReadFile(b, 5 * 512, 512).data(), 5, 512));
}

TEST_F(Int13Test, InjectedFaultsByRangeOperationAndCount) {
  Attach(0x80, img::Stamped(64));
  std::vector<uint8_t> buf(512 * 8);
  // Both ends of a fault range are inclusive: sector 11 fails and sector 12 reads well. FirstTries
  // with 2 fails two calls and then lets them pass; AfterCalls with 1 passes one call and then
  // fails.
  AddDiskFault(0x80, {10, 11, FaultOp::Read, 0x10, FaultWhen::Always, 0});
  AddDiskFault(0x80, {20, 20, FaultOp::Read, 0x06, FaultWhen::FirstTries, 2});
  AddDiskFault(0x80, {30, 30, FaultOp::Read, 0x80, FaultWhen::AfterCalls, 1});
  AddDiskFault(0x80, {40, 40, FaultOp::Read, 0x11, FaultWhen::Always, 0});
  // A reset has no sector address, so its range spans everything.
  AddDiskFault(0x80, {0, UINT64_MAX, FaultOp::Reset, 0x05, FaultWhen::FirstTries, 1});

  DiskAddressPacket p;
  Regs r = Extended(0x42, 0x80, 8, 4, buf.data(), buf.size(), &p);
  EXPECT_EQ(r.ah(), 0x10);
  EXPECT_EQ(p.count, 2);  // 8 and 9 came before the bad sectors
  EXPECT_TRUE(img::HasStamp(buf.data() + 512, 9, 512));
  EXPECT_EQ(Extended(0x42, 0x80, 12, 1, buf.data(), 512).ah(), 0);

  uint8_t seen[3];
  for (uint8_t& s : seen) s = Extended(0x42, 0x80, 20, 1, buf.data(), 512).ah();
  EXPECT_EQ(seen[0], 0x06);
  EXPECT_EQ(seen[1], 0x06);
  EXPECT_EQ(seen[2], 0x00);
  EXPECT_EQ(Extended(0x42, 0x80, 30, 1, buf.data(), 512).ah(), 0x00);
  EXPECT_EQ(Extended(0x42, 0x80, 30, 1, buf.data(), 512).ah(), 0x80);

  // Wipes what earlier reads left, so the stamp found below must come from this call.
  std::fill(buf.begin(), buf.end(), 0);
  r = Extended(0x42, 0x80, 40, 1, buf.data(), 512);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x11);
  EXPECT_TRUE(img::HasStamp(buf.data(), 40, 512));  // corrected data is delivered

  Regs reset;
  reset.setAh(0x00);
  reset.setDl(0x80);
  Int13(reset);
  EXPECT_EQ(reset.ah(), 0x05);
  // The failed reset left its status 05h in AH; without setting it again the next call would ask
  // for function 05h.
  reset.setAh(0x00);
  Int13(reset);
  EXPECT_FALSE(reset.carry);

  const DiskCall& last = DiskCallLog().back();
  EXPECT_EQ(last.function, 0x00);
  EXPECT_EQ(last.status, 0x00);
  ClearDiskFaults(0x80);
  EXPECT_EQ(Extended(0x42, 0x80, 10, 1, buf.data(), 512).ah(), 0);
}

TEST_F(Int13Test, AFileThatShrankReadsAsSectorNotFound) {
  img::Scoped a(img::Copy(img::Stamped(64), "shrink"));
  Attach(0x80, a);
  ASSERT_EQ(::truncate(a.c_str(), 512 * 10), 0);
  std::vector<uint8_t> buf(512);
  // Sector 20 lies within the 64 seen at attach but past the 10 left in the file.
  Regs r = Extended(0x42, 0x80, 20, 1, buf.data(), buf.size());
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x04);
}

// An image that shrank after it was attached: a confirmed write past its
// new end fails as the BIOS fails it, and the file does not grow.
TEST_F(Int13Test, AWriteNeverGrowsAnImageThatShrank) {
  img::Scoped a(img::Copy(img::Stamped(64), "shrink-write"));
  Attach(0x80, a);
  ASSERT_EQ(::truncate(a.c_str(), 512 * 10), 0);
  // Confirming takes the size anew, so the drive now has 10 sectors instead of 64.
  ASSERT_TRUE(ConfirmDiskWrite(0x80));
  std::vector<uint8_t> data(512 * 2, 0x5A);
  DiskAddressPacket p;
  Regs r = Extended(0x43, 0x80, 20, 1, data.data(), data.size(), &p);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x04);
  // A write across the end writes what lies before it.
  r = Extended(0x43, 0x80, 9, 2, data.data(), data.size(), &p);
  EXPECT_EQ(r.ah(), 0x04);
  EXPECT_EQ(p.count, 1);
  // The file shrinks again after the confirmation.
  ASSERT_EQ(::truncate(a.c_str(), 512 * 5), 0);
  // Sector 8 is LBA 7: inside the 10 sectors known to the drive, past the 5 now in the file. The
  // write has to go by the file's present size, or it would extend it.
  r = Classic(0x03, 0x80, 0, 0, 8, 1, data.data(), data.size());
  EXPECT_EQ(r.ah(), 0x04);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 512 * 5);
  EXPECT_EQ(AttachedDrives()[0].sectors, 10u);  // the size taken at the reopen
}

// A FIFO named as a disk is refused at once instead of waiting for a writer.
TEST_F(Int13Test, AFifoIsRefusedWithoutHanging) {
  std::string fifo = img::Dir() + "/fifo-" + std::to_string(::getpid());
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> finished{false};
  // Starts as true so that only the call can make it false. It needs no atomic, being read after
  // the join.
  bool attached = true;
  std::string error;
  std::thread attach([&] {
    attached = AttachDisk(0x80, fifo, {}, error);
    finished = true;
  });
  // A watchdog, not a timing: an open that blocks is let go by a writer.
  for (int i = 0; i < 1000 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Taken before the writer frees the thread, because finished turns true after that. Both
  // branches join, since destroying a joinable std::thread ends the program.
  bool hung = !finished;
  if (hung) {
    int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    attach.join();
    if (w >= 0) ::close(w);
  } else {
    attach.join();
  }
  ::unlink(fifo.c_str());
  EXPECT_FALSE(hung) << "attaching a FIFO waited for a writer";
  EXPECT_FALSE(attached);
  EXPECT_NE(error.find("not an image file or a block device"), std::string::npos) << error;
}

// The call log keeps the latest calls of a long run and counts the others.
TEST_F(Int13Test, TheCallLogKeepsTheLastCalls) {
  Attach(0x80, img::Stamped(64));
  std::vector<uint8_t> buf(512);
  const size_t capacity = DiskCallLog().capacity();
  // Five calls too many push out calls 0 to 4, so the oldest entry kept is call 5. The exact
  // counts need a log that is empty at the start.
  const size_t calls = capacity + 5;
  for (size_t i = 0; i < calls; ++i) Extended(0x42, 0x80, i % 64, 1, buf.data(), buf.size());
  EXPECT_EQ(DiskCallLog().size(), capacity);
  EXPECT_EQ(DiskCallLog().dropped(), 5u);
  EXPECT_EQ(DiskCallLog().back().lba, (calls - 1) % 64);
  EXPECT_EQ(DiskCallLog().front().lba, 5u % 64);
  uint64_t expected = 5;
  for (const DiskCall& c : DiskCallLog()) ASSERT_EQ(c.lba, expected++ % 64);
  ClearDiskCallLog();
  EXPECT_TRUE(DiskCallLog().empty());
  EXPECT_EQ(DiskCallLog().dropped(), 0u);
}

TEST_F(Int13Test, DriveOptionsParse) {
  // The chs limits are those of CHS addressing: 1024 cylinders, 63 sectors, and no zero heads. A
  // trailing comma is accepted, an empty value is not.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"", true},          {"ro", true},          {"ro,noext,chs=1024/255/63,ss=2048", true},
               {"rw", false},       {"chs=1024/255", false}, {"chs=1025/16/63", false},
               {"chs=10/0/63", false}, {"chs=10/16/64", false}, {"ss=1000", false},
               {"ss=64", false},    {"ss=", false},        {"ro,", true},
               {"ss=4096", false},  {"ss=128", true}};
  for (const Case& c : cases) {
    DriveOptions o;
    std::string error;
    EXPECT_EQ(ParseDriveOptions(c.text, o, error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  DriveOptions o;
  std::string error;
  ASSERT_TRUE(ParseDriveOptions("ro,noext,chs=1024/255/63,ss=2048", o, error));
  EXPECT_TRUE(o.readOnly && o.noExt);
  EXPECT_EQ(o.cylinders, 1024u);
  EXPECT_EQ(o.heads, 255u);
  EXPECT_EQ(o.sectorsPerTrack, 63u);
  EXPECT_EQ(o.sectorSize, 2048u);
  // The program reads no sectors above 2048 bytes: the range says so.
  EXPECT_FALSE(ParseDriveOptions("ss=4096", o, error));
  EXPECT_EQ(error, "ss= wants a power of two from 128 to 2048 (the program reads sectors of at most 2048 bytes)");

  EXPECT_FALSE(AttachDisk(0x80, "/nonexistent/disk.img", {}, error));
  // Exists and can be opened, but is a character device, so it is refused by its kind and not as
  // missing.
  EXPECT_FALSE(AttachDisk(0x80, "/dev/null", {}, error));
  EXPECT_NE(error.find("not an image"), std::string::npos);
}

#include "host/Dos.h"

TEST_F(Int13Test, AnAttachedImageCannotBeOverwrittenThroughDos) {
  img::Scoped a(img::Copy(img::Stamped(64), "protect"));
  Attach(0x80, a);
  Regs r;
  r.ax = 0x6C00;
  r.bx = 0x0002;  // read-write
  r.dx = 0x0012;  // replace an existing file, or create it
  r.name = a.c_str();
  Int21(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, doserr::InAttachedData);
  // The last sector is checked because replacing the file would have truncated it.
  EXPECT_TRUE(img::HasStamp(img::ReadFile(a, 63 * 512, 512).data(), 63, 512));
  // TearDown does not clear this list, so the test does it here; the checks above are non-fatal
  // and let it be reached.
  ClearProtectedFiles();
}
