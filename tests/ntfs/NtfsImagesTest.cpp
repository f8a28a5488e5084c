// Every FILE record of the kit's NTFS images walked by the engine and
// compared with sleuthkit's istat: each attribute's type, id, residency and
// name, and each non-resident attribute's runs (istat -r).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "NtfsVolumes.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/Fixups.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/MftRecordAnalysis.h"
#include "ntfs/RecordBytes.h"
#include "tests/support/KitImage.h"

namespace {

using namespace ntfs_test;

// istat takes some 20 ms a call; an image with more files than this has an
// even spread of its records compared, all system files among them.
constexpr std::size_t MaxIstatCalls = 1000;

struct Extent {
  bool sparse;
  int64_t lcn;
  uint64_t length;
};

// One attribute record as the engine reads it.
struct Piece {
  uint32_t type = 0;
  uint16_t id = 0;
  bool resident = true;
  bool extension = false;  // held in an extension record
  std::string name;
  int64_t startVcn = 0;
  uint64_t dataSize = 0;
  std::vector<Extent> runs;
};

// An attribute as a line like istat's: "128-2 notes Non-Resident 375,1 X,4";
// "?" stands for an id that istat may show as one of its own making.
std::string Line(const std::string& id, const Piece& a) {
  std::string s = std::to_string(a.type) + "-" + id + " " + (a.name.empty() ? "N/A" : a.name) +
                  (a.resident ? " Resident" : " Non-Resident");
  for (const Extent& r : a.runs) s += " " + (r.sparse ? std::string("X") : std::to_string(r.lcn)) + "," + std::to_string(r.length);
  return s;
}

// The attributes of one file as istat would list them. The pieces of a
// non-resident attribute (one per record holding part of it) are joined in
// VCN order under the id and sizes of the first, and its runs are cut at
// the data size, which is as far as istat -r goes. istat gives the
// attributes of extension records ids of its own (after the base record's,
// in attribute-list order), so their ids are left open. It lists no runs
// for $BadClus:$Bad.
std::vector<std::string> Lines(uint64_t number, std::vector<Piece> pieces, uint32_t clusterSize) {
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.startVcn < b.startVcn; });
  std::map<std::pair<uint32_t, std::string>, std::size_t> joined;
  std::vector<Piece> attrs;
  for (const Piece& p : pieces) {
    if (!p.resident) {
      auto [at, fresh] = joined.try_emplace({p.type, p.name}, attrs.size());
      if (!fresh) {
        auto& runs = attrs[at->second].runs;
        runs.insert(runs.end(), p.runs.begin(), p.runs.end());
        continue;
      }
    }
    attrs.push_back(p);
  }
  std::vector<std::string> lines;
  for (Piece& a : attrs) {
    uint64_t left = (a.dataSize + clusterSize - 1) / clusterSize;
    std::vector<Extent> cut;
    for (Extent r : a.runs) {
      if (left == 0) break;
      r.length = std::min(r.length, left);
      left -= r.length;
      cut.push_back(r);
    }
    a.runs = cut;
    if (number == 8 && a.name == "$Bad") a.runs.clear();
    lines.push_back(Line(a.extension ? "?" : std::to_string(a.id), a));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Whether the engine's lines and istat's agree, an open id matching any.
bool SameAttributes(std::vector<std::string> ours, std::vector<std::string> istat) {
  std::vector<std::string> open;
  for (const std::string& line : ours) {
    auto at = std::find(istat.begin(), istat.end(), line);
    if (at != istat.end())
      istat.erase(at);
    else
      open.push_back(line);
  }
  const std::regex id(R"(^(\d+)-\d+ )");
  for (const std::string& line : open) {
    auto at = std::find_if(istat.begin(), istat.end(), [&](const std::string& s) {
      return line.find("-? ") != std::string::npos && std::regex_replace(s, id, "$1-? ") == line;
    });
    if (at == istat.end()) return false;
    istat.erase(at);
  }
  return istat.empty();
}

// The attributes istat lists for a record.
std::vector<std::string> IstatLines(const std::string& istat) {
  std::vector<std::string> lines;
  const std::size_t from = istat.find("\nAttributes:");
  if (from == std::string::npos) return lines;
  std::istringstream text(istat.substr(from + 1));
  const std::regex type(R"(^Type: .* \((\d+)-(\d+)\)   Name: (.*)   (Resident|Non-Resident).*$)");
  const std::regex run(R"(Starting address: (\S+), length: (\d+))");
  std::string line;
  bool open = false;
  uint32_t t = 0;
  uint16_t id = 0;
  bool resident = true;
  std::string name;
  std::string runs;
  const auto close = [&] {
    if (open)
      lines.push_back(std::to_string(t) + "-" + std::to_string(id) + " " + name +
                      (resident ? " Resident" : " Non-Resident") + runs);
    open = false;
    runs.clear();
  };
  while (std::getline(text, line)) {
    std::smatch m;
    if (std::regex_match(line, m, type)) {
      close();
      open = true;
      t = uint32_t(std::stoul(m[1]));
      id = uint16_t(std::stoul(m[2]));
      name = m[3];
      resident = m[4] == "Resident";
      continue;
    }
    for (std::sregex_iterator i(line.begin(), line.end(), run), end; i != end; ++i)
      runs += " " + (*i)[1].str() + "," + (*i)[2].str();
  }
  close();
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<Extent> RunsOf(std::span<const std::byte> attr) {
  std::vector<Extent> runs;
  const RecordBytes in(attr);
  if (in.GetSigned(NonResidentAttr::LastVcn) == -1) return runs;
  std::size_t cursor = std::size_t(in.Get(NonResidentAttr::PairsOffset));
  MappingPair run;
  while (DecodeMappingPair(attr, cursor, run) == 0) runs.push_back({run.Sparse, run.Lcn, run.Length});
  EXPECT_TRUE(cursor < attr.size() && attr[cursor] == std::byte(0)) << "runs end in a damaged pair";
  return runs;
}

struct Mft {
  uint32_t records = 0;
  std::map<uint64_t, std::vector<Piece>> files;  // by base record
};

// Walks every FILE record of the volume; every one must pass its fix-ups
// and hold only sound attribute records up to its end marker.
Mft WalkMft(const NtfsVolume& v) {
  Mft mft;
  const Bytes data = ReadMft(v);
  EXPECT_GE(data.size(), 16u * v.recordSize) << "icat read no $MFT";
  for (std::size_t n = 0; (n + 1) * v.recordSize <= data.size(); ++n) {
    Bytes record(data.begin() + std::ptrdiff_t(n * v.recordSize), data.begin() + std::ptrdiff_t((n + 1) * v.recordSize));
    if (RecordBytes(record).Get(FileRecordHeader::Magic) != FileMagic) continue;
    ++mft.records;
    SCOPED_TRACE("record " + std::to_string(n));
    if (!ApplyFixups(record, FileMagic)) {
      ADD_FAILURE() << "fix-ups fail";
      continue;
    }
    const uint64_t base = RecordNumberOf(RecordBytes(record).Get(FileRecordHeader::BaseRecord));
    std::vector<Piece>& file = mft.files[base ? base : n];
    bool ended = false;
    for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
      const auto attr = walk.Record();
      const RecordBytes in(std::span<const std::byte>(record).subspan(walk.Offset()));
      if (attr.empty()) {
        ended = in.Get(AttrHeader::Type) == AttrEnd;
        EXPECT_TRUE(ended) << "no sound attribute record at 0x" << std::hex << walk.Offset();
        continue;
      }
      const RecordBytes a(attr);
      Piece p;
      p.type = uint32_t(a.Get(AttrHeader::Type));
      p.id = uint16_t(a.Get(AttrHeader::AttrId));
      p.resident = IsResident(attr);
      p.name = Utf8FromUtf16(AttrName(attr));
      p.extension = base != 0;
      if (!p.resident) {
        p.startVcn = a.GetSigned(NonResidentAttr::StartVcn);
        p.dataSize = a.Get(NonResidentAttr::DataSize);
        p.runs = RunsOf(attr);
      }
      file.push_back(p);
    }
    EXPECT_TRUE(ended) << "the walk never reached the end marker";
  }
  return mft;
}

class KitImage : public testing::TestWithParam<std::string> {
 protected:
  std::vector<NtfsVolume> Volumes() {
    const std::string image = test_support::KitImage(GetParam());
    EXPECT_FALSE(image.empty()) << "cannot make " << GetParam();
    const auto volumes = VolumesOf(image);
    EXPECT_FALSE(volumes.empty()) << GetParam() << " holds no NTFS volume";
    return volumes;
  }
};

TEST_P(KitImage, AttributesMatchIstat) {
  for (const NtfsVolume& v : Volumes()) {
    SCOPED_TRACE(v.Where());
    const Mft mft = WalkMft(v);
    std::vector<uint64_t> numbers;
    for (const auto& [n, pieces] : mft.files) numbers.push_back(n);
    std::vector<uint64_t> compared;
    const std::size_t step = numbers.size() <= MaxIstatCalls ? 1 : (numbers.size() + MaxIstatCalls - 1) / MaxIstatCalls;
    for (std::size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] < 64 || i % step == 0) compared.push_back(numbers[i]);
    if (compared.size() < numbers.size())
      std::printf("%s: %u records, %zu files, %zu compared with istat\n", v.Where().c_str(), mft.records,
                  numbers.size(), compared.size());
    for (uint64_t n : compared) {
      SCOPED_TRACE("record " + std::to_string(n));
      bool ok = false;
      const std::string istat =
          Shell("istat -r -f ntfs -o " + std::to_string(v.start) + " '" + v.image + "' " + std::to_string(n) + " 2>&1", &ok);
      ASSERT_TRUE(ok) << istat;
      const auto ours = Lines(n, mft.files.at(n), v.bytesPerCluster);
      const auto theirs = IstatLines(istat);
      EXPECT_TRUE(SameAttributes(ours, theirs)) << testing::PrintToString(ours) << "\nistat:\n" << testing::PrintToString(theirs);
    }
  }
}

