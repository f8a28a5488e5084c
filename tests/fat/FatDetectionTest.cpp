// The detection of lost FAT volumes: the full scan of a disk whose MBR and
// boot sectors were zeroed against what fsstat and istat read of its five
// volumes before the damage; the geometries that subfolders give, on
// hand-made sectors; the runs of folder sectors recorded once; the sweep
// order; and the bound on one step over an unreadable area.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "disk/Partition.h"
#include "fat/DirectorySectorList.h"
#include "fat/FatDetectionScan.h"
#include "fat/FatDetector.h"
#include "fat/FatStructureLocation.h"
#include "host/Disk.h"
#include "host/Heap.h"
#include "tests/fat/FatTestVolume.h"
#include "tests/fat/LostFatFacts.h"
#include "tests/support/KitImage.h"

namespace {

using fat_test::MountedImage;
using lost_fat::ReadFacts;
using lost_fat::VolumeFacts;

const char* KindName(uint8_t kind) {
  switch (kind) {
    case FoundKindFat12: return "FAT12";
    case FoundKindFat16: return "FAT16";
    case FoundKindFat32: return "FAT32";
    default: return "unknown";
  }
}

// A disk image attached as drive 80h with a detector on it.
class DetectionDisk {
 public:
  explicit DetectionDisk(const std::string& path) {
    if (!fat_test::AttachImage(path, "", image_)) ADD_FAILURE() << image_.error;
    if (image_.disk && !CreateFatDetector(image_.disk)) ADD_FAILURE() << "no detector";
  }
  ~DetectionDisk() {
    if (image_.disk) FreePartitionList(image_.disk);
    fat_test::Unmount(image_);
  }
  FatDetector& Detector() { return *FatDetectorOf(image_.disk); }
  PhysicalDisk* Disk() { return image_.disk; }
  // The scan over the detector's range, run to its end; its steps.
  int ScanToEnd() {
    FatDetector& d = Detector();
    EXPECT_TRUE(AllocFatScanBuffer(d));
    InitFatScanOrder(d);
    int steps = 0;
    while (ScanFatChunk(d)) ++steps;
    EXPECT_EQ(d.ScanBuffer, nullptr) << "the scan's end frees its buffer";
    return steps;
  }

 private:
  MountedImage image_;
};

// ---- The kit disks ----

// What a full scan of a kit image found, kept for the tests of the run.
struct KitScan {
  std::string image;
  std::vector<FoundFatVolume> volumes;
  std::vector<int32_t> directories;
};

const KitScan& ScanOfKit(const std::string& name) {
  static std::map<std::string, KitScan> scans;
  if (auto it = scans.find(name); it != scans.end()) return it->second;
  KitScan& scan = scans[name];
  scan.image = test_support::KitImage(name);
  if (scan.image.empty()) return scan;
  DetectionDisk disk(scan.image);
  disk.ScanToEnd();
  const FatDetector& d = disk.Detector();
  scan.volumes.assign(d.Volumes.begin(), d.Volumes.begin() + d.VolumeCount);
  for (int32_t i = 0; i < d.DirectorySectors.Count(); ++i) scan.directories.push_back(d.DirectorySectors.At(i));
  return scan;
}

// lost-fat: the five volumes whose boot sectors were zeroed (but one
// backup); lost-fat-reserved: two whose boot sectors lie more than 512
// sectors below their tables.
class LostFatDisk : public testing::TestWithParam<const char*> {};

TEST_P(LostFatDisk, EveryVolumeIsFoundAsFsstatGaveItBeforeTheDamage) {
  const KitScan& scan = ScanOfKit(GetParam());
  ASSERT_FALSE(scan.image.empty());
  const std::vector<VolumeFacts> facts = ReadFacts(scan.image);
  ASSERT_FALSE(facts.empty());
  EXPECT_EQ(scan.volumes.size(), facts.size()) << "no candidate beside the volumes";
  for (const VolumeFacts& v : facts) {
    SCOPED_TRACE(v.name);
    const FoundFatVolume* found = nullptr;
    for (const FoundFatVolume& f : scan.volumes)
      if (f.DataStart == v.Number("data")) found = &f;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->SectorsPerCluster * 512, v.Number("cluster"));
    EXPECT_STREQ(KindName(found->Kind), v.values.at("type").c_str());
    EXPECT_EQ(found->FatPosition, v.Number("fat1"));
    EXPECT_TRUE(found->Fat1Found && found->Fat2Found) << "both tables";
    const std::string& root = v.values.at("root");
    if (root.starts_with("cluster:")) {
      EXPECT_EQ(found->RootCluster, std::stoi(root.substr(8)));
    } else {
      EXPECT_EQ(found->RootDirectorySector, std::stoi(root));
    }
    EXPECT_EQ(found->BootSector, v.Number("boot")) << "the boot sector where one survived";
    if (found->BootSector != -1) {
      EXPECT_EQ(found->BootSector - found->BootBackupOffset, v.Number("start")) << "a backup copy's volume start";
    }
    EXPECT_EQ(found->Hits, int32_t(v.Folders().size())) << "a hit for every subfolder, each counted once";
  }
}

