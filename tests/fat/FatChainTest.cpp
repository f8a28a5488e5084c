// Chains as run lists: ends, breaks and loops (a looping chain keeps each
// of its clusters once, up to the link that goes back), checked case by
// case and against a plain walk on many random tables; the continuation of
// short chains and of broken folders; the guess of a lost high word.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

#include "core/MessageLine.h"
#include "fat/ChainRead.h"
#include "fat/DirReader.h"
#include "fat/FatChain.h"
#include "fat/LongName.h"
#include "fat/RunList.h"
#include "host/Heap.h"
#include "tests/fat/MountedVolume.h"
#include "tests/fat/TableLinks.h"

namespace {

using namespace fat_test;

constexpr int32_t Highest = 300;

std::vector<::Run> RunsOf(const RunList& list) {
  std::vector<::Run> runs;
  for (int32_t i = 0; i < list.Count(); ++i) {
    ::Run r;
    list.GetRun(i, r.First, r.Length);
    runs.push_back(r);
  }
  return runs;
}

TEST(FatChain, EndsBreaksAndLoops) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, uint32_t>> links;
    int32_t start;
    std::vector<::Run> runs;
    FatResult result;
  } cases[] = {
      {"5, 6, 7, 20, end", {{5, 6}, {6, 7}, {7, 20}, {20, FatEndOfChain}}, 5, {{5, 3}, {20, 1}}, FatOk},
      {"any end mark ends", {{5, FatEndFirst}}, 5, {{5, 1}}, FatOk},
      {"the highest cluster", {{Highest, FatEndOfChain}}, Highest, {{Highest, 1}}, FatOk},
      {"a cluster linking to itself", {{5, 5}}, 5, {{5, 1}}, FatNotReadable},
      {"back to the first run's start", {{5, 6}, {6, 20}, {20, 5}}, 5, {{5, 2}, {20, 1}}, FatNotReadable},
      {"back into the middle of its own run", {{5, 6}, {6, 7}, {7, 8}, {8, 6}}, 5, {{5, 4}}, FatNotReadable},
      {"back into the middle of an earlier run", {{5, 6}, {6, 7}, {7, 20}, {20, 21}, {21, 6}}, 5, {{5, 3}, {20, 2}},
       FatNotReadable},
      {"a free cluster in the chain", {{5, 6}, {6, FatFree}}, 5, {{5, 2}}, FatNotReadable},
      {"a link to cluster 1", {{5, 1}}, 5, {{5, 1}}, FatNotReadable},
      {"a link past the highest cluster", {{5, Highest + 1}}, 5, {{5, 1}}, FatNotReadable},
      {"a bad cluster mark", {{5, FatBadCluster}}, 5, {{5, 1}}, FatNotReadable},
      {"a reserved mark", {{5, FatReservedFirst}}, 5, {{5, 1}}, FatNotReadable},
      {"start 0", {}, 0, {}, FatNotReadable},
      {"a negative start", {}, -4, {}, FatNotReadable},
      {"a start past the highest cluster", {}, Highest + 1, {}, FatNotReadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> next(Highest + 2, FatFree);
    for (auto [from, to] : c.links) next[std::size_t(from)] = to;
    TableLinks links(next);
    FatVolume v = LinkedVolume(links, Highest);
    RunList runs;
    MessageLine.text[0] = 0;
    EXPECT_EQ(BuildChainRunList(v, runs, c.start), c.result);
    EXPECT_EQ(RunsOf(runs), c.runs);
    EXPECT_EQ(std::string(MessageLine.text), c.result == FatOk || c.start <= 0 ? "" : "FAT error");
  }
}

