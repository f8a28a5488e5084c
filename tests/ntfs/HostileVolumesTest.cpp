// The engine on damaged volumes. Each damage is made on a copy of a kit
// volume by tests/ntfs/mft-damage.py; what the engine and
// brindemar-ntfsread read is checked against sleuthkit, or against the
// bytes the kit wrote where sleuthkit cannot read the damaged volume.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/MessageLine.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "tests/ntfs/DamagedCopy.h"
#include "tests/ntfs/MountedVolume.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfs/ReadTool.h"
#include "tests/ntfs/Shell.h"

namespace {

using ntfs_test::DamagedCopy;
using ntfs_test::OpenedFile;
using ntfs_test::OutputSha256;
using ntfs_test::ReadTool;
using ntfs_test::RunShell;

// The entry of a file in the kit image's list.
ntfs_kit::File Listed(const std::string& image, const std::string& path) {
  const std::vector<ntfs_kit::File> files = ntfs_kit::Files(image);
  const ntfs_kit::File* f = ntfs_kit::Find(files, path);
  EXPECT_NE(f, nullptr) << path;
  return f ? *f : ntfs_kit::File{};
}
uint64_t RecordOf(const std::string& image, const std::string& path) { return Listed(image, path).record; }

TEST(HostileVolumes, AnEmptyExtentBetweenTwoOthersIsPassedOver) {
  // split.bin: its $DATA in record 67 (VCN 0-191) and 69 (VCN 192 on); an
  // extent of no runs at VCN 192, in record 68, comes between them.
  const DamagedCopy copy("ntfs-data", "empty-extent");
  const uint64_t split = RecordOf(copy.kit(), "split.bin");
  copy.Damage("empty-extent", std::to_string(split) + " 68");
  const std::string stat = RunShell("istat '" + copy.path() + "' " + std::to_string(split));
  EXPECT_TRUE(std::regex_search(stat, std::regex(R"(Type: 128-\d+ \tMFT Entry: 68 \tVCN: 192\n)"))) << stat;
  const std::string want = Listed(copy.kit(), "split.bin").sha256;
  EXPECT_EQ(OutputSha256("icat '" + copy.path() + "' " + std::to_string(split)), want);
  bool ok = false;
  EXPECT_EQ(OutputSha256("'" + ReadTool() + "' '" + copy.path() + "' 0 cat " + std::to_string(split), &ok), want);
  EXPECT_TRUE(ok);
}

TEST(HostileVolumes, ABadEntryOfAResidentAttributeListKeepsWhatWasRead) {
  // The resident list of mftlist's record 0 names $MFT's two extents (record
  // 0 and 15) before its $BITMAP, the sixth entry, which now says it is 7
  // bytes long: the list ends there.
  const DamagedCopy copy("mftlist", "list-entry");
  copy.Damage("list-entry", "0 5 7");
  {
    ntfs_test::MountedVolume sound(copy.kit());
    ntfs_test::MountedVolume damaged(copy.path());
    ASSERT_TRUE(sound.ok() && damaged.ok());
    EXPECT_EQ(damaged.volume()->MftRecordCount, sound.volume()->MftRecordCount);
    EXPECT_GT(damaged.volume()->MftRecordCount, 32) << "the records past the first extent";
    int index = 0;
    EXPECT_NE(FindAttr(*damaged.volume()->Mft(), AttrBitmap, {}, index), nullptr) << "from the record itself";
  }
  for (const ntfs_kit::File& f : ntfs_kit::Files(copy.kit())) {
    SCOPED_TRACE(f.Listed());
    bool ok = false;
    const std::string read = "'" + ReadTool() + "' '" + copy.path() + "' 0 cat " + std::to_string(f.record);
    EXPECT_EQ(OutputSha256(read, &ok), f.sha256);
    EXPECT_TRUE(ok);
  }
}

// text.txt of ntfs-compressed: 300000 bytes of text in units of 64 KiB, the
// first compressed into chunks of 4096 bytes. Its chunk 1 is damaged.
TEST(HostileVolumes, DamagedCompressedDataIsAnErrorThatKeepsTheBytesBeforeIt) {
  const struct {
    const char* how;
    bool icatFails;  // sleuthkit sees this damage
  } cases[] = {
      {"first", true},    // its first token a back-reference, to nothing
      {"before", false},  // a back-reference reaching before the chunk
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const DamagedCopy copy("ntfs-compressed", std::string("lznt1-") + c.how);
    const uint64_t text = RecordOf(copy.kit(), "text.txt");
    const uint64_t damage = std::stoull(copy.Damage("lznt1", std::to_string(text) + " 1 " + c.how));
    ASSERT_GE(damage, 4096u);
    ASSERT_LT(damage, 8192u);
    const std::string sound = RunShell("icat '" + copy.kit() + "' " + std::to_string(text));
    ASSERT_EQ(sound.size(), 300000u);
    bool ok = true;
    RunShell("icat '" + copy.path() + "' " + std::to_string(text) + " >/dev/null 2>&1", &ok);
    if (c.icatFails) {
      EXPECT_FALSE(ok);
    }

    ntfs_test::MountedVolume m(copy.path());
    ASSERT_TRUE(m.ok());
    OpenedFile f(m.volume(), text);
    ASSERT_EQ(f.result, NtfsOk);
    int index = 0;
    NtfsAttr* data = FindAndLoadAttr(f.file, AttrData, {}, index);
    ASSERT_NE(data, nullptr);
    std::vector<uint8_t> buffer(65536, 0xA5);
    // Over the damage: the bytes before it, then zeros; the error.
    MessageLine.text[0] = 0;
    IoRequest request{0, buffer.data(), 65535};
    EXPECT_EQ(ReadAttrData(m.volume(), &f.file, *data, 0, request), ErrFailed);
    EXPECT_EQ(request.Count, damage);
    EXPECT_EQ(std::memcmp(buffer.data(), sound.data(), damage), 0);
    for (std::size_t i = damage; i < 65535; ++i) ASSERT_EQ(buffer[i], 0) << i;
    EXPECT_STREQ(MessageLine.text, "Reading compressed file error");
    // Up to the damage, and from the next unit on, the data reads.
    for (const auto& [at, count] : {std::pair<uint64_t, uint16_t>{0, uint16_t(damage)}, {65536, 65535}}) {
      request = {0, buffer.data(), count};
      EXPECT_EQ(ReadAttrData(m.volume(), &f.file, *data, at, request), NtfsOk) << at;
      EXPECT_EQ(request.Count, count);
      EXPECT_EQ(std::memcmp(buffer.data(), sound.data() + at, count), 0) << at;
    }
    const std::string err = RunShell("'" + ReadTool() + "' '" + copy.path() + "' 0 cat " + std::to_string(text) +
                                         " 2>&1 >/dev/null",
                                     &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "brindemar-ntfsread: read at 0: Error 0xffff\n");
  }
}

TEST(HostileVolumes, AZeroChunkHeaderStaysTheEndOfTheUnitsData) {
  const DamagedCopy copy("ntfs-compressed", "lznt1-end");
  const uint64_t text = RecordOf(copy.kit(), "text.txt");
  const uint64_t end = std::stoull(copy.Damage("lznt1", std::to_string(text) + " 1 end"));
  EXPECT_EQ(end, 4096u);
  bool ok = false;
  const std::string icat = RunShell("icat '" + copy.path() + "' " + std::to_string(text), &ok);
  ASSERT_TRUE(ok);
  const std::string engine = RunShell("'" + ReadTool() + "' '" + copy.path() + "' 0 cat " + std::to_string(text), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(engine, icat);
  EXPECT_EQ(engine.substr(end, 65536 - end), std::string(65536 - end, '\0'));
}

TEST(HostileVolumes, WithoutAUsableMftTheReadToolSaysWhy) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> damage;
    const char* reason;
  } cases[] = {
      // The check finds neither record 0 good and mounts without MFT.
      {"record 0 torn in the MFT and its mirror",
       {{"torn", "0"}, {"torn", "mirror"}},
       "MFT error; will not be used. MFTMirr error; will not be used"},
      // Record 0 passes the check, but $MFT's data does not load.
      {"the data of $MFT starting at VCN 5", {{"startvcn", "0 5"}}, "Could not load MFT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DamagedCopy copy("ntfs-c4096", "no-mft");
    for (const auto& [kind, arguments] : c.damage) copy.Damage(kind, arguments);
    bool ok = true;
    const std::string err = RunShell("'" + ReadTool() + "' '" + copy.path() + "' 0 info 2>&1 >/dev/null", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, std::string("brindemar-ntfsread: the volume has no usable MFT: ") + c.reason + "\n");
  }
}

}  // namespace
