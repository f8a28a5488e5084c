// The partition list of real images made with sfdisk, mkfs.fat and mkntfs,
// read through the partition-list tool and checked against sfdisk --json
// and sleuthkit's mmls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "disk/BootSector.h"
#include "tests/disk/PartitionListChecks.h"
#include "tests/disk/PartitionTestDisk.h"
#include "tests/disk/PartitionViewsRig.h"

namespace {

using partition_views::BinaryDir;
using partition_views::RunCommand;
using partition_views::PartitionImage;

// One row of the tool's output.
struct Row {
  std::map<std::string, std::string> f;
  long long N(const std::string& key) const { return std::stoll(f.at(key), nullptr, 0); }
  long long H(const std::string& key) const { return std::stoll(f.at(key), nullptr, 16); }  // errors, loops
  const std::string& S(const std::string& key) const { return f.at(key); }
  long long First() const { return N("first"); }
  long long Count() const { return N("count"); }
};

std::vector<Row> ListRows(const std::string& image, bool bootInfo = false) {
  int status = 0;
  const std::string text = RunCommand(BinaryDir() + "/tests/disk/partition-list " +
                                   (bootInfo ? "--boot-info " : "") + "'" + image + "'",
                               &status);
  EXPECT_EQ(status, 0) << text;
  std::vector<Row> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Row row;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const auto eq = word.find('=');
      if (eq != std::string::npos) row.f[word.substr(0, eq)] = word.substr(eq + 1);
    }
    rows.push_back(row);
  }
  return rows;
}

using Span = std::tuple<long long, long long, int>;  // first, count, type

// sfdisk --json: the primaries and logical partitions (no EBR links).
std::set<Span> SfdiskPartitions(const std::string& image) {
  const std::string json = RunCommand("sfdisk --json '" + image + "'");
  std::set<Span> spans;
  const std::regex entry(
      R"re("start":\s*(\d+),\s*"size":\s*(\d+),\s*"type":\s*"([0-9a-fA-F]+)")re");
  for (std::sregex_iterator it(json.begin(), json.end(), entry), end; it != end; ++it) {
    spans.insert({std::stoll((*it)[1]), std::stoll((*it)[2]), std::stoi((*it)[3], nullptr, 16)});
  }
  EXPECT_FALSE(spans.empty()) << json;
  return spans;
}

// Rows that stand for partition table entries of the tree, links excluded.
std::set<Span> TreePartitions(const std::vector<Row>& rows) {
  std::set<Span> spans;
  for (const Row& r : rows) {
    const bool link = r.S("kind") == "Extended" && r.N("level") == 2;
    if (r.N("slot") < 0 || r.S("kind") == "Unallocated" || link) continue;
    spans.insert({r.First(), r.Count(), std::stoi(r.S("type"), nullptr, 16)});
  }
  return spans;
}

// Without the extended partitions, which mmls shows among its tables.
std::set<Span> DataPartitions(std::set<Span> spans) {
  std::erase_if(spans, [](const Span& s) { return std::get<2>(s) == 0x05 || std::get<2>(s) == 0x0F; });
  return spans;
}

struct MmlsRow {
  std::string slot;
  long long start, end, length;
  std::string description;
};

std::vector<MmlsRow> Mmls(const std::string& image) {
  const std::string text = RunCommand("mmls '" + image + "'");
  std::vector<MmlsRow> rows;
  const std::regex line(R"re(^\d+:\s+(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(.*)$)re");
  std::istringstream lines(text);
  std::string l;
  while (std::getline(lines, l)) {
    std::smatch m;
    if (std::regex_match(l, m, line)) {
      rows.push_back({m[1], std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[4]), m[5]});
    }
  }
  EXPECT_FALSE(rows.empty()) << text;
  return rows;
}

// mmls's partitions (its rows with a table:slot number), with the type from
// the "(0xNN)" at the end of the description.
std::set<Span> MmlsPartitions(const std::vector<MmlsRow>& rows) {
  std::set<Span> spans;
  const std::regex type(R"re(\(0x([0-9a-fA-F]{2})\)$)re");
  for (const MmlsRow& r : rows) {
    std::smatch m;
    if (r.slot.find(':') == std::string::npos || !std::regex_search(r.description, m, type)) continue;
    spans.insert({r.start, r.length, std::stoi(m[1], nullptr, 16)});
  }
  return spans;
}