// Random chains of runs ending in an end mark, a break, or a link back
// into any cluster already passed: the runs cover the clusters a walk
// meets before it comes to a cluster a second time.
TEST(FatChain, LoopsEndWhereAWalkFirstComesBack) {
  std::mt19937 random(36);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> next(Highest + 2, FatFree);
    std::vector<int32_t> free;
    for (int32_t c = 2; c <= Highest; ++c) free.push_back(c);
    std::shuffle(free.begin(), free.end(), random);
    // The chain: runs of 1 to 4 clusters from random free places.
    std::vector<int32_t> chain;
    std::set<int32_t> used;
    const int runs = 1 + int(random() % 12);
    for (int r = 0, k = 0; r < runs && k < int(free.size()); ++r, ++k) {
      const int length = 1 + int(random() % 4);
      for (int32_t c = free[std::size_t(k)], i = 0; i < length && c <= Highest && !used.count(c); ++c, ++i) {
        chain.push_back(c);
        used.insert(c);
      }
    }
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) next[std::size_t(chain[i])] = uint32_t(chain[i + 1]);
    const int ending = int(random() % 3);
    next[std::size_t(chain.back())] = ending == 0   ? FatEndOfChain
                                      : ending == 1 ? uint32_t(chain[random() % chain.size()])
                                                    : FatFree;
    // The plain walk.
    std::vector<int32_t> walked;
    std::set<int32_t> seen;
    uint32_t c = uint32_t(chain[0]);
    while (c >= 2 && c <= uint32_t(Highest) && !seen.count(int32_t(c))) {
      walked.push_back(int32_t(c));
      seen.insert(int32_t(c));
      c = next[c];
    }
    TableLinks links(next);
    FatVolume v = LinkedVolume(links, Highest);
    RunList list;
    const FatResult result = BuildChainRunList(v, list, chain[0]);
    ASSERT_EQ(result, ending == 0 ? FatOk : FatNotReadable) << round;
    std::vector<int32_t> clusters;
    for (const ::Run& r : RunsOf(list))
      for (int32_t i = 0; i < r.Length; ++i) clusters.push_back(r.First + i);
    ASSERT_EQ(clusters, walked) << "round " << round;
  }
}

