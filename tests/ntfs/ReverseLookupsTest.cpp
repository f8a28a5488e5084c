#include "ntfs/ReverseLookups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/MessageLine.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsVolume.h"
#include "tests/ntfs/DamagedCopy.h"
#include "tests/ntfs/MountedVolume.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/support/NtfsKit.h"

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Located {
  bool found = false;
  int32_t node = -1, ordinal = -1;
};

Located Locate(NtfsVolume* v, int32_t folder, const std::string& name) {
  NtfsFile file;
  Located l;
  if (OpenFile(file, v, folder) == NtfsOk) {
    const std::vector<std::byte> key = ntfs_test::Utf16FromUtf8(name);
    l.found = LocateNameInFolder(file, key, l.node, l.ordinal);
  }
  CloseFile(file);
  return l;
}

TEST(LocateNameInFolder, GivesTheNodeAndTheOrdinalOfTheName) {
  const std::string image = ntfs_kit::Image("ntfs-c65536-index");
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  ResetEventQueues();
  struct Case {
    int32_t folder;
    const char* name;
    bool found;
    int32_t node, ordinal;
  };
  // Many (64): a root with only its end entry over block VCN 40, whose
  // children are the leaves at VCN 0, 8, 16, ...; VCNs count 512-byte
  // units, 8 a block. Few (65): a root alone holding a.txt and B.txt.
  const Case cases[] = {
      {64, "f000023.txt", true, 2, 2},  // the third entry of the block at VCN 8
      {64, "F000023.TXT", true, 2, 2},
      {64, "f000021.txt", true, 2, 0},
      {64, "f000060.txt", true, 6, 2},  // the third entry of the block at VCN 40
      {64, "f000001.txt", true, 1, 0},
      {65, "a.txt", true, 0, 0},
      {65, "b.txt", true, 0, 1},
      {65, "B.txt", true, 0, 1},
      {64, "f000301.txt", false, -1, -1},
      {65, "c.txt", false, -1, -1},
      {64, "", false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Located l = Locate(m.volume(), c.folder, c.name);
    EXPECT_EQ(l.found, c.found);
    if (c.found) {
      EXPECT_EQ(l.node, c.node);
      EXPECT_EQ(l.ordinal, c.ordinal);
    }
    EXPECT_STREQ(MessageLine.text, "");
  }
  // Not a folder.
  EXPECT_FALSE(Locate(m.volume(), 66, "a.txt").found);
}

TEST(LocateNameInFolder, StopsOnEscAndLeavesOtherEventsQueued) {
  const std::string image = ntfs_kit::Image("ntfs-c65536-index");
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  ResetEventQueues();
  Event esc;
  esc.what = EvKeyDown;
  esc.keyCode = KbEsc;
  ASSERT_TRUE(QueueEvent(esc));
  EXPECT_FALSE(Locate(m.volume(), 64, "f000300.txt").found);
  EXPECT_STREQ(MessageLine.text, "");
  Event left;
  EXPECT_FALSE(PollEvent(left, EvAll)) << "Esc was not taken";

  // A command posted meanwhile is not a key: it stays for the main loop.
  PostCommand(uint32_t(EvCommand) << 16 | 200, 7);
  const Located l = Locate(m.volume(), 64, "f000300.txt");
  EXPECT_TRUE(l.found);
  ASSERT_TRUE(PollEvent(left, EvAll));
  EXPECT_EQ(left.what, EvCommand);
  EXPECT_EQ(left.command, 200);
  ResetEventQueues();
}

// The record numbers that ifind -d names for a cluster ("RECORD-TYPE-ID"),
// -1 when it names none.
struct IfindAnswer {
  int64_t record = -1;
  uint32_t type = 0, id = 0;
};
IfindAnswer Ifind(const std::string& image, int64_t cluster) {
  IfindAnswer a;
  std::smatch m;
  const std::string out = ntfs_kit::Shell("ifind -d " + std::to_string(cluster) + " " + Quote(image) + " 2>&1");
  static const std::regex answer(R"(^(\d+)-(\d+)-(\d+)\s*$)");
  if (std::regex_match(out, m, answer)) {
    a.record = std::stoll(m[1]);
    a.type = uint32_t(std::stoul(m[2]));
    a.id = uint32_t(std::stoul(m[3]));
  }
  return a;
}

// The non-resident attributes that istat shows for a record: for each, the
// clusters it lists.
std::vector<std::vector<int64_t>> ClustersOf(const std::string& image, int64_t record) {
  std::vector<std::vector<int64_t>> attrs;
  std::istringstream lines(ntfs_kit::Shell("istat " + Quote(image) + " " + std::to_string(record)));
  std::string line;
  bool in = false;
  static const std::regex numbers(R"(^[\d ]+$)");
  while (std::getline(lines, line)) {
    if (line.rfind("Type: ", 0) == 0) {
      in = line.find("Non-Resident") != std::string::npos;
      if (in) attrs.emplace_back();
    } else if (in && !line.empty() && std::regex_match(line, numbers)) {
      std::istringstream words(line);
      int64_t c = 0;
      while (words >> c)
        if (c != 0) attrs.back().push_back(c);  // 0: a hole
    }
  }
  return attrs;
}

int32_t Owner(NtfsVolume* v, int64_t lcn, int32_t& holding, uint16_t& id, bool all = true) {
  return FindClusterOwner(v, lcn, lcn * v->SectorsPerCluster, holding, id, all);
}

TEST(FindClusterOwner, NamesTheFileThatIfindNamesForAClusterOfEachFile) {
  for (const char* kit : {"ntfs-data", "ntfs-compressed", "ntfs-c512"}) {
    SCOPED_TRACE(kit);
    const std::string image = ntfs_kit::Image(kit);
    ntfs_test::MountedVolume m(image);
    ASSERT_TRUE(m.ok());
    ResetEventQueues();
    std::set<int64_t> records;
    for (const ntfs_kit::File& f : ntfs_kit::Files(image)) records.insert(int64_t(f.record));
    for (int64_t r : {2, 6, 9}) records.insert(r);  // $LogFile, $Bitmap, $Secure
    int checked = 0;
    for (int64_t record : records) {
      for (const std::vector<int64_t>& clusters : ClustersOf(image, record)) {
        if (clusters.empty()) continue;
        for (int64_t lcn : {clusters.front(), clusters.back()}) {
          SCOPED_TRACE("record " + std::to_string(record) + " cluster " + std::to_string(lcn));
          int32_t holding = -2;
          uint16_t id = 0;
          const int32_t owner = Owner(m.volume(), lcn, holding, id);
          EXPECT_EQ(owner, record);
          EXPECT_STREQ(MessageLine.text, "");
          const IfindAnswer a = Ifind(image, lcn);
          // ifind leaves out clusters past a file's initialized size.
          if (a.record != -1) {
            EXPECT_EQ(owner, a.record);
            if (holding == a.record) {
              EXPECT_EQ(id, a.id);
            }
          }
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 10);
  }
}

TEST(FindClusterOwner, ClustersOfTheMftNameTheRecordAtTheSector) {
  const std::string image = ntfs_kit::Image("ntfs-data");
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  NtfsVolume* v = m.volume();
  ASSERT_EQ(v->MftRecordSize, 1024);
  ASSERT_EQ(v->BytesPerCluster, 4096u);
  ASSERT_EQ(v->BytesPerSector, 512);
  const std::vector<std::vector<int64_t>> mft = ClustersOf(image, 0);
  ASSERT_FALSE(mft.empty());
  ASSERT_GT(mft[0].size(), 10u);
  const IfindAnswer a = Ifind(image, mft[0][10]);
  int32_t holding = -2;
  uint16_t id = 0;
  // VCN 10 of the $MFT, the sector 3 of the cluster: 4 records a cluster,
  // 2 sectors a record.
  EXPECT_EQ(FindClusterOwner(v, mft[0][10], mft[0][10] * 8 + 3, holding, id, false), 0);
  EXPECT_EQ(holding, 41);
  EXPECT_EQ(id, a.id);
  EXPECT_EQ(a.record, 0);
  EXPECT_EQ(FindClusterOwner(v, mft[0][0], mft[0][0] * 8 + 7, holding, id, true), 0);
  EXPECT_EQ(holding, 3);
}

TEST(FindClusterOwner, SaysNotFoundForFreeClustersOutsideTheMftAndOnEsc) {
  const std::string image = ntfs_kit::Image("ntfs-data");
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  ResetEventQueues();
  NtfsVolume* v = m.volume();
  int32_t holding = -2;
  uint16_t id = 7;
  // A free cluster (blkstat says so) that no record maps.
  ASSERT_NE(ntfs_kit::Shell("blkstat " + Quote(image) + " 4000").find("Not Allocated"), std::string::npos);
  EXPECT_EQ(Owner(v, 4000, holding, id), -1);
  EXPECT_EQ(holding, -1);
  EXPECT_EQ(id, 0);
  EXPECT_STREQ(MessageLine.text, "Not found");
  // Without searchAll only the $MFT's clusters are looked at.
  const int64_t largeFirst = ClustersOf(image, 67).at(0).front();
  EXPECT_EQ(Owner(v, largeFirst, holding, id, false), -1);
  EXPECT_STREQ(MessageLine.text, "Not found");
  EXPECT_EQ(Owner(v, -1, holding, id), -1);
  // Esc ends the scan at its first look at the keyboard (after 64 records),
  // before record 67 is reached.
  Event esc;
  esc.what = EvKeyDown;
  esc.keyCode = KbEsc;
  ASSERT_TRUE(QueueEvent(esc));
  EXPECT_EQ(Owner(v, largeFirst, holding, id), -1);
  EXPECT_STREQ(MessageLine.text, "Not found");
  EXPECT_EQ(Owner(v, largeFirst, holding, id), 67);
  EXPECT_EQ(FindClusterOwner(nullptr, 5, 40, holding, id, true), -1);
}

// $MFT's data size says 1 TiB while its runs map 19 clusters: the volume
// has the 76 records that they hold, and a full search walks those.
TEST(FindClusterOwner, ADamagedMftDataSizeLeavesTheSearchToTheRecordsTheRunsMap) {
  const ntfs_test::DamagedCopy copy("ntfs-c4096", "mft-data-size");
  copy.Damage("datasize", "0 1099511627776");
  const std::vector<std::vector<int64_t>> mft = ClustersOf(copy.kit(), 0);
  ASSERT_FALSE(mft.empty());
  ntfs_test::MountedVolume m(copy.path());
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m.volume()->MftRecordCount, int32_t(mft[0].size() * 4096 / 1024));
  ResetEventQueues();
  int32_t holding = -2;
  uint16_t id = 0;
  const std::vector<ntfs_kit::File> files = ntfs_kit::Files(copy.kit());
  const ntfs_kit::File* large = ntfs_kit::Find(files, "large.bin");
  ASSERT_NE(large, nullptr);
  const int64_t record = int64_t(large->record);
  EXPECT_EQ(Owner(m.volume(), ClustersOf(copy.kit(), record).at(0).front(), holding, id), record);
  ASSERT_NE(ntfs_kit::Shell("blkstat " + Quote(copy.kit()) + " 1900").find("Not Allocated"), std::string::npos);
  EXPECT_EQ(Owner(m.volume(), 1900, holding, id), -1);
  EXPECT_STREQ(MessageLine.text, "Not found");
}

// Writes MFT record `from`'s bytes over record `to` of the copy, and sets
// or clears the in-use flag of `to`.
void CopyRecord(const std::string& image, int64_t from, int64_t to, bool inUse) {
  const std::string script = R"(
import re, subprocess, sys
image, src, dst, use = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == '1'
out = subprocess.run(['istat', image, '0'], capture_output=True, text=True).stdout
data = out[out.index('$DATA'):]
clusters = []
for line in data.splitlines()[1:]:
    if not re.match(r'^[\d ]+$', line): break
    clusters += [int(c) for c in line.split()]
def where(record):
    byte = record * 1024
    return clusters[byte // 4096] * 4096 + byte % 4096
with open(image, 'r+b') as f:
    f.seek(where(src)); record = bytearray(f.read(1024))
    flags = record[0x16] | 1 if use else record[0x16] & ~1
    record[0x16] = flags
    f.seek(where(dst)); f.write(record)
)";
  const std::string file = image + ".py";
  {
    std::ofstream(file) << script;
  }
  int status = 0;
  const std::string out = ntfs_kit::Shell("python3 " + Quote(file) + " " + Quote(image) + " " +
                                              std::to_string(from) + " " + std::to_string(to) + " " +
                                              (inUse ? "1" : "0") + " 2>&1",
                                          &status);
  std::filesystem::remove(file);
  ASSERT_EQ(status, 0) << out;
}

TEST(FindClusterOwner, PrefersARecordInUseAndElseTheLowestFreeRecord) {
  const std::string kit = ntfs_kit::Image("ntfs-c4096");
  const std::string copy = ntfs_kit::BinaryDir() + "/owner-free-records.img";
  std::filesystem::copy_file(kit, copy, std::filesystem::copy_options::overwrite_existing);
  // large.bin (69) stays in use; a free record 30 and 40 hold copies of it.
  CopyRecord(copy, 69, 30, false);
  CopyRecord(copy, 69, 40, false);
  const int64_t lcn = ClustersOf(kit, 69).at(0).front();
  {
    ntfs_test::MountedVolume m(copy);
    ASSERT_TRUE(m.ok());
    ResetEventQueues();
    int32_t holding = -2;
    uint16_t id = 0;
    EXPECT_EQ(Owner(m.volume(), lcn, holding, id), 69);
    EXPECT_EQ(holding, 69);
  }
  // Mapped by free records alone: the lowest of them.
  CopyRecord(copy, 69, 69, false);
  {
    ntfs_test::MountedVolume m(copy);
    ASSERT_TRUE(m.ok());
    ResetEventQueues();
    int32_t holding = -2;
    uint16_t id = 0;
    EXPECT_EQ(Owner(m.volume(), lcn, holding, id), 30);
    EXPECT_EQ(holding, 30);
    EXPECT_STREQ(MessageLine.text, "");
  }
  std::filesystem::remove(copy);
}

}  // namespace
