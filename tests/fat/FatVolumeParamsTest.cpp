// Mount parameters from boot sectors, their check rule by rule against a
// disk, the look at the root folder, and the geometry of the opened volume.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include "core/MessageLine.h"
#include "fat/FatLayout.h"
#include "fat/FatVolume.h"
#include "host/Disk.h"
#include "tests/fat/MountedVolume.h"

namespace {

using namespace fat_test;

// The defaults describe a 1.44 MB floppy: 2880 sectors, of which 1 + 2 * 9 + 14 are reserved,
// tables and root folder, leaving 2847 clusters. A case names only the values it changes.
struct BootValues {
  uint32_t bps = 512, spc = 1, reserved = 1, fats = 2, rootEntries = 224, total16 = 2880, spf16 = 9, total32 = 0,
           spf32 = 0, rootCluster = 0;
};

// Fills in just the fields below and leaves the other bytes zero, the closing signature included,
// so the cases show that the values are taken without one.
std::array<uint8_t, 512> Boot(const BootValues& b) {
  std::array<uint8_t, 512> s{};
  const auto put = [&](const FatField& f, uint32_t v) {
    // Writes little-endian and only as many bytes as the field has: 2880 is 0x0B40 and is stored
    // as 40 0B. Higher bytes of a value too wide for its field are dropped.
    for (uint16_t i = 0; i < f.Size; ++i) s[f.Offset + i] = uint8_t(v >> (8 * i));
  };
  put(FatBootSector::BytesPerSector, b.bps);
  put(FatBootSector::SectorsPerCluster, b.spc);
  put(FatBootSector::ReservedSectors, b.reserved);
  put(FatBootSector::FatCount, b.fats);
  put(FatBootSector::RootEntries, b.rootEntries);
  put(FatBootSector::TotalSectors16, b.total16);
  put(FatBootSector::SectorsPerFat16, b.spf16);
  put(FatBootSector::TotalSectors32, b.total32);
  put(FatBootSector::SectorsPerFat32, b.spf32);
  put(FatBootSector::RootCluster, b.rootCluster);
  return s;
}

// The type follows from the number of clusters alone. With no root entries and one FAT, 4097 - 1 -
// 12 = 4084 is the last count of FAT12, and 65781 - 1 - 256 = 65524 the last of FAT16; one sector
// more tips each over.
TEST(FatParams, FromBootSectors) {
  struct Case {
    const char* what;
    BootValues boot;
    uint16_t bps, spc, type;
    // The totals are signed, so a 32-bit count from 0x80000000 up arrives negative; the function
    // passes it on, and refusing it is left to the later check.
    int32_t total, spf, rootCluster;
  } cases[] = {
      {"a 1.44 MB floppy", {.rootCluster = 7}, 512, 1, Fat12, 2880, 9, 0},
      {"bytes per sector 3000 becomes 512", {.bps = 3000}, 512, 1, Fat12, 2880, 9, 0},
      {"bytes per sector 16 becomes 512", {.bps = 16}, 512, 1, Fat12, 2880, 9, 0},
      {"2048-byte sectors", {.bps = 2048}, 2048, 1, Fat12, 2880, 9, 0},
      {"0 sectors per cluster becomes 1", {.spc = 0}, 512, 1, Fat12, 2880, 9, 0},
      // reserved 1, one FAT of 12 sectors, no root entries: total - 13 clusters
      {"4084 clusters: FAT12", {.fats = 1, .rootEntries = 0, .total16 = 4097, .spf16 = 12}, 512, 1, Fat12, 4097, 12, 0},
      {"4085 clusters: FAT16", {.fats = 1, .rootEntries = 0, .total16 = 4098, .spf16 = 12}, 512, 1, Fat16, 4098, 12, 0},
      {"65524 clusters: FAT16",
       {.fats = 1, .rootEntries = 0, .total16 = 0, .spf16 = 256, .total32 = 65781, .rootCluster = 2},
       512, 1, Fat16, 65781, 256, 0},
      {"65525 clusters: FAT32, the root cluster read",
       {.fats = 1, .rootEntries = 0, .total16 = 0, .spf16 = 0, .total32 = 65782, .spf32 = 256, .rootCluster = 2},
       512, 1, Fat32, 65782, 256, 2},
      {"reserved sectors not below the total: 0 clusters", {.reserved = 2880}, 512, 1, Fat12, 2880, 9, 0},
      {"total / FATs not above sectors per FAT: 0 clusters",
       {.total16 = 0, .spf16 = 0, .total32 = 200000, .spf32 = 100000},
       512, 1, Fat12, 200000, 100000, 0},
      {"a 32-bit total above the signed range comes out negative",
       {.total16 = 0, .spf16 = 0, .total32 = 0x80000000u, .spf32 = 0x1000, .rootCluster = 2},
       512, 1, Fat12, INT32_MIN, 0x1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatVolumeParams p;
    // The start sector 63 comes from the caller and not from the boot sector, and must come back
    // unchanged, just as the active FAT must be 1 in every case.
    FatParamsFromBootSector(63, Boot(c.boot), p);
    EXPECT_EQ(p.BytesPerSector, c.bps);
    EXPECT_EQ(p.SectorsPerCluster, c.spc);
    EXPECT_EQ(p.Type, c.type);
    EXPECT_EQ(p.TotalSectors, c.total);
    EXPECT_EQ(p.SectorsPerFat, c.spf);
    // Read from the boot sector only for FAT32: the floppy case puts 7 there and still expects 0.
    EXPECT_EQ(p.RootCluster, c.rootCluster);
    EXPECT_EQ(p.StartSector, 63);
    EXPECT_EQ(p.ActiveFat, 1);
  }
  // A boot sector cut short reads as zeros where it ends.
  FatVolumeParams p;
  // 21 bytes end just after the 16-bit total at offsets 19 and 20. The sectors per FAT at offset
  // 22 are cut off, so the total is still read while they come out as 0.
  const auto boot = Boot({});
  FatParamsFromBootSector(0, std::span(boot).first(21), p);
  EXPECT_EQ(p.TotalSectors, 2880);
  EXPECT_EQ(p.SectorsPerFat, 0);
}

// A disk attached from a kit image, with the parameters its boot sector gives.
class KitDisk {
 public:
  // Stops short of the mount check and of opening a volume, so that tests can spoil the parameters
  // first. The boot sector is read at sector 0, which suits images whose volume starts there.
  explicit KitDisk(const std::string& name) : v_(VolumesOf(name).at(0)) {
    ok_ = AttachImage(v_.image, v_.sectorSize != 512 ? "ss=" + std::to_string(v_.sectorSize) : "", m_);
    if (!ok_) {
      ADD_FAILURE() << m_.error;
      return;
    }
    // Has to hold a whole sector of the disk, so 4096 bytes is the largest sector size this can
    // take.
    std::array<uint8_t, 4096> boot{};
    ReadDiskBytes(m_.disk, 0, 0, boot.data(), m_.disk->SectorSize);
    FatParamsFromBootSector(0, std::span(boot).first(m_.disk->SectorSize), params_);
  }
  // Unmount detaches every disk and each KitDisk uses TestDrive, so no two of them may live at the
  // same time.
  ~KitDisk() {
    if (ok_) Unmount(m_);
  }
  bool ok() const { return ok_; }
  PhysicalDisk* disk() const { return m_.disk; }
  // Returned by value: a test may change its copy and the next case still starts from what the
  // boot sector gave.
  FatVolumeParams params() const { return params_; }

 private:
  KitVolume v_;
  MountedImage m_;
  FatVolumeParams params_;
  bool ok_ = false;
};

struct Verdict {
  bool passed = false, corrected = false, rootError = false;
  std::string message;
};
// The check writes its corrections into `p`, which is the caller's own set, so callers can look at
// the mended values and validate them again.
Verdict Validate(PhysicalDisk* disk, FatVolumeParams& p) {
  Verdict v;
  // The message line is shared and keeps its text between calls; emptied first, it cannot show the
  // message of an earlier check.
  MessageLine.text[0] = 0;
  v.passed = FatValidateVolumeParams(disk, p, v.corrected, v.rootError);
  v.message = MessageLine.text;
  return v;
}

// Each rule on its own, on the floppy of fat12-names (2880 sectors) or the
// FAT32 of fat32-names, and what the parameters look like after it fired.
TEST(FatParams, EachRuleWithItsMessageAndFlags) {
  // In rule 7's last case 2847 reserved sectors, 18 of tables and 14 of root folder make 2879 of
  // 2880, which leaves one cluster and is still refused. With 2870 reserved sectors the sum is
  // 2902, past the end of the disk.
  struct Case {
    const char* what;
    const char* image;
    void (*mutate)(FatVolumeParams&);
    const char* message;
    // Says whether the check claims a correction, not whether the set is now good: the cases for
    // file system 3 and for the start sector expect it along with a null `after`.
    bool corrected;
    // Looks at the parameters after the check; null where there is nothing to look at. It is a
    // plain function pointer, so these lambdas cannot capture.
    bool (*after)(const FatVolumeParams&);
  } cases[] = {
      {"1: sector size", "fat12-names", [](FatVolumeParams& p) { p.BytesPerSector = 1024; },
       "Invalid sector size was corrected", true, [](const FatVolumeParams& p) { return p.BytesPerSector == 512; }},
      {"2: sectors per cluster 3", "fat12-names", [](FatVolumeParams& p) { p.SectorsPerCluster = 3; },
       "Valid sectors per cluster values are 1,2,4,8,16,32,64,128", false, nullptr},
      {"2: sectors per cluster 256", "fat12-names", [](FatVolumeParams& p) { p.SectorsPerCluster = 256; },
       "Valid sectors per cluster values are 1,2,4,8,16,32,64,128", false, nullptr},
      {"3: file system 3", "fat12-names", [](FatVolumeParams& p) { p.Type = 3; },
       "Set correct File System value (0: FAT12  1: FAT16  2: FAT32)", true, nullptr},
      {"4: start at the disk's end", "fat12-names", [](FatVolumeParams& p) { p.StartSector = 2880; },
       "Start sector must be in range 0..2879", true, nullptr},
      {"4: negative start", "fat12-names", [](FatVolumeParams& p) { p.StartSector = -1; },
       "Start sector must be in range 0..2879", true, nullptr},
      {"5: no FAT", "fat12-names", [](FatVolumeParams& p) { p.FatCount = 0; }, "Invalid FATs number was set to 2", true,
       [](const FatVolumeParams& p) { return p.FatCount == 2; }},
      {"5: four FATs", "fat12-names", [](FatVolumeParams& p) { p.FatCount = 4; }, "Invalid FATs number was set to 2",
       true, [](const FatVolumeParams& p) { return p.FatCount == 2; }},
      {"6: root entries on FAT32", "fat32-names", [](FatVolumeParams& p) { p.RootEntries = 16; },
       "Root entries number was set to 0 (FAT32 not uses)", true,
       [](const FatVolumeParams& p) { return p.RootEntries == 0; }},
      {"no sectors per FAT", "fat12-names", [](FatVolumeParams& p) { p.SectorsPerFat = 0; },
       "Sectors per FAT must be above 0", false, nullptr},
      {"7: reserved sectors filling the disk", "fat12-names", [](FatVolumeParams& p) { p.ReservedSectors = 2870; },
       "(res.secs+fatsnum*fatsize+entriesnum*32/512) is too big value", false, nullptr},
      // 2 x 0x7FFFFFF0 sectors of tables: a product that 32 bits cannot hold.
      {"7: tables larger than 32 bits count", "fat32-names", [](FatVolumeParams& p) { p.SectorsPerFat = 0x7FFFFFF0; },
       "(res.secs+fatsnum*fatsize+entriesnum*32/512) is too big value", false, nullptr},
      {"7: room for one cluster only", "fat12-names", [](FatVolumeParams& p) { p.ReservedSectors = 2880 - 33; },
       "(res.secs+fatsnum*fatsize+entriesnum*32/512) is too big value", false, nullptr},
      {"9a: total 0 takes what the FAT and the disk allow", "fat12-names",
       [](FatVolumeParams& p) { p.TotalSectors = 0; }, "Total sectors number was decreased", true,
       [](const FatVolumeParams& p) { return p.TotalSectors == 2880; }},
      {"9a: total past the disk", "fat12-names", [](FatVolumeParams& p) { p.TotalSectors = 3000; },
       "Total sectors number was decreased", true, [](const FatVolumeParams& p) { return p.TotalSectors == 2880; }},
      {"9a: total past what a small FAT describes", "fat12-names",
       [](FatVolumeParams& p) { p.SectorsPerFat = 1; }, "Total sectors number was decreased", true,
       // 341 entries less 2 clusters, after 1 + 2 + 14 sectors
       [](const FatVolumeParams& p) { return p.TotalSectors == 339 + 17; }},
      {"9b: total within the metadata", "fat12-names", [](FatVolumeParams& p) { p.TotalSectors = 34; },
       "Total sectors number was increased", true, [](const FatVolumeParams& p) { return p.TotalSectors == 2880; }},
      {"10: a root cluster on FAT12", "fat12-names", [](FatVolumeParams& p) { p.RootCluster = 5; },
       "root cluster was set to 0 (FAT12, FAT16 not use)", true,
       [](const FatVolumeParams& p) { return p.RootCluster == 0; }},
      {"11: FAT32 root cluster 1", "fat32-names", [](FatVolumeParams& p) { p.RootCluster = 1; },
       "Invalid root cluster number was set to 2", true, [](const FatVolumeParams& p) { return p.RootCluster == 2; }},
      {"11: FAT32 root cluster past the highest", "fat32-names", [](FatVolumeParams& p) { p.RootCluster = 73142; },
       "Invalid root cluster number was set to 2", true, [](const FatVolumeParams& p) { return p.RootCluster == 2; }},
      {"12: active FAT 3 of 2", "fat12-names", [](FatVolumeParams& p) { p.ActiveFat = 3; },
       "Invalid active FAT number was set to 1 (0 - without FAT)", true,
       [](const FatVolumeParams& p) { return p.ActiveFat == 1; }},
      {"two rules: only the first fires", "fat12-names",
       [](FatVolumeParams& p) {
         // Both values are wrong, but the check ends at the first rule that fires: FatCount is
         // still 0 afterwards. That is why mounting repeats the check round after round.
         p.SectorsPerCluster = 3;
         p.FatCount = 0;
       },
       "Valid sectors per cluster values are 1,2,4,8,16,32,64,128", false,
       [](const FatVolumeParams& p) { return p.FatCount == 0; }},
  };
  // Held across the cases, so that neighbours on the same image share one attached disk; a change
  // of image attaches anew.
  std::optional<KitDisk> disk;
  std::string mounted;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (mounted != c.image) {
      // The old disk must go before the new one is attached. Both use the same drive, and an old
      // one torn down later would detach the new one too.
      disk.reset();
      disk.emplace(c.image);
      mounted = c.image;
    }
    ASSERT_TRUE(disk->ok());
    FatVolumeParams p = disk->params();
    c.mutate(p);
    const Verdict v = Validate(disk->disk(), p);
    // Even a set that was put right does not pass in the same call; the caller has to take the
    // corrected values and ask again.
    EXPECT_FALSE(v.passed);
    EXPECT_EQ(v.message, c.message);
    EXPECT_EQ(v.corrected, c.corrected);
    EXPECT_FALSE(v.rootError);
    // Also skips the second validation, so the cases for file system 3 and for the start sector
    // end here although they report a correction.
    if (!c.after) continue;
    EXPECT_TRUE(c.after(p));
    // A mended set passes, once the corrections have been taken.
    if (c.corrected) {
      // Runs on the same `p`, with the corrections in it, so this shows that one correction was
      // enough and brought no other rule into play.
      EXPECT_TRUE(Validate(disk->disk(), p).passed);
    }
  }
}

// 128 is an allowed number by itself, but 128 * 1024 is 131072 bytes. 64 * 1024 is 65536 bytes,
// which this rule must let through.
TEST(FatParams, ClusterSizeOf128SectorsOf1024BytesIsTooLarge) {
  KitDisk disk("fat32-s1024");
  ASSERT_TRUE(disk.ok());
  FatVolumeParams p = disk.params();
  p.SectorsPerCluster = 128;
  EXPECT_EQ(Validate(disk.disk(), p).message, "Valid sectors per cluster values are 1,2,4,8,16,32,64,128");
  p.SectorsPerCluster = 64;
  // Asks only that this rule stays silent. Another may still object, since the cluster size no
  // longer fits the rest of the parameters.
  EXPECT_NE(Validate(disk.disk(), p).message, "Valid sectors per cluster values are 1,2,4,8,16,32,64,128");
}

// The last rule: the root folder must look like one.
TEST(FatParams, RootFolderCheck) {
  struct Case {
    const char* what;
    const char* image;
    void (*damage)(const ScratchImage&);
    // Sector 0 cannot be made faulty this way, because 0 stands for no fault.
    uint64_t faultySector;  // a sector that cannot be read, 0 for none
    bool passes;
  } cases[] = {
      {"a label-only root (a fresh floppy)", "floppy", nullptr, 0, true},
      {"an empty FAT16 root", "fat16-s2048",
       [](const ScratchImage& s) { s.Patch(8 * 2048, std::string(8 * 2048, '\0')); }, 0, true},
      {"an empty FAT32 root", "fat32-s1024", [](const ScratchImage& s) { s.Patch(668 * 1024, std::string(1024, '\0')); },
       0, true},
      {"a first root sector that cannot be read", "fat12-names", nullptr, 19, true},
      {"a root of text", "fat12-names", [](const ScratchImage& s) { s.Patch(19 * 512, std::string(512, 'x')); }, 0,
       false},
      {"a root that starts as a subfolder", "fat12-names",
       [](const ScratchImage& s) {
         // A folder entry has its name in 11 bytes, here a dot padded with blanks, and its
         // attributes in the twelfth, where 0x10 marks a folder. Sector 19 is the root's first,
         // after 1 reserved sector and 18 of tables.
         s.Patch(19 * 512, ".          \x10");
         // Entries are 32 bytes long, so this is the second one; "." followed by ".." is how a
         // subfolder begins.
         s.Patch(19 * 512 + 32, "..         \x10");
       },
       0, false},
      {"a FAT32 root cluster that is a subfolder's", "fat32-names",
       [](const ScratchImage& s) { s.PatchNumber(44, 3, 4); }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchImage image(c.image);
    // Done before the image is attached, so that no sector can have been read in its old state.
    if (c.damage) c.damage(image);
    const KitVolume kit = VolumesOf(c.image).at(0);
    MountedImage m;
    ASSERT_TRUE(AttachImage(image.path(), kit.sectorSize != 512 ? "ss=" + std::to_string(kit.sectorSize) : "", m));
    // Set once the disk is attached and before the check, which then meets the fault when it looks
    // at the root. An unreadable root sector is no reason to refuse the volume.
    if (c.faultySector) host::AddDiskFault(TestDrive, host::DiskFault{c.faultySector, c.faultySector});
    const bool passes = CheckParams(m, 0);
    EXPECT_EQ(passes, c.passes) << m.error;
    if (!passes) {
      // CheckParams keeps the flags to itself, so the check runs once more on a copy of the
      // parameters it ended with.
      FatVolumeParams p = m.params;
      const Verdict v = Validate(m.disk, p);
      EXPECT_EQ(v.message, "Root error");
      EXPECT_TRUE(v.rootError);
      // With nothing corrected there is no point in another round, and this is what makes
      // CheckParams give up.
      EXPECT_FALSE(v.corrected);
    }
    // The fault belongs to the drive, which the next case uses again, so it has to go before then.
    host::ClearDiskFaults(TestDrive);
    Unmount(m);
  }
}

TEST(FatVolume, GeometryAndClusterMapping) {
  MountedVolume v("fat12-names");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->FatSector, 1);
  // One reserved sector and two tables of 9 put the root at 19. Its 224 entries of 32 bytes fill
  // 14 sectors, so the data starts at 33 and 2880 - 33 = 2847 clusters remain.
  EXPECT_EQ(v->RootSector, 19);
  EXPECT_EQ(v->FirstDataSector, 33);
  EXPECT_EQ(v->ClusterCount, 2847);
  // One above the count, because the numbering starts at 2.
  EXPECT_EQ(v->HighestCluster, 2848);
  EXPECT_EQ(v->BytesPerCluster, 512u);
  EXPECT_EQ(RootRegionSectors(*v), 14);
  struct Mapping {
    int32_t cluster, sector;
  };
  // Cluster 2848 lies 2846 clusters after cluster 2, at 33 + 2846 = 2879, the disk's last sector.
  // Numbers outside 2 to 2848 give -1.
  for (const Mapping& m : {Mapping{0, -1}, Mapping{1, -1}, Mapping{2, 33}, Mapping{2848, 2879}, Mapping{2849, -1},
                           Mapping{-5, -1}})
    EXPECT_EQ(FatClusterToSector(*v, m.cluster), m.sector) << m.cluster;
  // The way back. Sector 32 is the last of the root folder and 2880 is past the end, so neither
  // belongs to a cluster.
  for (const Mapping& m : {Mapping{-1, 32}, Mapping{2, 33}, Mapping{3, 34}, Mapping{2848, 2879}, Mapping{-1, 2880},
                           Mapping{-1, 0}})
    EXPECT_EQ(FatSectorToCluster(*v, m.sector), m.cluster) << m.sector;

  // Clusters of 128 sectors, in a logical partition: the last sector of
  // cluster 2 still maps to it.
  const KitVolume big = VolumesOf("fat-clusters").back();
  MountedVolume c(big);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->SectorsPerCluster, 128);
  // 65536 is one more than 16 bits can hold, so this also guards the width of the field and of the
  // product.
  EXPECT_EQ(c->BytesPerCluster, 65536u);
  // Any sector of a cluster maps to it, not just the first: 127 / 128 + 2 = 2, while 128 / 128 + 2
  // = 3.
  EXPECT_EQ(FatSectorToCluster(*c, c->FirstDataSector + 127), 2);
  EXPECT_EQ(FatSectorToCluster(*c, c->FirstDataSector + 128), 3);
  EXPECT_EQ(FatSectorToCluster(*c, c->FirstDataSector - 1), -1);
  EXPECT_EQ(c->StartSector, int32_t(big.start));
}