TEST(FatChain, OpenChainContinuesShortChains) {
  std::vector<uint32_t> next(Highest + 2, FatFree);
  next[10] = FatEndOfChain;
  next[Highest - 1] = FatEndOfChain;
  next[20] = 21;
  next[21] = FatEndOfChain;
  TableLinks links(next);
  FatVolume v = LinkedVolume(links, Highest, 4096);
  struct Case {
    const char* what;
    int32_t start;
    uint32_t size;
    bool opens;
    std::vector<::Run> runs;
    FatResult chain;
  } cases[] = {
      {"10000 bytes in a chain of one 4096-byte cluster", 10, 10000, true, {{10, 3}}, FatOk},
      {"a size the chain holds", 20, 8000, true, {{20, 2}}, FatOk},
      {"never past the highest cluster", Highest - 1, 100000, true, {{Highest - 1, 2}}, FatOk},
      {"a broken chain, as far as the size", 30, 5000, true, {{30, 2}}, FatNotReadable},
      {"a size past 4 GiB less a cluster", 10, 0xFFFFFFFF, true, {{10, Highest - 9}}, FatOk},
      {"cluster 0 on FAT32", 0, 100, false, {}, FatNotReadable},
      {"cluster 1", 1, 100, false, {}, FatNotReadable},
      {"past the highest cluster", Highest + 1, 100, false, {}, FatNotReadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunList runs;
    FatResult chain = 0x1234;
    EXPECT_EQ(OpenChain(v, c.start, c.size, runs, &chain), c.opens);
    EXPECT_EQ(RunsOf(runs), c.runs);
    EXPECT_EQ(chain, c.chain);
  }
  // The FAT12/16 root region is one run of cluster 0.
  v.Type = Fat16;
  RunList root;
  EXPECT_TRUE(OpenChain(v, 0, 0, root));
  EXPECT_EQ(RunsOf(root), (std::vector<::Run>{{0, 1}}));
  // No memory for the runs.
  RunList runs;
  host::FailHeapAllocation(1);
  EXPECT_FALSE(OpenChain(v, 20, 0, runs));
  host::FailHeapAllocation(0);
  EXPECT_EQ(std::string(MessageLine.text), "Not enough memory to process runs");
  EXPECT_EQ(runs.Count(), 0);
}

// The first cluster of the folder named `name` in fat12-names' root.
int32_t RootFolderCluster(FatVolume& v, const std::u16string& name) {
  RunList root;
  OpenChain(v, 0, 0, root);
  DirReader reader;
  reader.Open(v, root);
  while (reader.Next()) {
    LongName n;
    LongNameOfEntry(v, root, reader.Position(), n);
    if (reader.IsShortEntry() && std::u16string(n.Units.data(), n.Length) == name) return reader.Entry().StartCluster(v.Type);
  }
  return -1;
}

// Sets FAT12 entry `cluster` in both tables of fat12-names (table sectors 1
// and 10).
void SetFat12Entry(const ScratchImage& image, int32_t cluster, uint16_t value) {
  for (uint64_t table : {512u, 10 * 512u}) {
    const uint64_t at = table + uint64_t(cluster) * 3 / 2;
    std::ifstream in(image.path(), std::ios::binary);
    in.seekg(std::streamoff(at));
    uint8_t b[2] = {};
    in.read(reinterpret_cast<char*>(b), 2);
    uint16_t word = uint16_t(b[0] | b[1] << 8);
    word = cluster & 1 ? uint16_t((word & 0x000F) | value << 4) : uint16_t((word & 0xF000) | value);
    image.PatchNumber(at, word, 2);
  }
}

TEST(FatChain, AFolderWhoseChainBreaksOffInUseReadsOn2MiB) {
  ScratchImage image("fat12-names");
  int32_t docs = -1, old = -1;
  {
    MountedVolume v(image.path(), 512, 0);
    ASSERT_TRUE(v.ok());
    docs = RootFolderCluster(*v, u"DOCS");
    old = RootFolderCluster(*v, u"Old folder");
    RunList whole;
    EXPECT_TRUE(OpenChain(*v, docs, 0, whole));
    EXPECT_GT(whole.TotalLength(), 1) << "DOCS holds more than one cluster";
  }
  ASSERT_GT(docs, 1);
  SetFat12Entry(image, docs, 0);  // its first cluster no longer links on
  MountedVolume v(image.path(), 512, 0);
  ASSERT_TRUE(v.ok());
  RunList runs;
  FatResult chain = FatOk;
  EXPECT_TRUE(OpenChain(*v, docs, 0, runs, &chain));
  EXPECT_EQ(chain, FatNotReadable);
  EXPECT_EQ(runs.TotalLength(), std::min<int64_t>(0x200000 / 512, v->HighestCluster - docs + 1));
  // The deleted folder's chain is free too, but the folder ends inside its
  // cluster: no more is read.
  EXPECT_TRUE(OpenChain(*v, old, 0, runs, &chain));
  EXPECT_EQ(chain, FatNotReadable);
  EXPECT_EQ(runs.TotalLength(), 1);
}

TEST(FatChain, WithoutATableChainsAreContiguous) {
  MountedVolume mounted("fat12-names");
  ASSERT_TRUE(mounted.ok());
  FatVolume v = *mounted;
  v.FatSector = -1;
  RunList runs;
  EXPECT_TRUE(OpenChain(v, 100, 5000, runs));
  EXPECT_EQ(RunsOf(runs), (std::vector<::Run>{{100, 10}}));
  EXPECT_EQ(GuessStartCluster(v, 100, 5000), 100);
}

TEST(FatChain, GuessesTheLostHighWordOfADeletedFat32Entry) {
  MountedVolume v("fat32-huge");
  ASSERT_TRUE(v.ok());
  // fat32-huge.files: DELETED.BIN's first cluster, size and SHA-256.
  std::ifstream list(KitImage("fat32-huge").substr(0, KitImage("fat32-huge").size() - 4) + ".files");
  std::string name, sha;
  int32_t cluster = 0;
  uint32_t size = 0;
  list >> name >> cluster >> size >> sha;
  ASSERT_EQ(name, "DELETED.BIN");
  // Its low word names a cluster of low.bin, which is in use.
  EXPECT_EQ(GuessStartCluster(*v, uint16_t(cluster), size), cluster);
  EXPECT_EQ(Shell(Tool() + " " + VolumesOf("fat32-huge").at(0).ToolArgs() + " cat " + std::to_string(cluster) + " " +
                  std::to_string(size) + " | sha256sum"),
            sha + "  -\n");
  // Low words 0 and 1 are no clusters: the first candidate is 65536 on.
  EXPECT_EQ(GuessStartCluster(*v, 0, 100), 65536);
  // A table where every candidate is in use.
  std::vector<uint32_t> next(200000, FatEndOfChain);
  TableLinks links(next);
  FatVolume full = LinkedVolume(links, 199999);
  EXPECT_EQ(GuessStartCluster(full, 5, 100), -1);
}

}  // namespace
