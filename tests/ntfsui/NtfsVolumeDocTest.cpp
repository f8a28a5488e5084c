// The NTFS volume document on the sample disk's volume (at sector 2048):
// its clusters and the goto box, the links from a place under the cursor
// to the owning file's record, folder entry and data (as ifind, istat and
// icat give them), and the matching of a boot-sector mount against the
// detection's candidates on rows filled by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/NtfsVolumeParams.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "shell/Commands.h"
#include "tests/ntfsui/SleuthkitSample.h"
#include "tests/shell/SectorToolsRig.h"
#include "viewer/DefaultViewKind.h"

namespace sector_rig {
namespace {

constexpr int32_t SampleStart = 2048;

using sleuthkit_sample::IstatClusters;
using sleuthkit_sample::NumberAfter;
using sleuthkit_sample::Tool;

class NtfsVolumeDocTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    DefaultViewKind = ViewKind::Text;
    LastGotoMftRecord = 0;
  }
  void TearDown() override {
    FreeDescriptor(current);
    FreeDescriptor(slot);
    delete doc;
    doc = nullptr;
    ToolTest::TearDown();
  }
  // The sample's volume mounted from its boot sector, or with its MFT
  // clusters set to 0 (no system files).
  NtfsVolumeDoc* Mount(bool withMft = true) {
    image = KitImage("sample");
    if (!disk) disk = OpenImage(image, "ro");
    if (!disk) return nullptr;
    const std::vector<uint8_t> boot = FileBytes(image);
    NtfsVolumeParams p;
    ParamsFromBootSector(SampleStart, std::as_bytes(std::span(boot).subspan(size_t(SampleStart) * 512, 512)), p);
    if (!withMft) p.MftCluster = p.MftMirrCluster = 0;
    NtfsVolume* volume = OpenVolume(disk, p);
    if (!volume) return nullptr;
    delete doc;
    doc = NtfsVolumeDoc::Create(volume, &slot);
    return doc;
  }
  // The current view's object: the volume's sectors, the cursor at a byte
  // of an absolute sector.
  void CursorAt(int64_t sector, int32_t offset) {
    doc->ShowBootSector();
    FreeDescriptor(current);
    current = slot;
    slot = ObjectDescriptor{};
    current.CursorRecord = int32_t(sector - SampleStart);
    current.CursorOffset = offset;
  }
  // Which file's which record the slot shows (-1 for none, -2 for a sector range).
  int32_t SlotFile() const {
    if (slot.ViewKind == ViewKind::None) return -1;
    const NtfsStreamContext* s = NtfsStreamOf(slot);
    return s ? s->Fields.File.BaseRecord : -2;
  }
  void Link(uint16_t command) {
    FreeDescriptor(slot);
    doc->HandleCommand(command, reinterpret_cast<intptr_t>(&current));
  }

  std::string image;
  PhysicalDisk* disk = nullptr;
  NtfsVolumeDoc* doc = nullptr;
  ObjectDescriptor slot;
  ObjectDescriptor current;
};

