// The FAT mount flows: the parameters derived from a detected volume (the
// worked cases by hand), the mount from a boot sector or from the FAT32
// backup on the kit's partitioned disk against fsstat, the questions on a
// damaged boot sector or root, and the check that every mount goes
// through: a form whose values the volume cannot work with comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatVolume.h"
#include "fatui/FatMountFlows.h"
#include "tests/fatui/FatOracle.h"
#include "tests/shell/SectorToolsRig.h"

namespace sector_rig {
namespace {

using fat_oracle::Fsstat;

std::string Describe(const FatVolumeParams& p) {
  return std::to_string(p.BytesPerSector) + " spc " + std::to_string(p.SectorsPerCluster) + " res " +
         std::to_string(p.ReservedSectors) + " fats " + std::to_string(p.FatCount) + " root " +
         std::to_string(p.RootEntries) + " total " + std::to_string(p.TotalSectors) + " spf " +
         std::to_string(p.SectorsPerFat) + " rootcl " + std::to_string(p.RootCluster) + " type " +
         std::to_string(p.Type) + " start " + std::to_string(p.StartSector) + " active " +
         std::to_string(p.ActiveFat);
}

TEST(DetectedFatVolumeParamsTest, WhatWasLocatedGivesTheParameters) {
  PhysicalDisk disk{};
  disk.SectorSize = 512;
  disk.SectorsPerTrack = 63;
  disk.TotalSectors = 1000600;
  const struct {
    const char* what;
    FoundFatVolume found;
    FatVolumeParams expected;
  } cases[] = {
      // 489 sectors per FAT would not fit twice before the data start.
      {"only the data start known: FAT16, tables that fit in front of it",
       {8, 600, -1, -1, -1, 0, 0, -1, 0, 1},
       {512, 8, 1, 2, 16, 1000600, 299, 0, Fat16, 0, 0}},
      {"FAT16, both copies, root and boot sector found: active FAT 1",
       {8, 600, 568, -1, 4, 1, 1, 3, 1, 1},
       // 282 sectors a table describe 72190 clusters, which the volume keeps to.
       {512, 8, 1, 2, 512, 578117, 282, 0, Fat16, 3, 1}},
      {"FAT16 with only its first copy found: one table, from it to the root",
       {4, 2000, 1968, -1, 1000, 1, 0, -1, 1, 1},
       // The start on a track boundary in front of the table and the root.
       {512, 4, 55, 1, 512, 992279, 968, 0, Fat16, 945, 1}},
      {"FAT12, both copies and the root found: a FAT12 volume with no more clusters than 6 sectors describe",
       {4, 2000, 1968, -1, 1956, 1, 1, -1, 3, 1},
       {512, 4, 3, 2, 512, 8231, 6, 0, Fat12, 1953, 1}},
      {"FAT32, both copies and the boot sector found",
       {8, 16000, -1, 2, 32, 1, 1, 0, 2, 1},
       {512, 8, 32, 2, 0, 1000600, 7984, 2, Fat32, 0, 1}},
      {"FAT32 with only the backup copy of its boot sector: the volume starts 6 sectors before the copy",
       {8, 16000, -1, 2, 32, 1, 1, 6, 2, 1, 6},
       {512, 8, 32, 2, 0, 1000600, 7984, 2, Fat32, 0, 1}},
      {"FAT32 with only its second copy: active FAT 2",
       {8, 16000, -1, 2, 8016, 0, 1, 0, 2, 1},
       {512, 8, 32, 2, 0, 1000600, 7984, 2, Fat32, 0, 2}},
      {"FAT32 without tables: the size that describes the clusters, one table when two do not fit",
       {8, 1000, -1, -1, -1, 0, 0, -1, 2, 1},
       {512, 8, 501, 1, 0, 1000600, 499, 2, Fat32, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FatVolumeParams p = DetectedFatVolumeParams(disk, c.found);
    EXPECT_EQ(Describe(p), Describe(c.expected));
  }
}

// A nonsensical geometry (no cluster size, no sectors per track) divides
// nothing by zero; the form's check refuses it.
TEST(DetectedFatVolumeParamsTest, ANonsensicalGeometryDividesNothingByZero) {
  PhysicalDisk disk{};
  disk.SectorSize = 512;
  disk.TotalSectors = 5000;
  for (uint8_t kind : {uint8_t(1), uint8_t(2)}) {
    const FatVolumeParams p = DetectedFatVolumeParams(disk, FoundFatVolume{0, 300, -1, -1, -1, 0, 0, -1, kind, 1});
    EXPECT_EQ(p.SectorsPerCluster, 0);
    EXPECT_FALSE(FatParamsUsable(&disk, p));
  }
}

class FatMountFlowsTest : public ToolTest {
 protected:
  // The value the mount form shows after `label`, noted as the next step.
  void NoteForm(const char* label) {
    Then([this, label] {
      for (int y = 0; y < 25; ++y) {
        const std::string row = host::DumpRow(y);
        const size_t at = row.find(label);
        if (at == std::string::npos) continue;
        std::string rest = row.substr(at + std::strlen(label));
        rest = rest.substr(0, rest.find_last_not_of(' ') + 1);
        const size_t a = rest.find_first_not_of(' ');
        forms.push_back(a == std::string::npos ? "" : rest.substr(a));
        return;
      }
      forms.push_back("<no form>");
    });
  }
  // Whether the "corrected" line stands in the form, noted as the next step.
  void NoteCorrected() {
    Then([this] {
      bool found = false;
      for (int y = 0; y < 25; ++y) found |= host::DumpRow(y).find("corrected; try again") != std::string::npos;
      corrections.push_back(found);
    });
  }
  static void Retype(const std::string& value) {
    ClearLine();
    Type(value);
  }
  std::vector<std::string> forms;
  std::vector<bool> corrections;
};

// Each volume of the partitioned disk from its boot sector, the FAT32 one
// also from its backup copy, as fsstat reads them.
TEST_F(FatMountFlowsTest, EachVolumeMountsFromItsBootSectorAsFsstatReadsIt) {
  const std::string image = KitImage("fat-partitioned");
  PhysicalDisk* disk = OpenImage(image, "ro");
  ASSERT_NE(disk, nullptr);
  const struct {
    int32_t start;
    int32_t sector;
    bool primary;
  } cases[] = {{2048, 2048, true}, {12288, 12288, true}, {45057, 45057, true}, {45057, 45057 + 6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sector);
    const Fsstat fs(image, c.start);
    ASSERT_TRUE(fs.ok);
    forms.clear();
    NoteForm("Start Sector:");
    Key(Enter);
    int32_t first = 7, last = 7;
    FatVolume* v = FatMountFromBootSector(disk, c.sector, c.primary, first, last);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(forms, std::vector<std::string>{std::to_string(c.start)});
    EXPECT_EQ(first, -1);
    EXPECT_EQ(v->StartSector, c.start);
    EXPECT_EQ(v->TotalSectors, fs.totalSectors);
    EXPECT_EQ(v->ReservedSectors, fs.reserved);
    EXPECT_EQ(v->SectorsPerFat, fs.sectorsPerFat);
    EXPECT_EQ(v->FatCount, fs.fatCount);
    EXPECT_EQ(v->FirstDataSector, c.start + fs.clusterAreaStart);
    EXPECT_EQ(v->HighestCluster, fs.lastCluster);
    EXPECT_EQ(int(v->Type), fs.type);
    FreeFatVolume(v);
  }
}

// Values the check refuses: a mendable one comes back corrected; one it
// cannot mend offers the detection; an unreadable root offers it once and
// then mounts the volume as it is.
TEST_F(FatMountFlowsTest, RefusedValuesComeBackOrEndInTheDetectionOffer) {
  const std::string image = KitImage("fat-partitioned");
  const Fsstat fs16(image, 12288);
  ASSERT_TRUE(fs16.ok);
  // The FAT16 root's first sector made nothing like a folder.
  const std::string badRoot = Private(image, "bad-root");
  Plant(badRoot, (12288 + int64_t(fs16.rootStart)) * 512, std::vector<uint8_t>(512, 0xC7));
  const std::string rootQuestion = "Press <Ok> to auto detect FAT parameters.|Otherwise work with invalid root.";
  const std::string retryQuestion = "Press <Ok> to auto detect FAT parameters.|Otherwise set another parameters.";

  // Note: the "corrected" line of the form on the screen is noted.
  enum Step { Note, FormOk, FormEsc, AskOk, AskCancel, ClusterThree, SectorSize1024 };
  const struct {
    const char* what;
    const std::string* image;
    std::vector<Step> steps;
    bool mounted;
    std::vector<std::string> questions;
    std::vector<bool> corrected;  // the "corrected" line, form by form as noted
    bool scan;                    // a detection over the volume asked for
  } cases[] = {
      {"a sector size not the disk's: corrected, then mounted", &image,
       {Note, SectorSize1024, FormOk, Note, FormOk}, true, {}, {false, true}, false},
      {"3 sectors a cluster: the offer, declined, the form again", &image,
       {Note, ClusterThree, FormOk, AskCancel, Note, FormEsc}, false, {retryQuestion}, {false, false}, false},
      {"3 sectors a cluster: the detection when asked", &image, {Note, ClusterThree, FormOk, AskOk}, false,
       {retryQuestion}, {false}, true},
      {"an unreadable root: the offer once, then mounted as it is", &badRoot, {Note, FormOk, AskCancel, Note, FormOk},
       true, {rootQuestion}, {false, false}, false},
      {"an unreadable root: the detection when asked", &badRoot, {Note, FormOk, AskOk}, false, {rootQuestion},
       {false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicalDisk* disk = OpenImage(*c.image, "ro");
    ASSERT_NE(disk, nullptr);
    boxes.clear();
    corrections.clear();
    for (Step s : c.steps) {
      switch (s) {
        case Note: NoteCorrected(); break;
        case FormOk: Key(Enter); break;
        case FormEsc: Key(Esc); break;
        case AskOk: Answer(Enter); break;
        case AskCancel: Answer(Esc); break;
        case ClusterThree:
          Key(Tab);
          Retype("3");
          break;
        case SectorSize1024: Retype("1024"); break;
      }
    }
    int32_t first = 7, last = 7;
    FatVolume* v = FatMountFromBootSector(disk, 12288, true, first, last);
    EXPECT_EQ(v != nullptr, c.mounted);
    EXPECT_EQ(boxes, c.questions);
    EXPECT_EQ(corrections, c.corrected);
    if (c.scan) {
      EXPECT_EQ(first, 12288);
      EXPECT_EQ(last, 12288 + fs16.totalSectors - 1);
    } else {
      EXPECT_EQ(first, -1);
    }
    if (v) {
      EXPECT_EQ(v->StartSector, 12288);
      EXPECT_EQ(v->TotalSectors, fs16.totalSectors);
    }
    FreeFatVolume(v);
    EXPECT_TRUE(scripted::Steps().empty());
    scripted::Steps().clear();
  }
}

// A volume that holds no file yet (its root empty but for the label) is no
// root error.
TEST_F(FatMountFlowsTest, ANewEmptyVolumeMountsWithoutAQuestion) {
  const std::string path = dir + "/empty.img";
  ASSERT_EQ(Sh("truncate -s 16M '" + path + "' && PATH=$PATH:/sbin:/usr/sbin mkfs.fat -F 16 -n EMPTY '" + path +
               "' >/dev/null"),
            0);
  PhysicalDisk* disk = OpenImage(path, "ro");
  ASSERT_NE(disk, nullptr);
  Key(Enter);
  int32_t first = 7, last = 7;
  FatVolume* v = FatMountFromBootSector(disk, 0, true, first, last);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Type, Fat16);
  FreeFatVolume(v);
}

// The detection's choice, derived and confirmed in the form: the FAT16
// volume as the scan would have located it mounts as fsstat reads it; a
// cluster size the volume cannot work with brings the form back with the
// check's message until the user gives up.
class ChosenVolume final : public FatDetection {
 public:
  explicit ChosenVolume(const FoundFatVolume& f) : found(f) {}
  bool ChooseVolume(PhysicalDisk*, int16_t row, int32_t first, int32_t last, FoundFatVolume& chosen) override {
    asked.push_back({row, first, last});
    chosen = found;
    return true;
  }
  void IdleStep() override {}
  FoundFatVolume found;
  struct Ask {
    int16_t row;
    int32_t first, last;
    friend bool operator==(const Ask&, const Ask&) = default;
  };
  std::vector<Ask> asked;
};

TEST_F(FatMountFlowsTest, ADetectedVolumeIsMountedThroughTheCheckedForm) {
  const std::string image = KitImage("fat-partitioned");
  const Fsstat fs(image, 12288);
  ASSERT_TRUE(fs.ok);
  PhysicalDisk* disk = OpenImage(image, "ro");
  ASSERT_NE(disk, nullptr);
  const int32_t start = 12288;
  ChosenVolume detection(FoundFatVolume{uint16_t(fs.sectorsPerCluster), start + fs.clusterAreaStart,
                                        start + fs.rootStart, -1, start + fs.reserved, 1, 1, start, 1, 5});
  SetFatDetection(&detection);
  EXPECT_EQ(FatOpenDetectedVolume(nullptr, 3, -1, 0), nullptr);

  NoteForm("Total Sectors Number:");
  Key(Enter);
  FatVolume* v = FatOpenDetectedVolume(disk, 3, -1, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(detection.asked, (std::vector<ChosenVolume::Ask>{{3, -1, 0}}));
  EXPECT_EQ(v->StartSector, start);
  EXPECT_EQ(v->FirstDataSector, start + fs.clusterAreaStart);
  EXPECT_EQ(v->SectorsPerFat, fs.sectorsPerFat);
  EXPECT_EQ(v->FatCount, 2);
  EXPECT_EQ(v->RootSector, start + fs.rootStart);
  // The volume reaches the disk's end, its clusters held to what the table
  // describes.
  EXPECT_LE(v->ClusterCount, fs.sectorsPerFat * 256 - 2);
  FreeFatVolume(v);

  forms.clear();
  detection.found.SectorsPerCluster = 0;
  NoteForm("Sectors per Cluster:");
  Key(Enter);
  NoteForm("Sectors per Cluster:");
  Key(Esc);
  EXPECT_EQ(FatOpenDetectedVolume(disk, -1, 100, 200), nullptr);
  EXPECT_EQ(forms, (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(std::string(MessageLine.text), "Valid sectors per cluster values are 1,2,4,8,16,32,64,128");
  SetFatDetection(nullptr);
}

}  // namespace
}  // namespace sector_rig