TEST(FatVolume, TheActiveTableAndWorkingWithoutOne) {
  MountedVolume mounted("fat12-names");
  ASSERT_TRUE(mounted.ok());
  for (uint16_t active : {0, 1, 2}) {
    FatVolumeParams p = mounted.params();
    p.ActiveFat = active;
    FatVolume* v = FatOpenVolume(mounted.disk(), p);
    ASSERT_NE(v, nullptr);
    // Table 1 starts right after the one reserved sector and table 2 nine sectors on, at 10.
    // Active FAT 0 is valid and means no table, which is kept as -1.
    EXPECT_EQ(v->FatSector, active == 0 ? -1 : 1 + (active - 1) * 9);
    FreeFatVolume(v);
    // The call takes the pointer by reference and clears it. The disk stays with `mounted`, which
    // goes on using it in the next round.
    EXPECT_EQ(v, nullptr);
  }
}

// Parameters that no check has seen: nothing is divided by 0 and no area
// lands outside the disk's sector numbers.
TEST(FatVolume, OpensOnlyParametersThatDescribeAVolume) {
  // Starts from a set that has passed the mount check, so each refusal below is due to the one
  // value its case changes.
  MountedVolume mounted("fat12-names");
  ASSERT_TRUE(mounted.ok());
  struct Case {
    const char* what;
    void (*mutate)(FatVolumeParams&);
  } cases[] = {
      {"0 sectors per cluster", [](FatVolumeParams& p) { p.SectorsPerCluster = 0; }},
      {"256 sectors per cluster", [](FatVolumeParams& p) { p.SectorsPerCluster = 256; }},
      {"3 sectors per cluster", [](FatVolumeParams& p) { p.SectorsPerCluster = 3; }},
      {"0 bytes per sector", [](FatVolumeParams& p) { p.BytesPerSector = 0; }},
      {"another sector size than the disk's", [](FatVolumeParams& p) { p.BytesPerSector = 1024; }},
      {"file system 3", [](FatVolumeParams& p) { p.Type = 3; }},
      {"no FAT", [](FatVolumeParams& p) { p.FatCount = 0; }},
      {"active FAT 3 of 2", [](FatVolumeParams& p) { p.ActiveFat = 3; }},
      {"negative sectors per FAT", [](FatVolumeParams& p) { p.SectorsPerFat = -9; }},
      {"tables past the disk's sector numbers", [](FatVolumeParams& p) { p.SectorsPerFat = 0x7FFFFFFF; }},
      {"a start past the disk", [](FatVolumeParams& p) { p.StartSector = 5000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatVolumeParams p = mounted.params();
    c.mutate(p);
    // The test of the parameters and the opening are asked separately, as FatOpenVolume must
    // refuse by itself when a caller has not checked. With 0x7FFFFFFF sectors per FAT, two tables
    // already exceed a signed 32-bit number.
    EXPECT_FALSE(FatParamsUsable(mounted.disk(), p));
    EXPECT_EQ(FatOpenVolume(mounted.disk(), p), nullptr);
  }
}

}  // namespace