TEST_F(NtfsVolumeDocTest, ClustersAreTheVolumesWholeOnesAndTheGotoKeepsInRange) {
  ASSERT_NE(Mount(), nullptr);
  const std::string fsstat = Tool("fsstat -o 2048 '" + image + "'");
  const int64_t lastCluster = NumberAfter(fsstat, "Total Cluster Range: 0 - ");
  ASSERT_GT(lastCluster, 0);
  EXPECT_EQ(doc->LastCluster(), lastCluster);
  const struct {
    int32_t cluster;
    bool shown;
  } cases[] = {{-1, false}, {0, true}, {int32_t(lastCluster), true}, {int32_t(lastCluster) + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cluster);
    FreeDescriptor(slot);
    doc->GotoCluster(c.cluster);
    ASSERT_EQ(slot.ViewKind != ViewKind::None, c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(slot.ViewKind, DefaultViewKind);
    EXPECT_EQ(slot.Range.FirstSector, SampleStart);
    EXPECT_EQ(slot.CursorRecord, c.cluster * 8);
    EXPECT_EQ(doc->ClusterOfSector(SampleStart + slot.CursorRecord), c.cluster);
    EXPECT_EQ(slot.Range.RangeVolume, &doc->Locator) << "the record line shows the volume's sector and cluster";
  }
}

// The box offers the number typed last, on any volume; a volume without
// MFT shows no box (a box would find the script empty).
TEST_F(NtfsVolumeDocTest, TheGotoBoxRemembersItsNumberAcrossVolumes) {
  ASSERT_NE(Mount(), nullptr);
  std::vector<std::string> offered;
  auto note = [&] {
    Then([&] {
      for (int y = 0; y < 25; ++y) {
        const std::string row = host::DumpRow(y);
        if (row.find("MFT record [0..") == std::string::npos) continue;
        std::string value = host::DumpRow(y + 1);
        value = value.substr(value.find_first_not_of(' '));
        offered.push_back(value.substr(0, value.find(' ')));
      }
    });
  };
  note();
  ClearLine();
  Type("70");
  Key(Enter);
  doc->HandleCommand(CmdGotoMftRecord, 0);
  EXPECT_EQ(SlotFile(), MftRecordNumber);
  EXPECT_EQ(slot.CursorRecord, 70);
  EXPECT_EQ(slot.ViewKind, ViewKind::MftRecord);

  ASSERT_NE(Mount(), nullptr);
  FreeDescriptor(slot);
  note();
  Key(Esc);
  doc->HandleCommand(CmdGotoMftRecord, 0);
  EXPECT_EQ(slot.ViewKind, ViewKind::None);
  EXPECT_EQ(offered, (std::vector<std::string>{"0", "70"}));

  ASSERT_NE(Mount(false), nullptr);
  EXPECT_EQ(doc->Volume->MftRecordCount, 0);
  doc->HandleCommand(CmdGotoMftRecord, 0);
  EXPECT_EQ(slot.ViewKind, ViewKind::None);
  EXPECT_EQ(doc->OpenFilePanel(Rect(0, 0, 30, 20), nullptr), nullptr)
      << "nothing to list without system files or scanned fragments";
}

// A data cluster of the fragmented file, in its second run: its record
// (ifind -d), its folder (istat's parent), and its data at the same byte
// (the VCN of istat's cluster list, the bytes icat gives).
TEST_F(NtfsVolumeDocTest, TheLinksFromAFilesClusterReachItsRecordFolderAndData) {
  ASSERT_NE(Mount(), nullptr);
  const std::string fls = Tool("fls -o 2048 '" + image + "'");
  const size_t at = fls.rfind('\n', fls.find("Fragmented file.bin"));
  const int64_t file = std::strtoll(fls.c_str() + fls.find_first_of("0123456789", at), nullptr, 10);
  const std::vector<int64_t> clusters = IstatClusters(image, file, "$DATA");
  ASSERT_GT(clusters.size(), 7u);
  ASSERT_NE(clusters[5], clusters[4] + 1) << "VCN 6 lies in the second run";
  const int64_t vcn = 6;
  const int64_t lcn = clusters[size_t(vcn)];
  EXPECT_EQ(std::strtoll(Tool("ifind -o 2048 -d " + std::to_string(lcn) + " '" + image + "'").c_str(), nullptr, 10),
            file);
  const int64_t parent = NumberAfter(Tool("istat -o 2048 '" + image + "' " + std::to_string(file)), "Parent MFT Entry: ");

  CursorAt(SampleStart + lcn * 8 + 3, 100);
  Link(CmdLinkToMft);
  EXPECT_EQ(SlotFile(), MftRecordNumber);
  EXPECT_EQ(slot.CursorRecord, file);
  Link(CmdLinkToDir);
  EXPECT_EQ(slot.ViewKind, ViewKind::NtfsDirectory);
  EXPECT_EQ(SlotFile(), parent);
  Link(CmdLinkToFileData);
  ASSERT_EQ(SlotFile(), file);
  EXPECT_EQ(slot.ViewKind, DefaultViewKind);
  EXPECT_EQ(slot.CursorRecord, vcn * 8 + 3);
  EXPECT_EQ(slot.CursorOffset, 100);
  EXPECT_EQ(slot.CursorItem, -1);
  uint8_t got[512];
  uint16_t start = 0, end = 0;
  EXPECT_EQ(ReadObjectRecord(slot, slot.CursorRecord, got, 512, start, end), StatusOk);
  const std::string icat = Tool("icat -o 2048 '" + image + "' " + std::to_string(file) + " | xxd -p -c 512 -s " +
                                std::to_string((vcn * 8 + 3) * 512) + " -l 512");
  std::string hex;
  for (uint8_t b : got) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  EXPECT_EQ(hex + "\n", icat);

  // Within the file's own data the record and the entry are the file's,
  // and there is no data to go to.
  FreeDescriptor(current);
  current = slot;
  slot = ObjectDescriptor{};
  Link(CmdLinkToFileData);
  EXPECT_EQ(SlotFile(), -1);
  Link(CmdLinkToMft);
  EXPECT_EQ(slot.CursorRecord, file);
  Link(CmdLinkToDir);
  EXPECT_EQ(SlotFile(), parent);
}

// The MFT's own clusters: the record stored there and its folder entry;
// the mirror's data is MFT records, so its cursor lands on the record at
// that byte; the MFT's own stream and places off the volume link nowhere.
TEST_F(NtfsVolumeDocTest, TheLinksFromTheMftAndItsMirrorLandOnTheRecordThere) {
  ASSERT_NE(Mount(), nullptr);
  const std::string fsstat = Tool("fsstat -o 2048 '" + image + "'");
  const int64_t mirror = NumberAfter(fsstat, "First Cluster of MFT Mirror: ");
  const std::vector<int64_t> mft = IstatClusters(image, 0, "$DATA");
  const int32_t record = 74;  // 1 KiB records, 4 KiB clusters: record 74 is sector 4 of cluster 18
  ASSERT_GT(mft.size(), 18u);
  const int64_t parent = NumberAfter(Tool("istat -o 2048 '" + image + "' 74"), "Parent MFT Entry: ");

  CursorAt(SampleStart + mft[18] * 8 + 4, 0);
  Link(CmdLinkToMft);
  EXPECT_EQ(SlotFile(), MftRecordNumber);
  EXPECT_EQ(slot.CursorRecord, record);
  Link(CmdLinkToDir);
  EXPECT_EQ(slot.ViewKind, ViewKind::NtfsDirectory);
  EXPECT_EQ(SlotFile(), parent);

  CursorAt(SampleStart + mirror * 8 + 2, 10);
  Link(CmdLinkToFileData);
  ASSERT_EQ(SlotFile(), MftMirrRecordNumber);
  EXPECT_EQ(slot.CursorRecord, 1) << "byte 1034 of the mirror is in its second record";
  EXPECT_EQ(slot.CursorOffset, 10);

  FreeDescriptor(current);
  ASSERT_TRUE(OpenMftRecordObject(doc->Volume, disk, 0, -1, current));
  for (uint16_t command : {CmdLinkToMft, CmdLinkToDir, CmdLinkToFileData}) {
    Link(command);
    EXPECT_EQ(SlotFile(), -1) << command;
  }
  FreeDescriptor(current);
  InitDescriptor(current, nullptr, disk, ObjectKind::SectorRange);
  current.Range.SectorCount = disk->TotalSectors;
  for (int32_t sector : {100, SampleStart + 65535, SampleStart + 70000}) {
    current.CursorRecord = sector;
    for (uint16_t command : {CmdLinkToMft, CmdLinkToDir, CmdLinkToFileData}) {
      Link(command);
      EXPECT_EQ(SlotFile(), -1) << sector << " " << command;
    }
  }
}

// A boot-sector mount looks for its candidate among the detection's rows:
// one with its very start first, then one whose start was not found, the
// record size equal and the cluster size equal or unknown.
TEST_F(NtfsVolumeDocTest, ABootSectorMountMatchesTheDetectionsCandidate) {
  const FoundNtfsVolume key{2, 8, 8, 0, SampleStart, 65535, -1};
  const struct {
    const char* what;
    std::vector<FoundNtfsVolume> rows;
    int16_t selected;
  } cases[] = {
      {"the exact start before an unknown one", {{2, 8, 8, 0, -1, 100, -1}, {2, 8, 8, 0, SampleStart, 100, 3}}, 1},
      {"an unknown start and cluster size", {{2, 0, 0, -1, -1, 100, -1}}, 0},
      {"another start, then an unknown one", {{2, 8, 8, 0, 4096, 100, -1}, {2, 8, 8, 0, -1, 100, -1}}, 1},
      {"another record size", {{8, 8, 8, 0, SampleStart, 100, -1}}, -1},
      {"another cluster size", {{2, 4, 8, 0, SampleStart, 100, -1}}, -1},
      {"no candidates", {}, -1},
  };
  ASSERT_NE(Mount(), nullptr);
  ASSERT_TRUE(CreateNtfsDetector(disk));
  NtfsDetector* d = NtfsDetectorOf(disk);
  ASSERT_NE(d, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d->VolumeCount = int16_t(c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) d->Volumes[i] = c.rows[i];
    d->SelectedVolume = 5;
    AttachScanInfo(*doc, doc->Volume, true);
    EXPECT_EQ(d->SelectedVolume, c.selected);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const FoundNtfsVolume& want = int16_t(i) == c.selected ? key : c.rows[i];
      const FoundNtfsVolume& got = d->Volumes[i];
      EXPECT_TRUE(got.SectorsPerRecord == want.SectorsPerRecord && got.SectorsPerCluster == want.SectorsPerCluster &&
                  got.SectorsPerIndexRecord == want.SectorsPerIndexRecord && got.Offset == want.Offset &&
                  got.StartSector == want.StartSector && got.SizeInSectors == want.SizeInSectors &&
                  got.MftRecord0Fragment == want.MftRecord0Fragment)
          << "row " << i;
    }
  }
}

