/*
 * Checks the update sequence protection of multi-sector records, where the last word of every
 * 512-byte block is replaced by a sequence number and its real content kept in an array. The tests
 * stamp a record with known words, then either restore it in place with ApplyFixups or check it
 * with VerifyFixups, which must not write. Damaged counts, offsets and block ends must make both
 * fail.
 */
#include "ntfs/Fixups.h"

#include <gtest/gtest.h>

#include "NtfsRecords.h"
#include "ntfs/NtfsLayout.h"

namespace {

using namespace ntfs_test;

// A FILE record of `size` bytes whose blocks end in distinct words, stamped
// with update sequence number 7.
Bytes Stamped(std::size_t size, uint16_t usaOffset = 0x30) {
  Bytes r = FileRecord({.size = size, .usaOffset = usaOffset});
  // The words must be in place before stamping, which saves them and overwrites them with 7. Block
  // 1 ends in 0x4101, block 2 in 0x4102, so a word restored to the wrong block shows.
  for (std::size_t k = 1; k * FixupStride <= size; ++k) PutLe(r, k * FixupStride - 2, 2, 0x4100 + k);
  StampFixups(r, usaOffset, 7);
  return r;
}

TEST(ApplyFixups, RestoresTheSavedWordOfEveryBlock) {
  for (std::size_t size : {512u, 1024u, 4096u}) {
    SCOPED_TRACE(size);
    Bytes r = Stamped(size);
    ASSERT_TRUE(ApplyFixups(r, FileMagic));
    for (std::size_t k = 1; k * FixupStride <= size; ++k) EXPECT_EQ(GetLe(r, k * FixupStride - 2, 2), 0x4100 + k);
  }
}

// The stride is 512 whatever the sector size: a 4096-byte record carries 9
// words (mkntfs -s 4096 writes it so), never 2.
TEST(ApplyFixups, StrideIs512Bytes) {
  Bytes r = Stamped(4096);
  EXPECT_EQ(Get(r, FileRecordHeader::UsaCount), 9u);
  EXPECT_TRUE(ApplyFixups(r, FileMagic));
  Bytes sectorStride = Stamped(4096);
  // A count includes the sequence number itself: 1 + 4096 / 512 = 9. A count of 2 would be right
  // for one 4096-byte stride.
  Put(sectorStride, FileRecordHeader::UsaCount, 2);
  EXPECT_FALSE(ApplyFixups(sectorStride, FileMagic));
}

// A 1024-byte record needs a count of exactly 3, so 2 and 4 are both refused. The torn block ends
// in 8 where the sequence number is 7.
TEST(ApplyFixups, RefusesRecordsItCannotTrust) {
  const struct {
    const char* what;
    std::size_t size;
    void (*damage)(Bytes&);
    uint32_t magic;
  } cases[] = {
      {"other magic", 1024, [](Bytes&) {}, IndxMagic},
      {"count 2 for 1024 bytes", 1024, [](Bytes& r) { Put(r, FileRecordHeader::UsaCount, 2); }, FileMagic},
      {"count 4 for 1024 bytes", 1024, [](Bytes& r) { Put(r, FileRecordHeader::UsaCount, 4); }, FileMagic},
      {"count 0", 1024, [](Bytes& r) { Put(r, FileRecordHeader::UsaCount, 0); }, FileMagic},
      {"array past the record", 1024, [](Bytes& r) { Put(r, FileRecordHeader::UsaOffset, 1020); }, FileMagic},
      {"offset at the very end", 1024, [](Bytes& r) { Put(r, FileRecordHeader::UsaOffset, 1023); }, FileMagic},
      {"second block torn", 1024, [](Bytes& r) { PutLe(r, 1022, 2, 8); }, FileMagic},
      {"size not a multiple of 512", 1000, [](Bytes&) {}, FileMagic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes r = Stamped(1024);
    c.damage(r);
    // Cut after the damage, since the damage functions write at offsets up to 1023.
    r.resize(c.size);
    EXPECT_FALSE(ApplyFixups(r, c.magic));
  }
  Bytes tiny = Of({'F', 'I', 'L'});
  EXPECT_FALSE(ApplyFixups(tiny, FileMagic));
  EXPECT_FALSE(ApplyFixups({}, FileMagic));
}

// A torn second block fails after the first block was put back.
TEST(ApplyFixups, LeavesEarlierBlocksRestoredWhenALaterOneIsTorn) {
  Bytes r = Stamped(1024);
  PutLe(r, 1022, 2, 8);
  EXPECT_FALSE(ApplyFixups(r, FileMagic));
  EXPECT_EQ(GetLe(r, 510, 2), 0x4101u);
}

TEST(VerifyFixups, ChecksWithoutWritingAndReportsTheDeclaredSize) {
  const Bytes good = Stamped(1024);
  Bytes buffer = good;
  buffer.resize(4096);  // a search holds more sectors than the record
  uint32_t size = 0;
  EXPECT_TRUE(VerifyFixups(buffer, FileMagic, size));
  EXPECT_EQ(size, 1024u);
  // The block ends still hold the stamped number, not the restored words.
  EXPECT_TRUE(std::equal(good.begin(), good.end(), buffer.begin()));

  Bytes torn = buffer;
  PutLe(torn, 1022, 2, 8);
  // Cleared so that the value expected below must come from this call.
  size = 0;
  EXPECT_FALSE(VerifyFixups(torn, FileMagic, size));
  EXPECT_EQ(size, 1024u) << "the declared size stays known";

  size = 0;
  EXPECT_FALSE(VerifyFixups(std::span(buffer).first(600), FileMagic, size)) << "record longer than the bytes";
  // The size reported is limited to the bytes given, not the record's full 1024.
  EXPECT_EQ(size, 600u);
  EXPECT_FALSE(VerifyFixups(buffer, IndxMagic, size));
  Bytes one = buffer;
  // A count of 1 is the sequence number alone and covers no block.
  Put(one, FileRecordHeader::UsaCount, 1);
  EXPECT_FALSE(VerifyFixups(one, FileMagic, size));
}

}  // namespace
