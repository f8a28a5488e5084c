// Reading through runs: pieces at the edges of runs and of 64 KiB clusters
// against icat, a read that passes the chain's end, holes, clusters past
// the volume, the FAT12/16 root region, unreadable sectors and refused
// writes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/MessageLine.h"
#include "fat/ChainRead.h"
#include "fat/FatChain.h"
#include "fat/RunList.h"
#include "host/Disk.h"
#include "tests/fat/MountedVolume.h"

namespace {

using namespace fat_test;

struct Read {
  FatResult result;
  std::string bytes;  // what the buffer holds: all that was asked
  uint16_t count;
  bool advanced;      // the buffer moved on by the count
};

Read ReadAt(FatVolume& v, const RunList& runs, uint64_t offset, uint16_t count, uint8_t fill = 0xAA) {
  std::string buffer(count, char(fill));
  IoRequest request{0, reinterpret_cast<uint8_t*>(buffer.data()), count};
  const FatResult r = ReadChainBytes(v, runs, offset, request);
  return {r, buffer, request.Count, request.Buffer == reinterpret_cast<uint8_t*>(buffer.data()) + request.Count};
}

// The first cluster of a kit file as our listing gives it.
int32_t ClusterOf(const KitVolume& kit, const std::string& name) {
  std::istringstream out(Shell(Tool() + " " + kit.ToolArgs() + " ls /"));
  std::string line;
  while (std::getline(out, line)) {
    const std::size_t tab = line.rfind('\t');
    if (line.substr(tab + 1) == name) return std::stoi(line.substr(4, line.find('\t', 4) - 4));
  }
  return -1;
}

// Every read of a fragmented file and of a file over 64 KiB clusters whose
// edges lie near a run's or a cluster's edge.
TEST(ChainRead, PiecesAtTheEdgesOfRunsAndClusters) {
  struct File {
    KitVolume kit;
    const char* name;
  };
  const KitVolume clusters64k = VolumesOf("fat-clusters").back();
  for (const File& f : {File{VolumesOf("fat16-s2048").at(0), "Fragmented file.bin"},
                        File{VolumesOf("fat32-s1024").at(0), "Fragmented file.bin"},
                        File{clusters64k, "Spans clusters.bin"}}) {
    SCOPED_TRACE(f.kit.name);
    const std::string data = Shell(Tool() + " " + f.kit.ToolArgs() + " cat " + Quote(std::string("/") + f.name));
    std::string icat;
    for (const FlsEntry& e : FlsEntries(f.kit))
      if (e.parent.empty() && e.name == f.name) icat = Shell("icat " + f.kit.Sleuth() + " " + std::to_string(e.inode));
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(data, icat);
    MountedVolume v(f.kit);
    ASSERT_TRUE(v.ok());
    RunList runs;
    ASSERT_TRUE(OpenChain(*v, ClusterOf(f.kit, f.name), uint32_t(data.size()), runs));
    const uint64_t bpc = v->BytesPerCluster;
    const uint64_t chain = uint64_t(runs.TotalLength()) * bpc;
    for (uint64_t edge = 0; edge <= chain; edge += bpc) {
      for (int64_t before : {-4097, -100, -1, 0, 1}) {
        if (int64_t(edge) + before < 0) continue;
        for (uint16_t count : {uint16_t(1), uint16_t(100), uint16_t(4097), uint16_t(65535)}) {
          const uint64_t at = uint64_t(int64_t(edge) + before);
          const Read r = ReadAt(*v, runs, at, count);
          const uint64_t inside = at >= chain ? 0 : std::min<uint64_t>(count, chain - at);
          SCOPED_TRACE("at " + std::to_string(at) + " count " + std::to_string(count));
          ASSERT_EQ(r.result, FatOk);
          ASSERT_EQ(r.count, inside);
          ASSERT_TRUE(r.advanced);
          // Past the file's size the cluster's slack follows; past the chain, zeros.
          const uint64_t known = at >= data.size() ? 0 : std::min<uint64_t>(inside, data.size() - at);
          if (known > 0) {
            ASSERT_EQ(r.bytes.substr(0, known), data.substr(at, known));
          }
          ASSERT_EQ(r.bytes.substr(inside), std::string(count - inside, '\0'));
        }
      }
    }
  }
}

TEST(ChainRead, PastTheEndHolesAndThePastTheVolume) {
  MountedVolume v("fat16-s2048");  // 4096-byte clusters
  ASSERT_TRUE(v.ok());
  const int32_t piece = ClusterOf(VolumesOf("fat16-s2048").at(0), "PIECE1.BIN");
  RunList one;
  ASSERT_TRUE(one.Append(piece, 1));
  // 100 bytes at 4090 of a chain of one cluster: 6 bytes, the rest zeros.
  Read r = ReadAt(*v, one, 4090, 100);
  EXPECT_EQ(r.result, FatOk);
  EXPECT_EQ(r.count, 6);
  EXPECT_TRUE(r.advanced);
  EXPECT_EQ(r.bytes.substr(6), std::string(94, '\0'));
  r = ReadAt(*v, one, 4096, 100);
  EXPECT_EQ(r.result, FatOk);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.bytes, std::string(100, '\0'));