// The fragments that belong to the mounted volume are put in order: from
// a boot sector, those of known first record that fit its geometry and
// start; from the dialog, those it marked.
TEST_F(NtfsVolumeDocTest, TheVolumesFragmentsAreOrdered) {
  ASSERT_NE(Mount(), nullptr);
  AttachScanInfo(*doc, doc->Volume, true);
  EXPECT_EQ(doc->Order.Count, 0) << "no detection ran";
  EXPECT_EQ(NtfsDetectorOf(disk), nullptr);

  ASSERT_TRUE(CreateNtfsDetector(disk));
  NtfsDetector* d = NtfsDetectorOf(disk);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->Fragments, nullptr);
  delete doc;  // the document takes the table as it finds it when made
  doc = nullptr;
  ASSERT_NE(Mount(), nullptr);
  ASSERT_EQ(doc->Fragments, d->Fragments);
  MftFragmentTable& t = *d->Fragments;
  auto fragment = [](int32_t sector, int32_t record, uint16_t spr, int32_t start) {
    MftFragment f;
    f.FirstSector = sector;
    f.FirstRecord = record;
    f.RecordCount = 16;
    f.SectorsPerRecord = spr;
    f.SectorsPerCluster = 8;
    f.VolumeStart = start;
    return f;
  };
  t.Count = 4;
  t.Fragments[0] = fragment(SampleStart + 9000, 16, 2, SampleStart);
  t.Fragments[1] = fragment(SampleStart + 32, 0, 2, SampleStart);
  t.Fragments[2] = fragment(SampleStart + 500, -1, 2, SampleStart);  // record unknown
  t.Fragments[3] = fragment(SampleStart + 600, 40, 8, SampleStart);  // 4 KiB records
  AttachScanInfo(*doc, doc->Volume, true);
  ASSERT_EQ(doc->Order.Count, 2);
  EXPECT_EQ(doc->Order.Order[0], 1);
  EXPECT_EQ(doc->Order.Order[1], 0);
  EXPECT_EQ(doc->Order.CoveredRecords, 32);

  for (int i = 0; i < 4; ++i) t.Fragments[size_t(i)].Included = i == 3 ? 1 : 0;
  AttachScanInfo(*doc, doc->Volume, false);
  ASSERT_EQ(doc->Order.Count, 1);
  EXPECT_EQ(doc->Order.Order[0], 3);
}

}  // namespace
}  // namespace sector_rig