using Interval = std::pair<long long, long long>;  // first, last (inclusive)

std::vector<Interval> Merged(std::vector<Interval> v) {
  std::sort(v.begin(), v.end());
  std::vector<Interval> out;
  for (const Interval& i : v) {
    if (!out.empty() && i.first <= out.back().second + 1) {
      out.back().second = std::max(out.back().second, i.second);
    } else {
      out.push_back(i);
    }
  }
  return out;
}

// mmls's unallocated areas as this program shows them: the track that holds
// a partition table belongs to the table (a gap starting at a table sector
// starts one track later), and mmls counts the EBR sector itself into the
// gap that ends at it.
std::vector<Interval> MmlsGaps(const std::vector<MmlsRow>& rows, long long spt) {
  std::set<long long> tables;
  for (const MmlsRow& r : rows) {
    if (r.description.find("Table (#") != std::string::npos) tables.insert(r.start);
  }
  std::vector<Interval> gaps;
  for (const MmlsRow& r : rows) {
    if (r.description != "Unallocated") continue;
    long long first = r.start, last = r.end;
    if (tables.count(first)) first += spt;
    if (last > first && tables.count(last)) --last;
    if (first <= last) gaps.push_back({first, last});
  }
  return Merged(gaps);
}

std::vector<Interval> OurGaps(const std::vector<Row>& rows) {
  std::vector<Interval> gaps;
  for (const Row& r : rows) {
    if (r.S("kind") == "Unallocated" || r.S("kind") == "Surplus") {
      gaps.push_back({r.First(), r.First() + r.Count() - 1});
    }
  }
  return Merged(gaps);
}

class PartitionImages : public testing::TestWithParam<const char*> {};

TEST_P(PartitionImages, AgreesWithSfdiskAndMmls) {
  const std::string image = PartitionImage(GetParam());
  const std::vector<Row> rows = ListRows(image);
  ASSERT_FALSE(rows.empty());

  EXPECT_EQ(TreePartitions(rows), SfdiskPartitions(image));

  const std::vector<MmlsRow> mmls = Mmls(image);
  EXPECT_EQ(DataPartitions(TreePartitions(rows)), MmlsPartitions(mmls));
  EXPECT_EQ(OurGaps(rows), MmlsGaps(mmls, 63));

  // Every extended partition and EBR link is a table row of mmls, with the
  // same area.
  std::set<Interval> ourTables, mmlsTables;
  for (const Row& r : rows) {
    if (r.S("kind") == "Extended" && r.N("row") != 0) ourTables.insert({r.First(), r.Count()});
  }
  for (const MmlsRow& m : mmls) {
    if (m.slot == "Meta" && m.description.find("Extended (0x") != std::string::npos) {
      mmlsTables.insert({m.start, m.length});
    }
  }
  EXPECT_EQ(ourTables, mmlsTables);

  // Every table carries its signature and no row is marked out of place,
  // except logicals that start inside their EBR's first track.
  for (const Row& r : rows) {
    EXPECT_EQ(r.N("bad"), 0) << r.N("row");
    EXPECT_EQ(r.N("endexceeds"), 0) << r.N("row");
    EXPECT_EQ(r.N("inbounds"), 1) << r.N("row");
    if (r.S("kind") == "Extended") {
      EXPECT_EQ(r.N("B"), 2) << r.N("row");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PartitionImages,
                         testing::Values("four", "chain05", "chain0f", "classic", "lost", "found",
                                         "surplus", "aligned"));

const Row* FindRow(const std::vector<Row>& rows, const std::string& kind, long long first) {
  for (const Row& r : rows) {
    if (r.S("kind") == kind && r.First() == first) return &r;
  }
  return nullptr;
}

TEST(PartitionImages, EbrJustBeforeItsLogicalIsNoOverlap) {
  // sfdisk puts each later EBR one sector before its logical partition; a
  // table claims only its own sector, so nothing overlaps.
  const std::vector<Row> rows = ListRows(PartitionImage("chain0f"));
  for (const Row& r : rows) {
    EXPECT_EQ(r.N("startoverlaps"), 0) << r.N("row");
    EXPECT_EQ(r.H("errors"), 0) << r.N("row");
  }
  ASSERT_NE(FindRow(rows, "Fat", 4158), nullptr);
  EXPECT_EQ(FindRow(rows, "Extended", 4157)->N("B"), 2);
}

TEST(PartitionImages, LinkLoopingBackIsMarkedAndNotFollowed) {
  // The last EBR (13104) links back to the second (9072): that entry is
  // marked and the chain ends, each partition listed once.
  const std::vector<Row> rows = ListRows(PartitionImage("loop"), true);
  EXPECT_LT(rows.size(), 16u);
  const Row* last = FindRow(rows, "Extended", 13104);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->H("loops"), 0x02);
  EXPECT_EQ(last->H("errors") & 0x02, 0x02);
  std::set<std::tuple<std::string, long long, long long>> seen;
  for (const Row& r : rows) {
    EXPECT_TRUE(seen.insert({r.S("kind"), r.First(), r.Count()}).second)
        << r.S("kind") << " at " << r.First() << " listed twice";
  }
}

TEST(PartitionImages, LoopingChainNamesThePartitionsSfdiskAndMmlsName) {
  // sfdisk follows the loop until its own limit, mmls stops where it comes
  // back; the partitions named are the same.
  const std::string image = PartitionImage("loop");
  const std::vector<Row> rows = ListRows(image);
  EXPECT_EQ(TreePartitions(rows), SfdiskPartitions(image));
  EXPECT_EQ(DataPartitions(TreePartitions(rows)), MmlsPartitions(Mmls(image)));
}

TEST(PartitionImages, SelfLinkEndsTheChainAndTheFreeAreaIsListed) {
  const std::string image = PartitionImage("loopself");
  const std::vector<Row> rows = ListRows(image, true);
  EXPECT_EQ(DataPartitions(TreePartitions(rows)), MmlsPartitions(Mmls(image)));
  const Row* link = FindRow(rows, "Extended", 7056);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->H("loops"), 0x02);
  EXPECT_EQ(link->H("errors"), 0x02);
  // The rest of the extended partition and the disk are free; the FAT16
  // volume in the free area is found by its boot sector.
  const Row* inExtended = FindRow(rows, "Unallocated", 9072);
  ASSERT_NE(inExtended, nullptr);
  EXPECT_EQ(inExtended->Count(), 15120 - 9072);
  const Row* atEnd = FindRow(rows, "Unallocated", 15120);
  ASSERT_NE(atEnd, nullptr);
  EXPECT_EQ(atEnd->Count(), 20160 - 15120);
  const Row* lost = FindRow(rows, "Fat", 15120);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->Count(), 5040);
  EXPECT_EQ(lost->N("B"), 2);
}