// Record 0 tells the geometry the boot sector gives; so does the root folder
// for the index records.
TEST_P(KitImage, RecordsTellTheGeometry) {
  for (const NtfsVolume& v : Volumes()) {
    SCOPED_TRACE(v.Where());
    Bytes mft = ReadMft(v);
    ASSERT_GE(mft.size(), 6u * v.recordSize);
    Bytes record0(mft.begin(), mft.begin() + v.recordSize);
    Bytes record5(mft.begin() + 5 * v.recordSize, mft.begin() + 6 * v.recordSize);
    ASSERT_TRUE(ApplyFixups(record0, FileMagic));
    ASSERT_TRUE(ApplyFixups(record5, FileMagic));
    const auto mftRecord = AnalyseMftRecord(record0, v.bytesPerSector);
    ASSERT_TRUE(mftRecord);
    EXPECT_EQ(mftRecord->SectorsPerCluster, v.bytesPerCluster / v.bytesPerSector);
    EXPECT_EQ(mftRecord->SectorsPerRecord, v.recordSize / v.bytesPerSector);
    EXPECT_EQ(mftRecord->RecordNumber, 0);
    EXPECT_FALSE(mftRecord->Data.empty());
    EXPECT_FALSE(mftRecord->StdInfo.empty());
    EXPECT_GT(mftRecord->LcnOfVcn0, 0);
    EXPECT_LT(mftRecord->HighestLcn, int64_t(v.totalSectors * v.bytesPerSector / v.bytesPerCluster));
    const auto root = AnalyseMftRecord(record5, v.bytesPerSector);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->RecordNumber, 5);
    EXPECT_EQ(root->SectorsPerIndexRecord, v.indexBlockSize / v.bytesPerSector);
  }
}

