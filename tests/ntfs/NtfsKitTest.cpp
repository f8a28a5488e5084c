// The NTFS volumes of the image kit, checked with independent readers:
// ntfsfix and ntfsinfo accept each one, fls names every file of its list
// under the record the list gives, icat reads each file back as the bytes it
// was made from, and istat (with ntfsinfo for name spaces) shows the on-disk
// form that each case is there for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/NtfsKit.h"

namespace {

using ntfs_kit::File;
using ntfs_kit::Shell;

struct Volume {
  const char* name;
  uint32_t cluster;
  uint32_t sector;
  uint32_t record;
};

void PrintTo(const Volume& v, std::ostream* os) { *os << v.name; }

const Volume kVolumes[] = {
    {"ntfs-c512", 512, 512, 1024},       {"ntfs-c1024", 1024, 512, 1024},
    {"ntfs-c2048", 2048, 512, 1024},     {"ntfs-c4096", 4096, 512, 1024},
    {"ntfs-c8192", 8192, 512, 1024},     {"ntfs-c16384", 16384, 512, 1024},
    {"ntfs-c32768", 32768, 512, 1024},   {"ntfs-c65536", 65536, 512, 1024},
    {"ntfs-s4096", 4096, 4096, 4096},    {"ntfs-data", 4096, 512, 1024},
    {"ntfs-compressed", 4096, 512, 1024}, {"ntfs-names", 4096, 512, 1024},
    {"ntfs-mft100k", 4096, 512, 1024},  {"ntfs-s2048", 4096, 2048, 2048},
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The number after `label` in ntfsinfo's output, or -1.
long long InfoNumber(const std::string& info, const std::string& label) {
  const std::size_t at = info.find(label + ":");
  if (at == std::string::npos) return -1;
  return std::strtoll(info.c_str() + at + label.size() + 1, nullptr, 10);
}

// fls -r -p: the address (RECORD-TYPE-ID) of every allocated name.
std::map<std::string, std::string> Listing(const std::string& image) {
  std::map<std::string, std::string> names;
  std::istringstream lines(Shell("fls -r -p " + Quote(image)));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("r/r ", 0) != 0 && line.rfind("d/d ", 0) != 0) continue;
    const std::size_t tab = line.find(":\t");
    if (tab == std::string::npos || !isdigit(static_cast<unsigned char>(line[4]))) continue;
    names[line.substr(tab + 2)] = line.substr(4, tab - 4);
  }
  return names;
}

uint64_t RecordOf(const std::string& address) { return std::stoull(address); }

// The record of a file of the image's list.
uint64_t Record(const std::vector<File>& files, const std::string& path) {
  const File* f = ntfs_kit::Find(files, path);
  EXPECT_NE(f, nullptr) << path << " is not in the list";
  return f ? f->record : 0;
}

// One attribute as istat -r shows it: its header line and its runs.
struct DataRun {
  long long lcn = -1;  // -1: sparse
  long long length = 0;
};
struct Attr {
  std::string header;
  std::vector<DataRun> runs;
  long long Clusters(bool sparse) const {
    long long n = 0;
    for (const DataRun& r : runs)
      if ((r.lcn < 0) == sparse) n += r.length;
    return n;
  }
};

// The attributes of a record whose header line names `type` (e.g. "$DATA").
std::vector<Attr> Attributes(const std::string& image, uint64_t record, const std::string& type) {
  std::vector<Attr> attrs;
  std::istringstream lines(Shell("istat -r " + Quote(image) + " " + std::to_string(record)));
  std::string line;
  bool in = false, listed = false;
  static const std::regex run(R"(^\s*Starting address: (X|[0-9]+), length: ([0-9]+)\s*(Sparse)?\s*$)");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.rfind("Attributes:", 0) == 0) listed = true;
    if (!listed) continue;
    if (line.rfind("Type: ", 0) == 0) {
      in = line.rfind("Type: " + type + " (", 0) == 0;
      if (in) attrs.push_back({line, {}});
    } else if (in && std::regex_match(line, m, run)) {
      attrs.back().runs.push_back({m[1] == "X" ? -1 : std::stoll(m[1]), std::stoll(m[2])});
    }
  }
  return attrs;
}