TEST(PartitionImages, FoundTableInAPartitionGetsItsOwnRow) {
  // The Linux partition at 10080 holds a table in its first sector: the
  // partition stays what its entry says and its boot sector is looked for;
  // the table is a row of its own with the FAT16 it names.
  const std::vector<Row> rows = ListRows(PartitionImage("nested"), true);
  const Row* linux = FindRow(rows, "Unknown", 10080);
  ASSERT_NE(linux, nullptr);
  EXPECT_EQ(linux->N("slot"), 1);
  EXPECT_EQ(linux->S("type"), "83");
  EXPECT_EQ(linux->N("B"), 1);
  const Row* table = FindRow(rows, "Extended", 10080);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->N("slot"), -1);
  EXPECT_EQ(table->N("T"), 0);
  EXPECT_EQ(table->N("B"), 2);
  const Row* fat = FindRow(rows, "Fat", 10143);
  ASSERT_NE(fat, nullptr);
  EXPECT_EQ(fat->N("parent"), table->N("row"));
  EXPECT_EQ(fat->N("B"), 2);
  std::string error;
  PhysicalDisk* disk = partition_test::OpenImage(PartitionImage("nested"), error);
  ASSERT_NE(disk, nullptr) << error;
  EnsurePartitionList(disk);
  LoadBootInfo(*disk->DiskPartitions);
  EXPECT_EQ(disk->DiskPartitions->Rows[ChildOfTableSlot(disk, 10080, 0)].FirstSector, 10143);
  partition_test::CloseImage(disk);
  // A boot sector of no known file system at the start of the gap is a
  // loose row; the gap stays a gap.
  const Row* gap = FindRow(rows, "Unallocated", 5040);
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->N("B"), 0);
  const Row* boot = FindRow(rows, "Unknown", 5040);
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->N("level"), 4);
  EXPECT_EQ(boot->N("B"), 2);
}