TEST_P(LostFatDisk, EveryFolderRunIsListedOnceAtItsFirstSector) {
  const KitScan& scan = ScanOfKit(GetParam());
  ASSERT_FALSE(scan.image.empty());
  std::set<int32_t> expected;
  for (const VolumeFacts& v : ReadFacts(scan.image)) {
    for (int32_t s : v.Folders()) expected.insert(s);
    const std::string& root = v.values.at("root");
    expected.insert(root.starts_with("cluster:") ? int32_t(v.Number("data")) : std::stoi(root));
  }
  std::set<int32_t> listed;
  for (int32_t s : scan.directories) EXPECT_TRUE(listed.insert(s).second) << s << " twice";
  EXPECT_EQ(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(Kit, LostFatDisk, testing::Values("lost-fat", "lost-fat-reserved"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param) == "lost-fat" ? "Zeroed" : "FarReserved";
                         });

// ---- Hand-made sectors ----

constexpr uint32_t Bps = 512;
using Sector = std::array<uint8_t, Bps>;

void Put16(Sector& s, std::size_t at, uint16_t v) {
  s[at] = uint8_t(v);
  s[at + 1] = uint8_t(v >> 8);
}

void PutEntry(Sector& s, int slot, const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size) {
  const std::size_t at = std::size_t(slot) * 32;
  std::memcpy(&s[at], name11, 11);
  s[at + 11] = attributes;
  Put16(s, at + 20, uint16_t(cluster >> 16));
  Put16(s, at + 26, uint16_t(cluster));
  Put16(s, at + 28, uint16_t(size));
  Put16(s, at + 30, uint16_t(size >> 16));
}

// The first sector of a subfolder of cluster c whose parent is p.
Sector SubfolderStart(uint32_t c, uint32_t p) {
  Sector s{};
  PutEntry(s, 0, ".          ", 0x10, c, 0);
  PutEntry(s, 1, "..         ", 0x10, p, 0);
  PutEntry(s, 2, "FILE    TXT", 0x20, c + 1, 100);
  return s;
}

// A folder sector that starts no subfolder: a file and a folder entry.
Sector PlainFolder(uint32_t folderCluster = 9) {
  Sector s{};
  PutEntry(s, 0, "NOTES   TXT", 0x20, 3, 1000);
  PutEntry(s, 1, "DOCS       ", 0x10, folderCluster, 0);
  return s;
}

// A sparse image of `sectors` sectors holding the given ones.
class HandMadeDisk {
 public:
  explicit HandMadeDisk(int64_t size = 200000) : sectors_(size) {
    path_ = "/tmp/fat-detection-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++) + ".img";
  }
  ~HandMadeDisk() { std::remove(path_.c_str()); }
  void Put(int64_t at, const Sector& s) { sectors[at] = s; }
  std::string Write() {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    for (const auto& [at, s] : sectors) {
      out.seekp(std::streamoff(at * Bps));
      out.write(reinterpret_cast<const char*>(s.data()), Bps);
    }
    out.close();
    EXPECT_EQ(::truncate(path_.c_str(), off_t(sectors_ * Bps)), 0);
    return path_;
  }
  std::map<int64_t, Sector> sectors;

 private:
  int64_t sectors_;
  std::string path_;
  static inline int counter_ = 0;
};

// Records the sector at `at` (a subfolder start) as the scan would.
void Record(DetectionDisk& disk, HandMadeDisk& image, int64_t at) {
  const Sector& s = image.sectors.at(at);
  RecordDirectoryCluster(disk.Detector(), s, int32_t(at), s[0] == '.' && s[32] == '.');
}

TEST(FatGeometry, SubfoldersGiveTheirVolumesGeometry) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, Sector>> sectors;
    std::vector<int64_t> recorded;  // in order
    int volumes;                    // candidates after them
    uint16_t spc;                   // of the last one
    int32_t dataStart;
    int32_t hits;
  };
  const Case cases[] = {
      // "." 50, ".." 7 at 10000: k = 1 gives the data start 9952 and the
      // parent's first sector 9957, which names cluster 7.
      {"a parent found with one sector a cluster",
       {{10000, SubfolderStart(50, 7)}, {9957, SubfolderStart(7, 0)}},
       {10000},
       1, 1, 9952, 1},
      {"a parent found with four",
       {{10000, SubfolderStart(50, 7)}, {9957, SubfolderStart(8, 0)}, {9828, SubfolderStart(7, 0)}},
       {10000},
       1, 4, 9808, 1},
      {"a parent that is not there", {{10000, SubfolderStart(50, 7)}}, {10000}, 0, 0, 0, 0},
      {"a \"..\" that names the folder itself",
       {{10000, SubfolderStart(50, 50)}, {9951, SubfolderStart(50, 0)}},
       {10000},
       0, 0, 0, 0},
      // ".." 0 on FAT32: the root folder in cluster 2, at the first k whose
      // data start is a folder sector after a sector that is none. At
      // k = 2 the data start 9994 lies inside a folder (9993 is one too).
      {"a first-level subfolder of a FAT32 root in cluster 2",
       {{10000, SubfolderStart(5, 0)}, {9994, PlainFolder()}, {9993, PlainFolder()}, {9976, PlainFolder()}},
       {10000},
       1, 8, 9976, 1},
      // FAT16: the root region lies before the data start 50000; two
      // first-level subfolders give the cluster size, one alone does not.
      {"one first-level subfolder of a FAT16 root",
       {{50004, SubfolderStart(3, 0)}, {49968, PlainFolder()}},
       {50004},
       0, 0, 0, 0},
      {"two first-level subfolders of a FAT16 root",
       {{50004, SubfolderStart(3, 0)}, {50020, SubfolderStart(7, 0)}, {49968, PlainFolder()}},
       {50004, 50020},
       1, 4, 50000, 2},
      // A cluster number of 28 bits far beyond the sector: no product of 32
      // bits wraps into a data start.
      {"a cluster far beyond its sector",
       {{10000, SubfolderStart(0x0FFFFFFF, 0x0FFFFFFE)}, {9957, SubfolderStart(0x0FFFFFFE, 0)}},
       {10000},
       0, 0, 0, 0},
      {"a subfolder met twice counts once",
       {{10000, SubfolderStart(50, 7)}, {9957, SubfolderStart(7, 0)}, {10020, SubfolderStart(70, 7)}},
       {10000, 10020, 10020, 10000},
       1, 1, 9952, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandMadeDisk image;
    for (const auto& [at, s] : c.sectors) image.Put(at, s);
    DetectionDisk disk(image.Write());
    for (int64_t at : c.recorded) Record(disk, image, at);
    const FatDetector& d = disk.Detector();
    ASSERT_EQ(d.VolumeCount, c.volumes);
    if (c.volumes) {
      const FoundFatVolume& v = d.Volumes[size_t(c.volumes - 1)];
      EXPECT_EQ(v.SectorsPerCluster, c.spc);
      EXPECT_EQ(v.DataStart, c.dataStart);
      EXPECT_EQ(v.Hits, c.hits);
    }
  }
}

