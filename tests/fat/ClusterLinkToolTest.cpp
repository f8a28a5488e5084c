// Linking every FAT volume of the image kit with brindemar-fatread, checked
// against the independent readers: the clusters linked against fsck.fat -n,
// the chains against fls, the owner of first, fragment-start and last
// clusters against istat and ifind -d, free and deleted clusters owned by
// nothing; then the lost folder, looping chains and folders, and the
// tool's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/fat/FatKit.h"
#include "tests/fat/MountedVolume.h"

namespace {

using namespace fat_test;

// What `link` prints.
struct LinkFigures {
  int64_t runs = -1, chains = -1, clusters = -1;
};

LinkFigures LinkOf(const std::string& toolArgs, bool* ok = nullptr) {
  const std::string out = Shell(Tool() + " " + toolArgs + " link 2>&1", ok);
  LinkFigures f;
  std::smatch m;
  if (std::regex_match(out, m, std::regex(R"(runs (\d+)\nchains (\d+)\nclusters (\d+)\n)"))) {
    f.runs = std::stoll(m[1]);
    f.chains = std::stoll(m[2]);
    f.clusters = std::stoll(m[3]);
  } else {
    ADD_FAILURE() << "link: " << out;
  }
  return f;
}

// The owner lines of `owner` for the clusters, by cluster.
std::map<int64_t, std::string> OwnersOf(const std::string& toolArgs, const std::set<int64_t>& clusters) {
  std::string command = Tool() + " " + toolArgs + " owner";
  for (int64_t c : clusters) command += " " + std::to_string(c);
  bool ok = false;
  std::istringstream out(Shell(command + " 2>&1", &ok));
  EXPECT_TRUE(ok) << command;
  std::map<int64_t, std::string> owners;
  std::string line;
  while (std::getline(out, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      ADD_FAILURE() << "owner: " << line;
      continue;
    }
    owners[std::stoll(line.substr(0, tab))] = line.substr(tab + 1);
  }
  return owners;
}

// The volume alone in a file, for fsck.fat: the image itself, or a sparse
// copy of the partition, removed at the end.
class VolumeFile {
 public:
  explicit VolumeFile(const KitVolume& v) : path_(v.image) {
    if (v.start == 0) return;
    path_ = v.image + ".volume-" + std::to_string(v.start) + "-" + std::to_string(::getpid());
    copy_ = true;
    bool ok = false;
    Shell("dd if=" + Quote(v.image) + " of=" + Quote(path_) + " bs=512 skip=" + std::to_string(v.start) +
              " conv=sparse status=none",
          &ok);
    EXPECT_TRUE(ok) << "cannot copy " << v.name;
  }
  ~VolumeFile() {
    if (copy_) std::remove(path_.c_str());
  }
  VolumeFile(const VolumeFile&) = delete;
  VolumeFile& operator=(const VolumeFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool copy_ = false;
};

// fsck.fat -n's used clusters (after the orphaned chains it would free)
// and the clusters of those orphans.
struct FsckCount {
  int64_t used = -1, reclaimed = 0;
};
FsckCount Fsck(const KitVolume& v) {
  const VolumeFile file(v);
  const std::string out = Shell("fsck.fat -n " + Quote(file.path()) + " 2>&1");
  FsckCount f;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(\d+ files, (\d+)/\d+ clusters)"))) f.used = std::stoll(m[1]);
  if (std::regex_search(out, m, std::regex(R"(Reclaimed (\d+) unused clusters)"))) f.reclaimed = std::stoll(m[1]);
  EXPECT_GE(f.used, 0) << out;
  return f;
}

// Every sector that istat lists for an entry, in its order.
std::vector<int64_t> IstatSectors(const KitVolume& v, uint64_t inode) {
  const std::string out = Shell("istat " + v.Sleuth() + " " + std::to_string(inode));
  std::vector<int64_t> sectors;
  const std::size_t at = out.find("\nSectors:\n");
  if (at == std::string::npos) return sectors;
  std::istringstream numbers(out.substr(at + 10));
  for (int64_t s; numbers >> s;) sectors.push_back(s);
  return sectors;
}

// The cluster area of a volume (fsstat) and its clusters.
struct Geometry {
  int64_t area = 0;        // first sector of cluster 2
  int64_t perCluster = 1;  // sectors
  bool fat32 = false;
  int64_t Cluster(int64_t sector) const { return (sector - area) / perCluster + 2; }
  int64_t Sector(int64_t cluster) const { return area + (cluster - 2) * perCluster; }
};
Geometry GeometryOf(const KitVolume& v, const std::string& fsstat) {
  Geometry g;
  g.area = std::stoll(Field(fsstat, R"(Cluster Area: (\d+))"));
  g.perCluster = std::stoll(Field(fsstat, R"(Cluster Size: (\d+))")) / v.sectorSize;
  g.fat32 = Field(fsstat, R"(File System Type: (\S+))") == "FAT32";
  return g;
}

// The clusters the allocation table holds, as fsstat's FAT CONTENTS lists
// them (runs of sectors).
std::vector<std::pair<int64_t, int64_t>> AllocatedClusters(const std::string& fsstat, const Geometry& g) {
  std::vector<std::pair<int64_t, int64_t>> runs;  // first, last cluster
  const std::size_t at = fsstat.find("FAT CONTENTS");
  std::istringstream lines(at == std::string::npos ? "" : fsstat.substr(at));
  std::string line;
  const std::regex run(R"(^(\d+)-(\d+) \(\d+\) -> .*$)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, run)) runs.push_back({g.Cluster(std::stoll(m[1])), g.Cluster(std::stoll(m[2]))});
  }
  return runs;
}

bool Allocated(const std::vector<std::pair<int64_t, int64_t>>& runs, int64_t cluster) {
  return std::any_of(runs.begin(), runs.end(), [&](const auto& r) { return cluster >= r.first && cluster <= r.second; });
}

// The entries that a walk from the root reaches: live ones outside deleted
// folders.
std::vector<FlsEntry> Reachable(const std::vector<FlsEntry>& entries) {
  std::set<std::string> dead;
  std::vector<FlsEntry> live;
  for (const FlsEntry& e : entries) {
    const std::string path = e.parent.empty() ? e.name : e.parent + "/" + e.name;
    if (e.deleted || dead.count(e.parent)) {
      if (e.folder) dead.insert(path);
      continue;
    }
    live.push_back(e);
  }
  return live;
}

// The files of fat-loop whose chains come back to themselves.
bool Circular(const KitVolume& v, const FlsEntry& e) {
  return v.name == "fat-loop" && (e.name == "LOOP.BIN" || e.name == "SELF.BIN" || e.name == "SPLIT.BIN");
}

class ClusterLinkOnKit : public ::testing::TestWithParam<std::string> {};

TEST_P(ClusterLinkOnKit, LinksTheClustersOfFsckAndTheChainsOfFls) {
  for (const KitVolume& v : VolumesOf(GetParam())) {
    SCOPED_TRACE(v.name);
    const LinkFigures linked = LinkOf(v.ToolArgs());
    const FsckCount fsck = Fsck(v);
    // fat-loop's LOOP.BIN and SELF.BIN are continued contiguously up to their
    // sizes over the tails that their loops cut off, which fsck.fat would
    // free as orphans.
    EXPECT_EQ(linked.clusters, fsck.used + (v.name == "fat-loop" ? fsck.reclaimed : 0));
    // One chain for each live file with data and each live folder (the
    // FAT32 root among them); deleted entries, labels, long-name pieces,
    // empty files, "." and ".." add nothing.
    const std::string fsstat = Shell("fsstat " + v.Sleuth());
    int64_t chains = GeometryOf(v, fsstat).fat32 ? 1 : 0;
    for (const FlsEntry& e : Reachable(FlsEntries(v))) chains += e.folder || e.size > 0;
    EXPECT_EQ(linked.chains, chains);
    EXPECT_GE(linked.runs, linked.chains);
  }
}

TEST_P(ClusterLinkOnKit, OwnersAreWhatIstatAndIfindName) {
  for (const KitVolume& v : VolumesOf(GetParam())) {
    SCOPED_TRACE(v.name);
    const std::string fsstat = Shell("fsstat " + v.Sleuth());
    const Geometry g = GeometryOf(v, fsstat);
    const std::vector<FlsEntry> entries = FlsEntries(v);
    // The first cluster of each folder by its path; the root's is 0 on
    // FAT12/16 and its own cluster on FAT32.
    std::map<std::string, int64_t> folderCluster;
    int64_t rootCluster = 0;
    if (g.fat32) {
      const std::vector<int64_t> root = IstatSectors(v, 2);
      ASSERT_FALSE(root.empty());
      rootCluster = g.Cluster(root[0]);
    }
    folderCluster[""] = rootCluster;
    struct Pick {
      uint64_t inode;
      std::string owner;  // START, tab, HOLDER
    };
    std::map<int64_t, Pick> picks;
    std::set<int64_t> none;
    // Every cluster of an entry that starts a run of it, and its last.
    auto pick = [&](uint64_t inode, const std::vector<int64_t>& sectors, int64_t holder) {
      std::vector<int64_t> clusters;
      for (int64_t s : sectors)
        if (s >= g.area && (clusters.empty() || g.Cluster(s) != clusters.back())) clusters.push_back(g.Cluster(s));
      if (clusters.empty()) return int64_t(-1);
      const std::string owner = std::to_string(clusters[0]) + "\t" + std::to_string(holder);
      int fragments = 0;  // the first few of a file in many runs
      for (std::size_t i = 0; i < clusters.size(); ++i)
        if (i == 0 || i + 1 == clusters.size() || (clusters[i] != clusters[i - 1] + 1 && ++fragments <= 4))
          picks[clusters[i]] = {inode, owner};
      return clusters[0];
    };
    if (g.fat32) pick(2, IstatSectors(v, 2), rootCluster);
    const std::vector<FlsEntry> live = Reachable(entries);
    const std::size_t withData = std::count_if(live.begin(), live.end(), [](const FlsEntry& e) { return e.size > 0; });
    const std::size_t step = withData / 30 + 1;
    std::size_t seen = 0;
    for (const FlsEntry& e : live) {
      const std::string path = e.parent.empty() ? e.name : e.parent + "/" + e.name;
      if (!e.folder && (e.size == 0 || Circular(v, e) || seen++ % step != 0)) continue;
      const int64_t first = pick(e.inode, IstatSectors(v, e.inode), folderCluster.at(e.parent));
      if (e.folder) folderCluster[path] = first;
    }
    // Free clusters, and those of deleted entries that are free again.
    const auto allocated = AllocatedClusters(fsstat, g);
    const int64_t highest = std::stoll(Field(fsstat, R"(Total Cluster Range: 2 - (\d+))"));
    for (int64_t c = 2, found = 0; c <= highest && found < 2; ++c)
      if (!Allocated(allocated, c)) none.insert(c), ++found;
    if (!Allocated(allocated, highest)) none.insert(highest);
    std::size_t deletedSeen = 0;
    for (const FlsEntry& e : entries) {
      if (!e.deleted || e.size == 0 || deletedSeen++ % step != 0) continue;
      const std::vector<int64_t> sectors = IstatSectors(v, e.inode);
      if (!sectors.empty() && sectors[0] >= g.area && !Allocated(allocated, g.Cluster(sectors[0])))
        none.insert(g.Cluster(sectors[0]));
    }
    std::set<int64_t> asked(none);
    for (const auto& [cluster, p] : picks) asked.insert(cluster);
    if (asked.empty()) continue;
    std::set<std::string> deleted;
    for (const FlsEntry& e : entries)
      if (e.deleted) deleted.insert(std::to_string(e.inode) + "\n");
    const std::map<int64_t, std::string> owners = OwnersOf(v.ToolArgs(), asked);
    for (const auto& [cluster, p] : picks) {
      SCOPED_TRACE("cluster " + std::to_string(cluster));
      EXPECT_EQ(owners.count(cluster) ? owners.at(cluster) : "?", p.owner);
      // ifind -d names the first entry whose clusters hold the sector, a
      // deleted one whose clusters were taken again among them.
      const std::string inode = Shell("ifind -d " + std::to_string(g.Sector(cluster)) + " " + v.Sleuth());
      EXPECT_TRUE(inode == std::to_string(p.inode) + "\n" || deleted.count(inode)) << inode;
    }
    for (int64_t cluster : none)
      EXPECT_EQ(owners.count(cluster) ? owners.at(cluster) : "?", "none") << "cluster " << cluster;
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, ClusterLinkOnKit, ::testing::ValuesIn(FatKitImages()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The byte offset of the 32-byte entry whose 8.3 name field is `name`.
uint64_t EntryOffset(const std::string& image, const std::string& name) {
  std::ifstream in(image, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = bytes.find(name);
  EXPECT_TRUE(at != std::string::npos && at % 32 == 0) << name;
  return at;
}

// The numbered lines the image kit fills a file with (its `content`).
std::string KitContent(const std::string& tag, std::size_t bytes) {
  std::string text;
  char line[64];
  for (int n = 1; text.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "%s %08d\n", tag.c_str(), n);
    text += line;
  }
  return text.substr(0, bytes);
}

TEST(ClusterLinkTool, AFragmentedFileOfALostFolderReadsAsWrittenAfterLinking) {
  const KitVolume v = VolumesOf("fat-lost").at(0);
  std::istringstream files(Shell("cat " + Quote(v.image.substr(0, v.image.size() - 4) + ".files")));
  std::string path, start, size, sha;
  files >> path >> start >> size >> sha;
  ASSERT_EQ(path, "LOST/INSIDE.BIN");
  // Nothing leads to it, so no linked chain owns it; its chain still comes
  // from the allocation table.
  EXPECT_EQ(OwnersOf(v.ToolArgs(), {std::stoll(start)}).at(std::stoll(start)), "none");
  for (const char* verb : {"cat", "link cat"}) {
    SCOPED_TRACE(verb);
    bool ok = false;
    EXPECT_EQ(Shell(Tool() + " " + v.ToolArgs() + " " + verb + " " + start + " " + size + " | sha256sum", &ok),
              sha + "  -\n");
    EXPECT_TRUE(ok);
  }
}

TEST(ClusterLinkTool, ChainsThatComeBackToThemselvesKeepEachClusterOnce) {
  const KitVolume kit = VolumesOf("fat-loop").at(0);
  // LOOP.BIN (clusters 2-7, the third linking back to the second) is
  // linked as 2-4 continued up to its size: the clusters mtools wrote it to.
  bool ok = false;
  EXPECT_TRUE(Shell(Tool() + " " + kit.ToolArgs() + " link cat 2 12000", &ok) == KitContent("loop", 12000));
  EXPECT_TRUE(ok);
  const std::map<int64_t, std::string> owners = OwnersOf(kit.ToolArgs(), {2, 3, 4, 7, 8, 10, 11, 15, 19});
  for (int64_t c : {2, 3, 4, 7}) EXPECT_EQ(owners.at(c), "2\t0") << c;
  for (int64_t c : {8, 10}) EXPECT_EQ(owners.at(c), "8\t0") << c;
  for (int64_t c : {11, 15, 19}) EXPECT_EQ(owners.at(c), "11\t0") << c;
  // SELF.BIN links to itself: with the largest size an entry can give, the
  // table still holds one run of it (each turn round the loop is no new run).
  const ScratchImage scratch("fat-loop");
  scratch.PatchNumber(EntryOffset(scratch.path(), "SELF    BIN") + 28, 0xFFFFFFFF, 4);
  const LinkFigures before = LinkOf(kit.ToolArgs()), after = LinkOf(Quote(scratch.path()) + " 0");
  EXPECT_EQ(after.runs, before.runs);
  EXPECT_EQ(after.chains, before.chains);
  // Its continuation ends at the volume's highest cluster, 8168: 8161
  // clusters from 8. The files after it keep their own clusters (a cluster
  // is judged by the run that starts last at or below it).
  const std::map<int64_t, std::string> continued = OwnersOf(Quote(scratch.path()) + " 0", {9, 20});
  EXPECT_EQ(continued.at(9), "8\t0");
  EXPECT_EQ(continued.at(20), "20\t0");
  const std::string read = Tool() + " " + Quote(scratch.path()) + " 0 link cat 8 " + std::to_string(8161 * 2048 + 1);
  EXPECT_EQ(Shell(read + " 2>/dev/null | wc -c"), std::to_string(8161 * 2048) + "\n");
  EXPECT_EQ(Shell(read + " 2>&1 >/dev/null"), "brindemar-fatread: the chain ends after 16713728 bytes\n");
}

TEST(ClusterLinkTool, FolderEntriesThatLeadBackAreNotWalkedAgain) {
  const KitVolume kit = VolumesOf("fat12-names").at(0);
  const LinkFigures whole = LinkOf(kit.ToolArgs());
  // DOCS starts at 427, "DOCS/Sub folder" at 428 and holds inner.txt.
  struct Case {
    const char* what;
    const char* entry;      // 8.3 name field
    int attributes;         // -1: as it is
    int64_t start;          // the entry's new start cluster
    int64_t chains, runs;   // fewer than the whole volume's
  };
  for (const Case& c : {Case{"Sub folder leads to its parent", "SUBFOL~1   ", -1, 427, 2, 2},
                        Case{"Sub folder leads to the root", "SUBFOL~1   ", -1, 0, 2, 2},
                        Case{"a folder in Sub folder leads to Sub folder", "INNER   TXT", 0x10, 428, 1, 1}}) {
    SCOPED_TRACE(c.what);
    const ScratchImage scratch("fat12-names");
    const uint64_t entry = EntryOffset(scratch.path(), c.entry);
    scratch.PatchNumber(entry + 26, uint64_t(c.start), 2);
    if (c.attributes >= 0) {
      scratch.PatchNumber(entry + 11, uint64_t(c.attributes), 1);
      scratch.PatchNumber(entry + 28, 0, 4);
    }
    const std::string args = Quote(scratch.path()) + " 0";
    const LinkFigures f = LinkOf(args);
    EXPECT_EQ(f.chains, whole.chains - c.chains);
    EXPECT_EQ(f.runs, whole.runs - c.runs);
    const std::map<int64_t, std::string> owners = OwnersOf(args, {427, 428, 19});
    EXPECT_EQ(owners.at(427), "427\t0");
  }
}

TEST(ClusterLinkTool, AFolderChainEndsWithTheLargestFolder) {
  // An 8 MiB FAT12 volume of 4 KiB clusters whose BIG.BIN (768 clusters of
  // zeros, 2-769) is then made a folder: a folder holds at most 65536
  // entries, 2 MiB, 512 of these clusters.
  const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
  const std::string image = std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/images/scratch-bigfolder-" +
                            std::to_string(::getpid()) + ".img";
  bool ok = false;
  Shell("rm -f " + Quote(image) + " && truncate -s 8M " + Quote(image) + " && mkfs.fat -F 12 -s 8 --invariant " +
            Quote(image) + " >/dev/null && head -c 3145728 /dev/zero >" + Quote(image + ".bin") + " && mcopy -i " +
            Quote(image) + " " + Quote(image + ".bin") + " ::/BIG.BIN && rm " + Quote(image + ".bin"),
        &ok);
  ASSERT_TRUE(ok);
  const uint64_t entry = EntryOffset(image, "BIG     BIN");
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(entry + 11));
    f.put(char(0x10));
    f.seekp(std::streamoff(entry + 28));
    f.write("\0\0\0\0", 4);
  }
  const std::map<int64_t, std::string> owners = OwnersOf(Quote(image) + " 0", {2, 513, 514, 769});
  EXPECT_EQ(owners.at(2), "2\t0");
  EXPECT_EQ(owners.at(513), "2\t0");
  EXPECT_EQ(owners.at(514), "none");
  EXPECT_EQ(owners.at(769), "none");
  EXPECT_EQ(LinkOf(Quote(image) + " 0").clusters, 512);
  std::remove(image.c_str());
}

TEST(ClusterLinkTool, ErrorsAreOneLineOnStandardErrorAndStatus1) {
  const KitVolume v = VolumesOf("fat12-names").at(0);
  for (const std::string& bad : {std::string("HOST_XMS=0 ") + Tool() + " " + v.ToolArgs() + " link",
                                 std::string("HOST_XMS=0 ") + Tool() + " " + v.ToolArgs() + " owner 2",
                                 std::string("HOST_XMS=1000 ") + Tool() + " " + v.ToolArgs() + " link cat 2 100",
                                 Tool() + " " + v.ToolArgs() + " owner", Tool() + " " + v.ToolArgs() + " owner 2 x",
                                 Tool() + " " + v.ToolArgs() + " link runs", Tool() + " " + v.ToolArgs() + " link cat 1 10"}) {
    SCOPED_TRACE(bad);
    bool ok = true;
    EXPECT_EQ(Shell(bad + " 2>/dev/null", &ok), "") << "nothing on standard output";
    EXPECT_FALSE(ok);
    const std::string err = Shell(bad + " 2>&1 >/dev/null");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("brindemar-fatread: ", 0), 0u) << err;
  }
  EXPECT_EQ(Shell("HOST_XMS=0 " + Tool() + " " + v.ToolArgs() + " link 2>&1"),
            "brindemar-fatread: no cluster link table: not enough extended memory\n");
}

}  // namespace