TEST(PartitionImages, FoundTableNamingPlacedRowsMarksTheLinks) {
  // The table at 5040 names a new FAT16, the NTFS primary and the logical
  // FAT32: the two placed rows keep their one parent.
  const std::vector<Row> rows = ListRows(PartitionImage("named"), true);
  const Row* table = FindRow(rows, "Extended", 5040);
  const Row* fat = FindRow(rows, "Fat", 5103);
  const Row* ntfs = FindRow(rows, "Ntfs", 10080);
  const Row* logical = FindRow(rows, "Fat32", 15183);
  ASSERT_TRUE(table && fat && ntfs && logical);
  EXPECT_EQ(table->S("children"), fat->S("row") + ",-1,-1,-1");
  EXPECT_EQ(table->S("linked"), "-1," + ntfs->S("row") + "," + logical->S("row") + ",-1");
  EXPECT_EQ(ntfs->N("parent"), 0);
  EXPECT_EQ(ntfs->N("inparent"), 1);
  EXPECT_EQ(logical->N("parent"), FindRow(rows, "Extended", 15120)->N("row"));
  EXPECT_EQ(logical->N("inparent"), 0);
}

TEST(PartitionImages, SecondLinkEntryIsNoGap) {
  // The first EBR's second link (3024) is never read: its area, over the
  // logical FAT32 at 2079, is not listed as free.
  const std::vector<Row> rows = ListRows(PartitionImage("twolinks"));
  const Row* second = FindRow(rows, "Extended", 3024);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->N("B"), 0);
  EXPECT_EQ(second->N("startoverlaps"), 1);
  ASSERT_NE(FindRow(rows, "Fat32", 2079), nullptr);
  EXPECT_EQ(OurGaps(rows), (std::vector<Interval>{{6048, 20159}}));
}

TEST(PartitionImages, GapsLieOnTheDiskOutsideEveryPartition) {
  // Two primaries inside the first, an extended partition 9920 sectors
  // longer than the disk: no gap inside the first primary, none beyond the
  // disk; the extended partition is cut at the disk's end and marked.
  const std::vector<Row> rows = ListRows(PartitionImage("overlong"));
  const Row* outer = FindRow(rows, "Fat", 63);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->N("endexceeds"), 1);
  EXPECT_EQ(FindRow(rows, "Unknown", 2016)->N("startoverlaps"), 1);
  EXPECT_EQ(FindRow(rows, "Ntfs", 6048)->N("startoverlaps"), 1);
  const Row* extended = FindRow(rows, "Extended", 10080);
  ASSERT_NE(extended, nullptr);
  EXPECT_EQ(extended->Count(), 20160 - 10080);
  EXPECT_EQ(extended->N("stated"), 20000);
  EXPECT_EQ(extended->N("capped"), 1);
  EXPECT_EQ(extended->N("endexceeds"), 1);
  EXPECT_EQ(OurGaps(rows), (std::vector<Interval>{{12096, 20159}}));
}

TEST(PartitionImages, VolumeEndingInsideItsPartitionIsItsBootSector) {
  // mkfs.fat makes the volume of a 121409-sector partition 121408 sectors.
  const std::string image = PartitionImage("fatshort");
  const std::string fsstat = RunCommand("fsstat -o 63 '" + image + "'");
  ASSERT_NE(fsstat.find("Total Range: 0 - 121407"), std::string::npos) << fsstat;
  const std::vector<Row> rows = ListRows(image, true);
  int at63 = 0;
  for (const Row& r : rows) at63 += r.First() == 63;
  EXPECT_EQ(at63, 1);
  const Row* fat = FindRow(rows, "Fat", 63);
  ASSERT_NE(fat, nullptr);
  EXPECT_EQ(fat->Count(), 121409);
  EXPECT_EQ(fat->N("volume"), 121408);
  EXPECT_EQ(fat->N("B"), 2);
}

TEST(PartitionImages, NtfsLargerThanTheDiskIsNoVolume) {
  // The boot sector at 5040 states 7FFFFFFEh sectors on a 20160-sector disk.
  const std::vector<Row> rows = ListRows(PartitionImage("ntfsbig"), true);
  EXPECT_EQ(FindRow(rows, "Ntfs", 5040), nullptr);
  for (const Row& r : rows) EXPECT_LE(r.First() + r.Count(), 20160) << r.N("row");
}