TEST(FatGeometry, AFittingSubfolderIsAHitAndThe33rdGeometryIsDropped) {
  HandMadeDisk image;
  image.Put(10000, SubfolderStart(50, 7));
  image.Put(9957, SubfolderStart(7, 0));
  DetectionDisk disk(image.Write());
  FatDetector& d = disk.Detector();
  for (int i = 0; i < 3; ++i) AddFoundFatVolume(d, 8, 5000 + 1000 * i);
  // Cluster 102 at 7000 + 100 × 8: candidate 2's geometry.
  const Sector fits = SubfolderStart(102, 7);
  RecordDirectoryCluster(d, fits, 7800, true);
  EXPECT_EQ(d.VolumeCount, 3);
  EXPECT_EQ(d.Volumes[2].Hits, 2);
  EXPECT_EQ(d.Volumes[0].Hits, 1);
  for (int i = 3; i < MaxFoundFatVolumes; ++i) AddFoundFatVolume(d, 16, 100 + i);
  ASSERT_EQ(d.VolumeCount, MaxFoundFatVolumes);
  Record(disk, image, 10000);
  EXPECT_EQ(d.VolumeCount, MaxFoundFatVolumes);
  EXPECT_EQ(d.DirectorySectors.Count(), 2) << "the sectors are listed all the same";
}