INSTANTIATE_TEST_SUITE_P(NtfsImages, KitImage, testing::ValuesIn(NtfsKitImages()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                           return name;
                         });

// The kit has a volume of every cluster size on 512-byte sectors and one of
// 4 KiB clusters on 4096-byte sectors; these are the larger clusters on
// 4096-byte sectors: record 0 gives the sectors per cluster there too.
TEST(MkntfsGeometry, RecordZeroGivesSectorsPerCluster) {
  const struct {
    int sector, cluster;
  } cases[] = {{4096, 8192}, {4096, 16384}, {4096, 65536}};
  const std::string volume = ImageDir() + "/mkntfs-geometry-" + std::to_string(::getpid()) + ".img";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "-s " << c.sector << " -c " << c.cluster);
    bool ok = false;
    const std::string log = Shell(Tools() + "rm -f '" + volume + "' && truncate -s 16M '" + volume + "' && mkntfs -F -Q -q -s " +
                                    std::to_string(c.sector) + " -c " + std::to_string(c.cluster) + " '" + volume + "' 2>&1",
                                &ok);
    ASSERT_TRUE(ok) << log;
    NtfsVolume v;
    ASSERT_TRUE(ReadBoot(volume, 0, v));
    Bytes record0 = ReadMft(v);
    ASSERT_GE(record0.size(), v.recordSize);
    record0.resize(v.recordSize);
    EXPECT_EQ(Get(record0, FileRecordHeader::UsaCount), v.recordSize / 512 + 1) << "a 512-byte stride";
    ASSERT_TRUE(ApplyFixups(record0, FileMagic));
    const auto a = AnalyseMftRecord(record0, uint16_t(c.sector));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->SectorsPerCluster, c.cluster / c.sector);
    EXPECT_EQ(a->SectorsPerRecord, v.recordSize / c.sector);
  }
  std::remove(volume.c_str());
}

}  // namespace