TEST(PartitionImages, EndsBeyondTheDiskAreCutThere) {
  // The NTFS primary is counted FFFFFFFFh sectors, its volume 30000: the
  // row ends at the disk's end, keeps the stated count, and its boot sector
  // belongs to it.
  const std::vector<Row> rows = ListRows(PartitionImage("beyond"), true);
  const Row* ntfs = FindRow(rows, "Ntfs", 63);
  ASSERT_NE(ntfs, nullptr);
  EXPECT_EQ(ntfs->Count(), 20160 - 63);
  EXPECT_EQ(ntfs->N("stated"), 0xFFFFFFFFll);
  EXPECT_EQ(ntfs->N("capped"), 1);
  EXPECT_EQ(ntfs->N("endexceeds"), 1);
  EXPECT_EQ(ntfs->N("B"), 2);
  EXPECT_EQ(ntfs->N("volume"), 30000);
  // Slot 0 too long, slot 1 beyond the disk (no row).
  EXPECT_EQ(rows[0].H("errors"), (1 << 4) | (1 << 1));
  for (const Row& r : rows) EXPECT_LE(r.First() + r.Count(), 20160) << r.N("row");
}

// Every fixture, before and after the boot-sector probes: at most 64 rows,
// the display order a permutation, one parent per row and no loops, one row
// per table entry, gaps on the disk and over no partition.
class PartitionStructure : public testing::TestWithParam<const char*> {};

TEST_P(PartitionStructure, HoldsBeforeAndAfterTheProbes) {
  std::string error;
  PhysicalDisk* disk = partition_test::OpenImage(PartitionImage(GetParam()), error);
  ASSERT_NE(disk, nullptr) << error;
  EnsurePartitionList(disk);
  ASSERT_NE(disk->DiskPartitions, nullptr);
  EXPECT_EQ(partition_test::CheckPartitionList(*disk->DiskPartitions), "") << "after the build";
  LoadBootInfo(*disk->DiskPartitions);
  LoadBootInfo(*disk->DiskPartitions);
  EXPECT_EQ(partition_test::CheckPartitionList(*disk->DiskPartitions), "") << "after the probes";
  partition_test::CloseImage(disk);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PartitionStructure,
                         testing::Values("four", "chain05", "chain0f", "classic", "loop", "lost",
                                         "found", "surplus", "nested", "named", "loopself",
                                         "twolinks", "overlong", "fatshort", "ntfsbig",
                                         "beyond", "aligned", "aligned0"));

// The kit's partitioned images, whose sizes are not whole cylinders: the
// disk ends where the drive says it does (its last sector, not the last
// whole cylinder of the geometry made up for it), so the rows agree with
// sfdisk and mmls up to there, with no surplus row and nothing past the end.
class KitImages : public testing::TestWithParam<const char*> {};