// The unnamed $DATA of a record.
Attr Data(const std::string& image, uint64_t record) {
  for (const Attr& a : Attributes(image, record, "$DATA"))
    if (a.header.find("Name: N/A") != std::string::npos) return a;
  ADD_FAILURE() << "no unnamed $DATA in record " << record;
  return {};
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string ReadBytes(const std::string& path, uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(offset));
  std::string bytes(count, '\0');
  in.read(bytes.data(), std::streamsize(count));
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

uint64_t Le(const std::string& b, std::size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b.at(at + std::size_t(i)));
  return v;
}

// A folder of this process's own, removed with what it holds.
struct PrivateFolder {
  std::string path;
  explicit PrivateFolder(std::string p) : path(std::move(p)) {
    Shell("rm -rf " + Quote(path) + " && mkdir -p " + Quote(path));
  }
  ~PrivateFolder() { Shell("rm -rf " + Quote(path)); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
};

class NtfsKitVolume : public testing::TestWithParam<Volume> {};

TEST_P(NtfsKitVolume, CheckersAcceptItAndReadersSeeEveryFile) {
  const Volume& v = GetParam();
  const std::string image = ntfs_kit::Image(v.name);
  ASSERT_FALSE(image.empty());

  int status = 0;
  const std::string fix = Shell("ntfsfix -n " + Quote(image) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << fix;
  EXPECT_TRUE(Has(fix, "processed successfully")) << fix;
  const std::string info = Shell("ntfsinfo -m " + Quote(image) + " 2>&1");
  EXPECT_EQ(InfoNumber(info, "Cluster Size"), v.cluster) << info;
  EXPECT_EQ(InfoNumber(info, "Sector Size"), v.sector) << info;
  EXPECT_EQ(InfoNumber(info, "MFT Record Size"), v.record) << info;

  const std::vector<File> files = ntfs_kit::Files(image);
  ASSERT_FALSE(files.empty());
  const std::map<std::string, std::string> names = Listing(image);
  // icat costs some 25 ms a run, so a long list is read back by one run of
  // tsk_recover into a private folder, and only named streams by icat. The
  // reads go through a script file: as one shell argument they could pass
  // the kernel's limit.
  const PrivateFolder folder(ntfs_kit::BinaryDir() + "/images/kit-check-" +
                             std::to_string(getpid()));
  const bool recover = files.size() > 100;
  if (recover) Shell("tsk_recover -a " + Quote(image) + " " + Quote(folder.path) + " >/dev/null");
  std::ofstream script(folder.path + "/reads.sh");
  std::vector<const File*> read;
  for (const File& f : files) {
    const auto it = names.find(f.Listed());
    if (it == names.end()) {
      ADD_FAILURE() << f.Listed() << " is not listed by fls";
      continue;
    }
    EXPECT_EQ(RecordOf(it->second), f.record) << f.Listed();
    if (recover && f.stream.empty())
      script << "sha256sum < " << Quote(folder.path + "/" + f.path) << "\n";
    else
      script << "icat " << Quote(image) << " " << it->second << " | sha256sum\n";
    read.push_back(&f);
  }
  script.close();
  std::istringstream sums(Shell("sh " + Quote(folder.path + "/reads.sh")));
  for (const File* f : read) {
    std::string sum, dash;
    sums >> sum >> dash;
    EXPECT_EQ(sum, f->sha256) << f->Listed() << " does not read back as it was written";
  }
}

std::string Name(const testing::TestParamInfo<Volume>& p) {
  std::string n = p.param.name + 5;  // without "ntfs-"
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Kit, NtfsKitVolume, testing::ValuesIn(kVolumes), Name);

TEST(NtfsKit, ListDescribesEveryVolume) {
  const std::string list = "\n" + Shell("tools/images/make --list");
  for (const Volume& v : kVolumes) {
    const std::size_t at = list.find(std::string("\n") + v.name + ": ");
    ASSERT_NE(at, std::string::npos) << v.name << "\n" << list;
    EXPECT_GT(list.find('\n', at + 1) - at, 60u) << v.name << " has no description";
  }
}

// Volumes of every cluster size, and one of 4096-byte sectors.
class NtfsKitPlain : public testing::TestWithParam<Volume> {};

TEST_P(NtfsKitPlain, HoldsResidentFragmentedLargeAndCompressedFiles) {
  const Volume& v = GetParam();
  const std::string image = ntfs_kit::Image(v.name);
  ASSERT_FALSE(image.empty());
  const std::vector<File> files = ntfs_kit::Files(image);
  EXPECT_TRUE(Has(Data(image, Record(files, "resident.txt")).header, " Resident "));
  EXPECT_TRUE(Has(Data(image, Record(files, "empty.txt")).header, "size: 0"));

  const Attr fragmented = Data(image, Record(files, "fragmented.bin"));
  EXPECT_GE(fragmented.runs.size(), 3u) << fragmented.header;
  EXPECT_EQ(fragmented.Clusters(true), 0);
  EXPECT_EQ(fragmented.Clusters(false), 7);

  const Attr large = Data(image, Record(files, "large.bin"));
  EXPECT_TRUE(Has(large.header, "Non-Resident   size: 2097152  init_size: 2097152")) << large.header;

  if (v.cluster <= 4096) {
    // A unit of 16 clusters that compresses keeps fewer and leaves the rest
    // sparse.
    const Attr packed = Data(image, Record(files, "Packed/packed.txt"));
    EXPECT_TRUE(Has(packed.header, "Compressed")) << packed.header;
    EXPECT_GT(packed.Clusters(true), 0) << packed.header;
  }

  // Record 0 sits at the $MFT's first cluster; its update sequence covers
  // every 512 bytes, whatever the sector size.
  const Attr mft = Data(image, 0);
  ASSERT_FALSE(mft.runs.empty());
  const std::string record0 = ReadBytes(image, uint64_t(mft.runs[0].lcn) * v.cluster, v.record);
  ASSERT_EQ(record0.size(), v.record);
  EXPECT_EQ(record0.substr(0, 4), "FILE");
  EXPECT_EQ(Le(record0, 6, 2), v.record / 512 + 1);
  const std::string boot = ReadBytes(image, 0, 512);
  ASSERT_EQ(boot.size(), 512u);
  EXPECT_EQ(Le(boot, 0x0B, 2), v.sector);
  EXPECT_EQ(Le(boot, 0x0D, 1) * v.sector, v.cluster);
}

INSTANTIATE_TEST_SUITE_P(Kit, NtfsKitPlain, testing::ValuesIn(kVolumes, kVolumes + 9), Name);

TEST(NtfsKit, DataVolumeHoldsTheAwkwardDataCases) {
  const std::string image = ntfs_kit::Image("ntfs-data");
  ASSERT_FALSE(image.empty());
  const std::vector<File> files = ntfs_kit::Files(image);

  // Initialized size below data size; the clusters past it hold old bytes,
  // which a reader must not show.
  const Attr initialized = Data(image, Record(files, "initialized.bin"));
  EXPECT_TRUE(Has(initialized.header, "Non-Resident   size: 100000  init_size: 10000"))
      << initialized.header;
  ASSERT_FALSE(initialized.runs.empty());
  EXPECT_EQ(initialized.Clusters(true), 0);
  ASSERT_GE(initialized.runs[0].length, 4);
  const std::string stale = ReadBytes(image, uint64_t(initialized.runs[0].lcn + 3) * 4096, 4096);
  EXPECT_NE(stale, std::string(4096, '\0'));

  const Attr sparse = Data(image, Record(files, "sparse.bin"));
  EXPECT_TRUE(Has(sparse.header, "Non-Resident, Sparse   size: 1048576  init_size: 1048576"))
      << sparse.header;
  EXPECT_GE(sparse.Clusters(true), 200);
  EXPECT_GE(sparse.runs.size(), 5u);

  const Attr truncated = Data(image, Record(files, "truncated.bin"));
  EXPECT_TRUE(Has(truncated.header, "Sparse   size: 200000  init_size: 10000")) << truncated.header;

  // $DATA in two extents, the first in the base record, the second in an
  // extension record, both named by the attribute list.
  const uint64_t split = Record(files, "split.bin");
  const std::string stat = Shell("istat " + Quote(image) + " " + std::to_string(split));
  static const std::regex listEntry(R"(Type: 128-[0-9]+ \tMFT Entry: ([0-9]+) \tVCN: ([0-9]+))");
  std::vector<std::pair<uint64_t, uint64_t>> extents;  // record, first VCN
  for (std::sregex_iterator it(stat.begin(), stat.end(), listEntry), end; it != end; ++it)
    extents.push_back({std::stoull((*it)[1]), std::stoull((*it)[2])});
  ASSERT_EQ(extents.size(), 2u) << stat;
  EXPECT_EQ(extents[0], std::make_pair(split, uint64_t(0)));
  EXPECT_NE(extents[1].first, split);
  EXPECT_GT(extents[1].second, 0u);
  const Attr splitData = Data(image, split);
  EXPECT_EQ(splitData.runs.size(), 245u);
  EXPECT_EQ(splitData.Clusters(false), 245);

  // 40 named streams: the attribute list is non-resident, longer than 1024
  // bytes, and names several extension records.
  const uint64_t streams = Record(files, "streams.txt");
  const std::vector<Attr> list = Attributes(image, streams, "$ATTRIBUTE_LIST");
  ASSERT_EQ(list.size(), 1u);
  static const std::regex listSize(R"(Non-Resident   size: ([0-9]+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(list[0].header, m, listSize)) << list[0].header;
  EXPECT_GT(std::stoll(m[1]), 1024);
  const std::string streamStat = Shell("istat " + Quote(image) + " " + std::to_string(streams));
  std::set<uint64_t> holders;
  static const std::regex anyEntry(R"(MFT Entry: ([0-9]+) \tVCN)");
  for (std::sregex_iterator it(streamStat.begin(), streamStat.end(), anyEntry), end; it != end; ++it)
    holders.insert(std::stoull((*it)[1]));
  EXPECT_GE(holders.size(), 3u);
  int named = 0;
  for (const File& f : files) named += f.path == "streams.txt" && !f.stream.empty();
  EXPECT_EQ(named, 40);
  EXPECT_EQ(Attributes(image, streams, "$DATA").size(), 41u);
}

TEST(NtfsKit, CompressedVolumeHoldsCompressedUnitsOfEachKind) {
  const std::string image = ntfs_kit::Image("ntfs-compressed");
  ASSERT_FALSE(image.empty());
  const std::vector<File> files = ntfs_kit::Files(image);
  for (const File& f : files) {
    const Attr data = Data(image, f.record);
    if (f.path == "small.txt") {
      EXPECT_TRUE(Has(data.header, " Resident ")) << data.header;
      continue;
    }
    EXPECT_TRUE(Has(data.header, "Non-Resident, Compressed")) << f.path << ": " << data.header;
  }
  auto data = [&](const char* path) {
    const File* f = ntfs_kit::Find(files, path);
    EXPECT_NE(f, nullptr) << path;
    return f ? Data(image, f->record) : Attr{};
  };
  // Text keeps a few clusters of each 16-cluster unit; random bytes keep all
  // of theirs; zeros keep none.
  const Attr text = data("text.txt");
  EXPECT_GT(text.Clusters(true), 5 * 4);
  EXPECT_LT(text.Clusters(false), 5 * 12);
  EXPECT_EQ(data("random.bin").Clusters(true), 0);
  EXPECT_GE(data("zeros.bin").Clusters(true), 48);
  const Attr mixed = data("mixed.bin");
  EXPECT_GE(mixed.Clusters(true), 2 * 16 + 2 * 5);
  EXPECT_GE(mixed.Clusters(false), 2 * 16);
}

// The namespaces ntfsinfo gives the $FILE_NAMEs of a record (their order in
// the record can differ between builds).
std::multiset<std::string> Namespaces(const std::string& image, uint64_t record) {
  std::multiset<std::string> spaces;
  std::istringstream lines(
      Shell("ntfsinfo -v -i " + std::to_string(record) + " " + Quote(image) + " 2>&1"));
  std::string line;
  static const std::regex ns(R"(^\s*Namespace:\s*(.*?)\s*$)");
  std::smatch m;
  while (std::getline(lines, line))
    if (std::regex_match(line, m, ns)) spaces.insert(m[1]);
  return spaces;
}

// The child VCNs of an index node whose index header is at `header`.
std::vector<uint64_t> Children(const std::string& node, std::size_t header) {
  std::vector<uint64_t> children;
  if (header + 16 > node.size()) return children;
  const uint64_t end = header + Le(node, header + 4, 4);
  for (uint64_t at = header + Le(node, header, 4); at + 16 <= end && at + 16 <= node.size();) {
    const std::size_t entry = std::size_t(at);
    const uint64_t length = Le(node, entry + 8, 2), flags = Le(node, entry + 12, 2);
    if (length < 16 || at + length > node.size()) break;
    if (flags & 1) children.push_back(Le(node, entry + std::size_t(length) - 8, 8));
    if (flags & 2) break;
    at += length;
  }
  return children;
}

// How many levels of index blocks lie below the node with these children.
int LevelsBelow(const std::vector<uint64_t>& children, const std::string& blocks, uint32_t blockSize,
                uint32_t vcnSize, int bound = 16) {
  int deepest = 0;
  for (uint64_t vcn : children) {
    if (bound == 0) {
      ADD_FAILURE() << "index deeper than 16 levels";
      return 16;
    }
    std::string block =
        vcn < blocks.size() / vcnSize ? blocks.substr(std::size_t(vcn * vcnSize), blockSize) : std::string();
    if (block.size() != blockSize || block.compare(0, 4, "INDX") != 0) {
      ADD_FAILURE() << "no index block at VCN " << vcn;
      continue;
    }
    const std::size_t usa = Le(block, 4, 2), count = Le(block, 6, 2);
    for (std::size_t i = 1; i < count && i * 512 <= blockSize && usa + 2 * i + 2 <= blockSize; ++i) {
      EXPECT_EQ(block.substr(i * 512 - 2, 2), block.substr(usa, 2)) << "torn index block";
      block.replace(i * 512 - 2, 2, block.substr(usa + 2 * i, 2));
    }
    deepest =
        std::max(deepest, 1 + LevelsBelow(Children(block, 0x18), blocks, blockSize, vcnSize, bound - 1));
  }
  return deepest;
}

TEST(NtfsKit, NamesVolumeHoldsEachNamingCase) {
  const std::string image = ntfs_kit::Image("ntfs-names");
  ASSERT_FALSE(image.empty());
  const std::vector<File> files = ntfs_kit::Files(image);

  // 30 names of one file, over extension records.
  const uint64_t linked = Record(files, "linked.txt");
  std::set<std::string> names;
  for (const File& f : files)
    if (f.record == linked) names.insert(f.path);
  EXPECT_EQ(names.size(), 30u);
  const std::string links = Shell("istat " + Quote(image) + " " + std::to_string(linked));
  EXPECT_TRUE(Has(links, "\nLinks: 30\n")) << links;
  EXPECT_EQ(Attributes(image, linked, "$ATTRIBUTE_LIST").size(), 1u);
  EXPECT_EQ(Attributes(image, linked, "$FILE_NAME").size(), 30u);

  const uint64_t pair = Record(files, "A long file name for testing.txt");
  EXPECT_EQ(Namespaces(image, pair), (std::multiset<std::string>{"Win32", "DOS"}));
  EXPECT_TRUE(Has(Shell("istat " + Quote(image) + " " + std::to_string(pair)), "Name: ALONGF~1.TXT\n"));
  EXPECT_EQ(Namespaces(image, Record(files, "README.TXT")), std::multiset<std::string>{"Win32 & DOS"});
  const uint64_t upper = Record(files, "Case/Case.txt"), lower = Record(files, "Case/case.txt");
  EXPECT_NE(upper, lower);
  EXPECT_EQ(Namespaces(image, upper), std::multiset<std::string>{"POSIX"});
  EXPECT_EQ(Namespaces(image, lower), std::multiset<std::string>{"POSIX"});

  // 600 names of 180 characters make an index of four levels or more.
  const std::map<std::string, std::string> listing = Listing(image);
  const auto deep = listing.find("Deep");
  ASSERT_NE(deep, listing.end());
  int long180 = 0;
  for (const auto& [path, address] : listing)
    long180 += path.rfind("Deep/", 0) == 0 && path.size() == 5 + 180;
  EXPECT_EQ(long180, 600);
  const uint64_t folder = RecordOf(deep->second);
  const std::vector<Attr> root = Attributes(image, folder, "$INDEX_ROOT");
  const std::vector<Attr> alloc = Attributes(image, folder, "$INDEX_ALLOCATION");
  ASSERT_EQ(root.size(), 1u);
  ASSERT_EQ(alloc.size(), 1u);
  static const std::regex id(R"(\(([0-9]+-[0-9]+)\))");
  std::smatch rootId, allocId;
  ASSERT_TRUE(std::regex_search(root[0].header, rootId, id));
  ASSERT_TRUE(std::regex_search(alloc[0].header, allocId, id));
  const std::string at = Quote(image) + " " + std::to_string(folder) + "-";
  const std::string rootValue = Shell("icat " + at + rootId[1].str());
  const std::string blocks = Shell("icat " + at + allocId[1].str());
  ASSERT_GE(rootValue.size(), 32u);
  // Index VCNs count clusters (4 KiB here) when a block fills a cluster or
  // more, else 512-byte units.
  const uint32_t blockSize = uint32_t(Le(rootValue, 8, 4)), cluster = 4096;
  const int levels =
      1 + LevelsBelow(Children(rootValue, 16), blocks, blockSize, blockSize >= cluster ? cluster : 512);
  EXPECT_GE(levels, 4);
}

// Files of more attribute records than one 64 KB table holds descriptors
// for: 1,200 names of one file, and 70 extents of one $DATA.
TEST(NtfsKit, ExtentsVolumeHoldsFilesOfThousandsOfAttributeRecords) {
  const std::string image = ntfs_kit::Image("ntfs-extents");
  ASSERT_FALSE(image.empty());
  int status = 0;
  const std::string fix = Shell("ntfsfix -n " + Quote(image) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << fix;
  const std::vector<File> files = ntfs_kit::Files(image);
  const uint64_t links = Record(files, "Links/l0001.txt"), holes = Record(files, "holes.bin");
  int named = 0;
  for (const File& f : files) named += f.record == links;
  EXPECT_EQ(named, 1200);
  const std::string stat = Shell("istat " + Quote(image) + " " + std::to_string(links));
  EXPECT_TRUE(Has(stat, "\nLinks: 1200\n")) << stat;
  EXPECT_EQ(Attributes(image, links, "$FILE_NAME").size(), 1200u);
  const std::vector<Attr> list = Attributes(image, links, "$ATTRIBUTE_LIST");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(Has(list[0].header, "Non-Resident")) << list[0].header;

  // 70 extents of $DATA named by the list, every other cluster a hole.
  const std::string extents = Shell("istat " + Quote(image) + " " + std::to_string(holes));
  static const std::regex dataEntry(R"(Type: 128-[0-9]+ \tMFT Entry: [0-9]+ \tVCN: [0-9]+)");
  EXPECT_EQ(std::distance(std::sregex_iterator(extents.begin(), extents.end(), dataEntry), std::sregex_iterator()), 70);
  const Attr data = Data(image, holes);
  EXPECT_GE(data.runs.size(), 24500u);
  EXPECT_EQ(data.Clusters(false), 12250);
  EXPECT_EQ(data.Clusters(true), 12250);
  for (const File& f : {*ntfs_kit::Find(files, "Links/l0001.txt"), *ntfs_kit::Find(files, "holes.bin")})
    EXPECT_EQ(Shell("icat " + Quote(image) + " " + std::to_string(f.record) + " | sha256sum").substr(0, 64), f.sha256)
        << f.path;
}

TEST(NtfsKit, BenchmarkVolumeHoldsAHundredThousandFiles) {
  const std::string image = ntfs_kit::Image("ntfs-mft100k");
  ASSERT_FALSE(image.empty());
  const std::map<std::string, std::string> listing = Listing(image);
  int files = 0;
  for (const auto& [path, address] : listing)
    files += path.size() == 16 && path[0] == 'D' && path.compare(4, 2, "/f") == 0;
  EXPECT_EQ(files, 100000);
  // Every file holds its own path, numbered.
  const auto it = listing.find("D050/f000500.txt");
  ASSERT_NE(it, listing.end());
  EXPECT_EQ(Shell("icat " + Quote(image) + " " + it->second),
            "D050/f000500.txt 00000001\nD050/f000500.t");
}

}  // namespace
