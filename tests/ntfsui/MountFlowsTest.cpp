// The two mount flows: a candidate of the detection turned into mount
// parameters (rough ones mounted at once, full ones through the mount form
// and its check), and the mount from a boot sector or its backup with its
// two questions, on the sample disk (its NTFS volume at 2048, as mmls gives
// it) and on copies whose boot sector was damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/MountFromBootSector.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/OpenDetectedVolume.h"
#include "tests/shell/SectorToolsRig.h"
#include "tests/support/CommandOutput.h"

namespace sector_rig {
namespace {

// The NTFS partition of the sample disk as mmls lists it.
struct MmlsNtfs {
  int32_t start = -1;
  int32_t length = 0;
};
MmlsNtfs SampleNtfsPartition(const std::string& image) {
  MmlsNtfs p;
  const std::string out = test_support::CommandOutput("mmls '" + image + "'");
  for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos;) {
    const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    ++at;
    if (line.find("NTFS") == std::string::npos) continue;
    long long slot0 = 0, start = 0, end = 0, length = 0;
    char slot[16];
    if (std::sscanf(line.c_str(), "%lld: %15s %lld %lld %lld", &slot0, slot, &start, &end, &length) == 5) {
      p.start = int32_t(start);
      p.length = int32_t(length);
    }
  }
  return p;
}

class MountFlowsTest : public ToolTest {
 protected:
  // The value the mount form shows after `label`, noted as the next step.
  void NoteForm(const char* label) {
    Then([this, label] {
      for (int y = 0; y < 25; ++y) {
        const std::string row = host::DumpRow(y);
        const size_t at = row.find(label);
        if (at == std::string::npos) continue;
        const std::string rest = row.substr(at + std::strlen(label));
        forms.push_back(rest.substr(0, rest.find_last_not_of(' ') + 1));
        const size_t a = forms.back().find_first_not_of(' ');
        forms.back() = a == std::string::npos ? "" : forms.back().substr(a);
        return;
      }
      forms.push_back("<no form>");
    });
  }
  std::vector<std::string> forms;
};

TEST(DetectedVolumeParamsTest, RoughAndFullCandidatesGiveTheirParameters) {
  PhysicalDisk disk{};
  disk.SectorSize = 512;
  disk.TotalSectors = 1000000;
  MftFragmentTable table;
  table.Count = 3;
  table.Fragments[0].FirstSector = 2048 + 32;  // record 0 in cluster 4 of a volume at 2048
  table.Fragments[0].FirstRecord = 0;
  table.Fragments[1].FirstSector = 9000;
  table.Fragments[1].FirstRecord = 16;
  const struct {
    const char* what;
    FoundNtfsVolume row;
    bool rough;
    NtfsVolumeParams expected;
  } cases[] = {
      {"no start found: the whole disk from sector 0, one sector a cluster",
       {2, 8, 8, -1, -1, 65535, 0}, true, {512, 1, 1024, 4096, 1000000, 0, 0, 0}},
      {"no record size: the defaults, from the start to the disk's end",
       {0, 8, 0, 0, 2048, 65535, 0}, true, {512, 1, 1024, 4096, 1000000 - 2048, 0, 0, 2048}},
      {"full, the MFT where the fragment of record 0 lies",
       {2, 8, 8, 0, 2048, 65535, 0}, false, {512, 8, 1024, 4096, 65536, 4, 0, 2048}},
      {"full, past the disk's end: cut there",
       {2, 8, 8, 0, 990000, 20000, -1}, false, {512, 8, 1024, 4096, 10000, 0, 0, 990000}},
      {"full, the fragment named does not start at record 0",
       {2, 8, 8, 0, 2048, 65535, 1}, false, {512, 8, 1024, 4096, 65536, 0, 0, 2048}},
      {"full, no cluster size: no MFT cluster (nothing divided by it)",
       {2, 0, 8, 0, 2048, 65535, 0}, false, {512, 0, 1024, 4096, 65536, 0, 0, 2048}},
      {"full, a fragment number beyond the table", {2, 8, 8, 0, 2048, 65535, 200}, false,
       {512, 8, 1024, 4096, 65536, 0, 0, 2048}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NtfsVolumeParams p;
    EXPECT_EQ(DetectedVolumeParams(disk, c.row, &table, p), c.rough);
    EXPECT_EQ(std::memcmp(&p, &c.expected, sizeof p), 0)
        << p.BytesPerSector << " " << p.SectorsPerCluster << " " << p.MftRecordSize << " " << p.IndexRecordSize
        << " " << p.TotalSectors << " " << p.MftCluster << " " << p.MftMirrCluster << " " << p.StartSector;
  }
}

// A rough candidate is mounted as it is. A full candidate is confirmed in
// the form; a value the volume cannot work with (a zero cluster size) is
// refused by the check and the form comes back until the user cancels.
TEST_F(MountFlowsTest, DetectedCandidatesAreMountedAtOnceOrThroughTheCheckedForm) {
  const std::string sample = KitImage("sample");
  PhysicalDisk* disk = OpenImage(sample, "ro");
  ASSERT_NE(disk, nullptr);
  const MmlsNtfs part = SampleNtfsPartition(sample);
  ASSERT_EQ(part.start, 2048);
  MftFragmentTable table;
  table.Count = 1;
  table.Fragments[0].FirstSector = part.start + 4 * 8;
  table.Fragments[0].FirstRecord = 0;

  // A rough candidate (no start found) is mounted at once, without a form
  // (the script has no step for one): the whole disk, no MFT.
  const FoundNtfsVolume rough{2, 0, 0, -1, -1, 100, -1};
  NtfsVolume* whole = MountDetectedVolume(disk, rough, &table);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->StartSector, 0);
  EXPECT_EQ(whole->TotalSectors, disk->TotalSectors);
  EXPECT_EQ(whole->SectorsPerCluster, 1);
  EXPECT_EQ(whole->SystemFiles, nullptr);
  FreeVolume(whole);

  FoundNtfsVolume row{2, 8, 8, 0, part.start, part.length - 1, 0};
  NoteForm("MFT Cluster (or 0):");
  Key(Enter);
  NtfsVolume* volume = MountDetectedVolume(disk, row, &table);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(forms, std::vector<std::string>{"4"});
  EXPECT_EQ(volume->StartSector, part.start);
  EXPECT_EQ(volume->TotalSectors, part.length);
  EXPECT_GT(volume->MftRecordCount, 0);
  FreeVolume(volume);

  forms.clear();
  row.SectorsPerCluster = 0;
  NoteForm("Sectors per Cluster:");
  Key(Enter);
  NoteForm("Sectors per Cluster:");
  Key(Esc);
  EXPECT_EQ(MountDetectedVolume(disk, row, &table), nullptr);
  EXPECT_EQ(forms, (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(std::string(MessageLine.text), "Valid sectors per cluster values are 1,2,4,8,16,32,64,128");
}

// The boot sector and its backup, answered as the table says. Form: the
// mount form's OK or Esc; Ask: a question's OK or Cancel.
TEST_F(MountFlowsTest, TheBootSectorFlowsEndInAMountOrAScanRange) {
  const std::string sample = KitImage("sample");
  const MmlsNtfs part = SampleNtfsPartition(sample);
  ASSERT_EQ(part.start, 2048);
  const int32_t backup = part.start + part.length - 1;
  const std::string withoutMft = Private(sample, "no-mft");
  Plant(withoutMft, int64_t(part.start) * 512 + 0x30, std::vector<uint8_t>(16, 0));
  const std::string badCluster = Private(sample, "bad-cluster");
  Plant(badCluster, int64_t(part.start) * 512 + 0x0D, {3});
  const std::string noMftQuestion = "Press <Ok> to auto detect NTFS parameters.|Otherwise work without mft.";
  const std::string retryQuestion = "Press <Ok> to auto detect NTFS parameters.|Otherwise set another parameters.";

  enum Step { FormOk, FormEsc, AskOk, AskCancel };
  const struct {
    const char* what;
    const std::string* image;
    int32_t sector;
    bool primary;
    std::vector<Step> steps;
    bool mounted;
    bool withMft;
    std::vector<std::string> questions;
    int32_t first, last;  // the scan range asked for
  } cases[] = {
      {"the boot sector", &sample, part.start, true, {FormOk}, true, true, {}, -1, 0},
      {"the backup: the volume starts its count earlier", &sample, backup, false, {FormOk}, true, true, {}, -1, 0},
      {"the form cancelled", &sample, part.start, true, {FormEsc}, false, false, {}, -1, 0},
      {"no MFT named: detection over the volume", &withoutMft, part.start, true, {FormOk, AskOk}, false, false,
       {noMftQuestion}, part.start, backup},
      {"no MFT named, the question declined: mounted without MFT", &withoutMft, part.start, true,
       {FormOk, AskCancel, FormOk}, true, false, {noMftQuestion}, -1, 0},
      {"after that, a value no check mends: asked again, never mounted", &badCluster, part.start, true,
       {FormOk, AskCancel, FormEsc}, false, false, {retryQuestion}, -1, 0},
      {"a value no check mends: detection when asked", &badCluster, part.start, true, {FormOk, AskOk}, false, false,
       {retryQuestion}, part.start, backup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicalDisk* disk = OpenImage(*c.image, "ro");
    ASSERT_NE(disk, nullptr);
    boxes.clear();
    for (Step s : c.steps) {
      switch (s) {
        case FormOk: Key(Enter); break;
        case FormEsc: Key(Esc); break;
        case AskOk: Answer(Enter); break;
        case AskCancel: Answer(Esc); break;
      }
    }
    int32_t first = 7, last = 7;
    NtfsVolume* volume = MountFromBootSector(disk, c.sector, c.primary, first, last);
    EXPECT_EQ(volume != nullptr, c.mounted);
    EXPECT_EQ(boxes, c.questions);
    EXPECT_EQ(first, c.first);
    if (c.first != -1) {
      EXPECT_EQ(last, c.last);
    }
    if (volume) {
      EXPECT_EQ(volume->StartSector, part.start);
      EXPECT_EQ(volume->TotalSectors, part.length);
      EXPECT_EQ(volume->SystemFiles != nullptr, c.withMft);
      FreeVolume(volume);
    }
    EXPECT_TRUE(scripted::Steps().empty());
    scripted::Steps().clear();
  }
}

}  // namespace
}  // namespace sector_rig