TEST_P(KitImages, AgreeWithSfdiskAndMmlsToTheDisksLastSector) {
  int status = 0;
  std::string image = RunCommand(
      std::string("tools/images/make ") + GetParam() + " '" + BinaryDir() + "/images' 2>&1", &status);
  ASSERT_EQ(status, 0) << image;
  while (!image.empty() && image.back() == '\n') image.pop_back();
  const std::vector<Row> rows = ListRows(image);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(TreePartitions(rows), SfdiskPartitions(image));
  const std::vector<MmlsRow> mmls = Mmls(image);
  EXPECT_EQ(DataPartitions(TreePartitions(rows)), MmlsPartitions(mmls));

  FILE* f = std::fopen(image.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  const long long sectors = std::ftell(f) / 512;
  std::fclose(f);
  ASSERT_NE(sectors % (16 * 63), 0) << "meant to end inside a cylinder";
  EXPECT_EQ(rows[0].Count(), sectors);
  for (const Row& r : rows) {
    EXPECT_NE(r.S("kind"), "Surplus") << r.N("row");
    EXPECT_EQ(r.N("endexceeds"), 0) << r.N("row");
    EXPECT_EQ(r.N("capped"), 0) << r.N("row");
    EXPECT_EQ(r.N("bad"), 0) << r.N("row");
    EXPECT_EQ(r.H("errors"), 0) << r.N("row");
  }
  EXPECT_EQ(OurGaps(rows), MmlsGaps(mmls, 63));
}

INSTANTIATE_TEST_SUITE_P(Kit, KitImages, testing::Values("sample", "partitioned"));

TEST(PartitionImages, BootInfoFindsLostPartitionsByTheirBootSectors) {
  const std::string image = PartitionImage("lost");
  const std::vector<Row> rows = ListRows(image, true);
  // FAT16 whose entry was zeroed: found at the start of the gap.
  const Row* fat16 = FindRow(rows, "Fat", 5040);
  ASSERT_NE(fat16, nullptr);
  EXPECT_EQ(fat16->Count(), 5040);
  EXPECT_EQ(fat16->N("level"), 4);
  EXPECT_EQ(fat16->N("T"), 0);
  EXPECT_EQ(fat16->N("B"), 2);
  const std::string fsstat = RunCommand("fsstat -o 5040 '" + image + "'");
  EXPECT_NE(fsstat.find("Total Range: 0 - 5039"), std::string::npos) << fsstat;
  // FAT32 without its main boot sector: found by the backup six sectors on.
  const Row* fat32 = FindRow(rows, "Fat32", 10080);
  ASSERT_NE(fat32, nullptr);
  EXPECT_EQ(fat32->Count(), 67032);
  EXPECT_EQ(fat32->N("B"), 1);
  EXPECT_EQ(fat32->N("C"), 2);
  // NTFS without its main boot sector: found by the backup in its last sector.
  const Row* ntfs = FindRow(rows, "Ntfs", 77112);
  ASSERT_NE(ntfs, nullptr);
  EXPECT_EQ(ntfs->Count(), 5040);
  EXPECT_EQ(ntfs->N("B"), 1);
  EXPECT_EQ(ntfs->N("C"), 2);
  // The partitions still in the table have their boot sectors.
  EXPECT_EQ(FindRow(rows, "Fat", 63)->N("B"), 2);
  EXPECT_EQ(FindRow(rows, "Fat", 82152)->N("B"), 2);
}

TEST(PartitionImages, BootInfoTakesTableFoundInGap) {
  const std::vector<Row> rows = ListRows(PartitionImage("found"), true);
  const Row* table = FindRow(rows, "Extended", 5040);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->N("B"), 2);
  EXPECT_EQ(table->N("T"), 0);
  const Row* fat = FindRow(rows, "Fat", 5103);
  ASSERT_NE(fat, nullptr);
  EXPECT_EQ(fat->Count(), 4977);
  EXPECT_EQ(fat->N("T"), 1);
  EXPECT_EQ(fat->N("B"), 2);
  EXPECT_EQ(fat->N("parent"), table->N("row"));
  EXPECT_EQ(fat->N("inparent"), 0);
  EXPECT_EQ(table->S("children"), fat->S("row") + ",-1,-1,-1");
  // The extended entry of a found table is not followed.
  for (const Row& r : rows) EXPECT_NE(r.First(), 5040 + 2016) << r.S("kind");
}

// A disk partitioned on 1 MiB boundaries whose MBR was zeroed: "Load boot
// inf" finds every volume the table named (the first at sector 2048, none
// on a track boundary) by its boot sector, and both extended boot records
// as tables, by the probes at the 1 MiB boundaries after each area.
TEST(PartitionImages, BootInfoFindsEveryVolumeOnOneMiBBoundariesWithTheMbrZeroed) {
  // Each volume where the table put it, with the size fsstat reads from its
  // boot sector (mkfs.fat ends some short of their partitions; an NTFS
  // volume spans its stated sectors and the backup after them).
  const std::string image = PartitionImage("aligned0");
  std::set<std::pair<long long, long long>> named, found;
  for (const Span& p : DataPartitions(SfdiskPartitions(PartitionImage("aligned")))) {
    const long long start = std::get<0>(p);
    const std::string info = RunCommand("fsstat -o " + std::to_string(start) + " '" + image + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Total (Sector )?Range: 0 - (\d+))"))) << info;
    named.insert({start, std::stoll(m[2]) + (std::get<2>(p) == 0x07 ? 2 : 1)});
  }
  ASSERT_EQ(named.size(), 5u);
  ASSERT_EQ(named.begin()->first, 2048);
  const std::vector<Row> rows = ListRows(image, true);
  std::set<long long> tables;
  for (const Row& r : rows) {
    const std::string& kind = r.S("kind");
    // A row from a found table keeps its partition's size and holds the
    // volume's own beside it.
    const long long volume = r.N("volume") ? r.N("volume") : r.Count();
    if ((kind == "Fat" || kind == "Fat32" || kind == "Ntfs") && r.N("B") == 2) found.insert({r.First(), volume});
    if (kind == "Ntfs") {
      EXPECT_EQ(r.N("C"), 2) << "the backup in the volume's last sector, row " << r.N("row");
    }
    if (kind == "Extended" && r.N("row") != 0 && r.N("B") == 2) tables.insert(r.First());
  }
  EXPECT_EQ(found, named);
  EXPECT_EQ(tables, (std::set<long long>{88064, 94208}));
  EXPECT_EQ(FindRow(rows, "Fat", 2048)->N("level"), 4) << "found by its boot sector alone";
}