TEST(FatScan, FolderRunsAreRecordedOnceAtTheirFirstSector) {
  HandMadeDisk image(20000);
  // A run inside a chunk, one that starts a subfolder and runs over a
  // chunk's end, and one of plain sectors over another chunk's end.
  for (int64_t s = 1000; s < 1005; ++s) image.Put(s, PlainFolder());
  image.Put(1020, SubfolderStart(60, 0));
  for (int64_t s = 1021; s < 1031; ++s) image.Put(s, PlainFolder());
  for (int64_t s = 4090; s < 4101; ++s) image.Put(s, PlainFolder());
  DetectionDisk disk(image.Write());
  disk.ScanToEnd();
  const DirectorySectorList& list = disk.Detector().DirectorySectors;
  std::set<int32_t> listed;
  for (int32_t i = 0; i < list.Count(); ++i) listed.insert(list.At(i));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(listed, (std::set<int32_t>{1000, 1020, 4090}));
}

TEST(FatScan, TheSweepsGoFromCoarseToFineAndCoverTheRange) {
  struct Case {
    int32_t first, last, chunk;
    int32_t firstStep;
  };
  for (const Case& c : {Case{0, 999999, 128, 524288}, Case{0, 199, 128, 128}, Case{1000, 70000, 128, 65536},
                        Case{77777, 100000, 32, 16384}}) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    FatScanSweep s = FirstFatSweep(c.first, c.last, c.chunk);
    EXPECT_EQ(s.Step, c.firstStep);
    std::vector<int> reads(size_t(c.last - c.first + 1));
    FatScanSweep last = s;
    while (s.Step >= c.chunk) {
      last = s;
      for (int64_t p = s.SweepStart; p <= c.last; p += s.Step)
        for (int64_t x = std::max<int64_t>(p, c.first); x < p + c.chunk && x <= c.last; ++x) ++reads[size_t(x - c.first)];
      s = NextFatSweep(s, c.first);
    }
    EXPECT_EQ(last.Step, c.chunk);
    EXPECT_EQ(last.SweepStart % c.chunk, c.chunk / 2) << "the last sweep reads at odd multiples of half a chunk";
    for (size_t i = 0; i < reads.size(); ++i) {
      ASSERT_GE(reads[i], 1) << "sector " << c.first + int64_t(i) << " is never read";
      ASSERT_LE(reads[i], 2) << "sector " << c.first + int64_t(i);
    }
  }
}

// The FAT32 root search climbs from the data start over sectors it cannot
// read; behind an unreadable area it stops after cluster 2, and the tables
// and the boot sector below are still found.
TEST(FatLocation, AnUnreadableDataAreaHoldsNoStepLong) {
  const std::string image = test_support::KitImage("lost-fat");
  ASSERT_FALSE(image.empty());
  VolumeFacts s1;
  for (const VolumeFacts& v : ReadFacts(image))
    if (v.name == "fat32-s1") s1 = v;
  DetectionDisk disk(image);
  const auto data = int32_t(s1.Number("data"));
  host::AddUnreadableSectors(fat_test::TestDrive, uint64_t(data), uint64_t(data) + 200000);
  host::ClearDiskCallLog();
  FatDetector& d = disk.Detector();
  AddFoundFatVolume(d, 1, data);
  EXPECT_LT(host::DiskCallLog().size() + host::DiskCallLog().dropped(), 5000u);
  const FoundFatVolume& v = d.Volumes[0];
  EXPECT_EQ(v.RootCluster, -1);
  EXPECT_EQ(v.FatPosition, s1.Number("fat1"));
  EXPECT_TRUE(v.Fat1Found && v.Fat2Found);
  EXPECT_EQ(v.BootSector, s1.Number("boot"));
  EXPECT_EQ(v.Kind, FoundKindFat32);
}

TEST(DirectorySectorList, HoldsMoreThanOneHeapBlockEachSectorOnce) {
  DirectorySectorList list;
  constexpr int32_t Count = 40000;  // 160,000 bytes of sectors
  for (int32_t i = 0; i < Count; ++i) ASSERT_EQ(list.Add(i * 7 + 3), DirectorySectorList::AddResult::Added);
  for (int32_t i = 0; i < Count; i += 999) EXPECT_EQ(list.Add(i * 7 + 3), DirectorySectorList::AddResult::Present);
  EXPECT_EQ(list.Count(), Count);
  EXPECT_EQ(list.At(0), 3);
  EXPECT_EQ(list.At(Count - 1), (Count - 1) * 7 + 3);
  EXPECT_EQ(list.At(Count), -1);
  EXPECT_TRUE(list.Contains(7 * 1234 + 3));
  EXPECT_FALSE(list.Contains(7 * 1234 + 4));
  list.Free();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Contains(3));
}

}  // namespace