  // A hole reads as zeros, counts, and says so.
  RunList holes;
  ASSERT_TRUE(holes.Append(piece, 1));
  ASSERT_TRUE(holes.Append(-1, 2));
  ASSERT_TRUE(holes.Append(piece + 1, 1));
  r = ReadAt(*v, holes, 4000, 9000);
  EXPECT_EQ(r.result, FatNotReadable);
  EXPECT_EQ(r.count, 9000);
  EXPECT_EQ(r.bytes.substr(96, 8192), std::string(8192, '\0'));
  EXPECT_EQ(r.bytes.substr(0, 96), ReadAt(*v, one, 4000, 96).bytes);

  // A run past the highest cluster.
  RunList past;
  ASSERT_TRUE(past.Append(v->HighestCluster, 2));
  MessageLine.text[0] = 0;
  r = ReadAt(*v, past, 4000, 200);
  EXPECT_EQ(r.result, FatBeyondVolume);
  EXPECT_EQ(std::string(MessageLine.text), "read/write beyond the end of volume");
  EXPECT_EQ(r.count, 200);
  EXPECT_EQ(r.bytes, std::string(200, '\0'));
  EXPECT_EQ(ReadAt(*v, past, 0, 100).result, FatOk) << "the highest cluster itself is the volume's";
}

TEST(ChainRead, TheRootRegion) {
  const KitVolume kit = VolumesOf("fat12-names").at(0);
  MountedVolume v(kit);
  ASSERT_TRUE(v.ok());
  RunList root;
  ASSERT_TRUE(OpenChain(*v, 0, 0, root));
  std::ifstream image(kit.image, std::ios::binary);
  std::string raw(14 * 512, '\0');
  image.seekg(19 * 512);
  image.read(raw.data(), std::streamsize(raw.size()));
  Read r = ReadAt(*v, root, 0, uint16_t(raw.size()));
  EXPECT_EQ(r.result, FatOk);
  EXPECT_EQ(r.bytes, raw);
  // A read that runs into the data area gets the region's part.
  r = ReadAt(*v, root, raw.size() - 10, 100);
  EXPECT_EQ(r.result, FatOk);
  EXPECT_EQ(r.count, 10);
  EXPECT_TRUE(r.advanced);
  EXPECT_EQ(r.bytes, raw.substr(raw.size() - 10) + std::string(90, '\0'));
  r = ReadAt(*v, root, raw.size(), 100);
  EXPECT_EQ(r.result, FatNotReadable);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.bytes, std::string(100, '\0'));
}

TEST(ChainRead, UnreadableSectorsAndWrites) {
  const KitVolume kit = VolumesOf("fat12-names").at(0);
  MountedVolume v(kit);
  ASSERT_TRUE(v.ok());
  RunList big, root;
  ASSERT_TRUE(OpenChain(*v, 2, 0, big));  // "Big spanning file.bin": clusters 2-401
  ASSERT_TRUE(OpenChain(*v, 0, 0, root));
  const std::string before = Shell(Tool() + " " + kit.ToolArgs() + " cat " + Quote("/Big spanning file.bin")).substr(0, 2048);
  host::AddDiskFault(TestDrive, host::DiskFault{34, 34});  // cluster 3, not read yet
  Read r = ReadAt(*v, big, 0, 2048);
  EXPECT_EQ(r.result, FatNotReadable);
  EXPECT_EQ(r.count, 2048);
  EXPECT_EQ(r.bytes.substr(0, 512), before.substr(0, 512));
  EXPECT_EQ(r.bytes.substr(512, 512), std::string(512, '\0'));
  EXPECT_EQ(r.bytes.substr(1024), before.substr(1024));
  host::ClearDiskFaults(TestDrive);
  // Nothing here writes: the caller's bytes stay.
  for (const RunList* runs : {&big, &root}) {
    std::string buffer(100, 'w');
    IoRequest request{1, reinterpret_cast<uint8_t*>(buffer.data()), 100};
    EXPECT_EQ(ReadChainBytes(*v, *runs, 0, request), FatNotReadable);
    EXPECT_EQ(buffer, std::string(100, 'w'));
  }
}

}  // namespace