// Main and backup boot sectors told apart by where a backup lies: each
// volume of the 1 MiB-aligned disk, the NTFS backups in their volumes' last
// sectors (the last one the disk's). Where a main one is gone, the rows that
// "Load boot inf" made from the backup tell, or for NTFS that the volume
// would not fit on the disk from the backup's sector.
TEST(PartitionImages, BackupBootSectorsAreToldFromMainOnesByWhereTheyLie) {
  std::string error;
  PhysicalDisk* disk = partition_test::OpenImage(PartitionImage("aligned"), error);
  ASSERT_NE(disk, nullptr) << error;
  const struct {
    int32_t sector;
    int kind;
    bool copy;
  } aligned[] = {
      {10240, 2, false}, {18431, 2, true},  {18432, 1, false}, {18438, 1, true},
      {96256, 2, false}, {102399, 2, true}, {2048, 0, false},
  };
  for (const auto& c : aligned) {
    EXPECT_EQ(ClassifyBootRecord(disk, c.sector), c.kind) << c.sector;
    EXPECT_EQ(IsBootSectorCopy(disk, c.sector, c.kind), c.copy) << c.sector;
  }
  partition_test::CloseImage(disk);

  disk = partition_test::OpenImage(PartitionImage("lost"), error);
  ASSERT_NE(disk, nullptr) << error;
  EXPECT_FALSE(IsBootSectorCopy(disk, 10086, 1)) << "nothing tells yet";
  EXPECT_TRUE(IsBootSectorCopy(disk, 82151, 2));
  EnsurePartitionList(disk);
  LoadBootInfo(*disk->DiskPartitions);
  EXPECT_TRUE(IsBootSectorCopy(disk, 10086, 1)) << "a row found by this backup starts 6 before";
  EXPECT_TRUE(IsBootSectorCopy(disk, 82151, 2));
  partition_test::CloseImage(disk);
}

// Sectors beyond the geometry are surplus only where the geometry is the
// disk's end: over the classic calls, here with fewer cylinders typed in the
// drive details. Reached through the extended calls, the same disk ends at
// its last sector (the fixture's AgreesWithSfdiskAndMmls case).
TEST(PartitionImages, SurplusOnlyBeyondTheGeometryOfTheClassicCalls) {
  const std::vector<Row> rows = ListRows(PartitionImage("surplus"));
  EXPECT_EQ(rows[0].Count(), 20860);
  EXPECT_EQ(FindRow(rows, "Surplus", 20160), nullptr);

  std::string error;
  PhysicalDisk* disk = partition_test::OpenImage(PartitionImage("surplus"), error, "noext");
  ASSERT_NE(disk, nullptr) << error;
  ASSERT_EQ(disk->AccessMode, 0);
  ASSERT_EQ(disk->TotalSectors, 20160);  // whole cylinders of 16 x 63
  disk->Cylinders = 15;
  EnsurePartitionList(disk);
  const PartitionList& list = *disk->DiskPartitions;
  EXPECT_EQ(list.Rows[0].SectorCount, 15120);
  const PartitionEntry& last = list.Rows[list.DisplayOrder[list.RowCount - 1]];
  EXPECT_EQ(last.Kind, PartitionKind::Surplus);
  EXPECT_EQ(last.FirstSector, 15120);
  EXPECT_EQ(last.SectorCount, 5040);
  EXPECT_EQ(last.BootState, Found);
  partition_test::CloseImage(disk);
}

}  // namespace
