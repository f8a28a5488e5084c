// A mounted NTFS volume in the real program under tmux, tried as a new
// user would on the sample disk (an MBR, its NTFS partition at 2048): the
// Partitions dialog, the NTFS row, Mount; the form against fsstat; the root
// folder against fls and MFT record 5's sector; a cluster of a fragmented
// file against dd, and the links from there against ifind; the Goto
// menu's volume entries against istat and fsstat. With the boot sector
// zeroed, Load boot inf and Mount mount the same volume from its backup.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/DiskImages.h"
#include "tests/ntfsui/SampleDiskTmux.h"
#include "tests/ntfsui/SleuthkitSample.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using tmuxsession::FormValue;
using tmuxsession::Tmux;
using tmuxsession::WaitUntil;

constexpr int64_t Start = 2048;

using sleuthkit_sample::IstatClusters;
using sleuthkit_sample::NumberAfter;
using sleuthkit_sample::Tool;

// The volume as sleuthkit reads it.
struct Oracle {
  explicit Oracle(const std::string& image) {
    const std::string fsstat = Tool("fsstat -o 2048 '" + image + "'");
    clusterSize = NumberAfter(fsstat, "Cluster Size: ");
    sectorSize = NumberAfter(fsstat, "Sector Size: ");
    recordSize = NumberAfter(fsstat, "Size of MFT Entries: ");
    indexSize = NumberAfter(fsstat, "Size of Index Records: ");
    mftCluster = NumberAfter(fsstat, "First Cluster of MFT: ");
    mirrorCluster = NumberAfter(fsstat, "First Cluster of MFT Mirror: ");
    lastSector = NumberAfter(fsstat, "Total Sector Range: 0 - ");
    mft = IstatClusters(image, 0, "$DATA");
  }
  int64_t SectorsPerCluster() const { return clusterSize / sectorSize; }
  // The absolute sector of MFT record r.
  int64_t RecordSector(int64_t r) const {
    const int64_t byte = r * recordSize;
    const size_t vcn = size_t(byte / clusterSize);
    if (vcn >= mft.size()) return -1;
    return Start + mft[vcn] * SectorsPerCluster() + (byte % clusterSize) / sectorSize;
  }
  int64_t clusterSize, sectorSize, recordSize, indexSize, mftCluster, mirrorCluster, lastSector;
  std::vector<int64_t> mft;
};

class NtfsVolumeTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmuxsession::HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(std::filesystem::exists(tmuxsession::BuiltProgram("brindemar-ntfs")));
  }
  // The program on the image; the Partitions dialog it opens at once, the
  // focus moved to the NTFS row, whose boot record the window shows.
  std::unique_ptr<Tmux> StartOnNtfsRow(const std::string& name, const std::string& image, bool loadBootInfo) {
    auto tmux = std::make_unique<Tmux>(
        name,
        tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + tmuxsession::BuiltProgram("brindemar-ntfs") + " " +
                          image + ":ro"),
        80, 25);
    sample_tmux::ToNtfsRow(*tmux, loadBootInfo);
    return tmux;
  }
  // Alt+letter, then a number typed over the prompt's value, Enter.
  static void Prompt(const Tmux& tmux, const std::string& key, const std::string& prompt, int64_t value) {
    tmux.Keys(key);
    EXPECT_TRUE(tmux.WaitFor(prompt)) << tmux.Screen();
    tmux.Keys("End BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace");
    tmux.Keys(std::to_string(value) + " Enter");
    EXPECT_TRUE(tmux.WaitFor(prompt, false)) << tmux.Screen();
  }
  static bool Shows(const Tmux& tmux, const std::string& text) {
    return tmux.WaitFor(text);
  }
  // The first 16 bytes of an absolute sector as the bottom view shows them.
  static std::string HexRow(const std::string& image, int64_t sector) {
    std::string row = Tool("dd if='" + image + "' bs=512 skip=" + std::to_string(sector) +
                           " count=1 2>/dev/null | xxd -u -c 16 -l 16 -g 1");
    row = row.substr(row.find(':') + 2, 47);
    return "0000: " + row;
  }
  static void Quit(const Tmux& tmux) {
    tmux.Keys("M-x");
    EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  }
};

TEST_F(NtfsVolumeTmux, TheVolumeMountedFromThePartitionsDialogAsSleuthkitReadsIt) {
  const std::string image = test_support::KitImage("sample");
  ASSERT_FALSE(image.empty());
  const Oracle o(image);
  ASSERT_GT(o.clusterSize, 0);
  auto tmux = StartOnNtfsRow("ntfs-mount", image, false);
  tmux->Keys("M-m");
  ASSERT_TRUE(tmux->WaitFor("Mount NTFS disk")) << tmux->Screen();
  const std::string form = tmux->Screen();
  EXPECT_EQ(FormValue(form, "Bytes per Sector:"), std::to_string(o.sectorSize));
  EXPECT_EQ(FormValue(form, "Sectors per Cluster:"), std::to_string(o.SectorsPerCluster()));
  EXPECT_EQ(FormValue(form, "Bytes per MFT Record:"), std::to_string(o.recordSize));
  EXPECT_EQ(FormValue(form, "Bytes per Index Record:"), std::to_string(o.indexSize));
  // fsstat's sectors and the backup boot sector after them.
  EXPECT_EQ(FormValue(form, "Total Sectors Number:"), std::to_string(o.lastSector + 2));
  EXPECT_EQ(FormValue(form, "MFT Cluster (or 0):"), std::to_string(o.mftCluster));
  EXPECT_EQ(FormValue(form, "MFTMirr Cluster (or 0):"), std::to_string(o.mirrorCluster));
  EXPECT_EQ(FormValue(form, "Start Sector:"), std::to_string(Start));

  // OK: the root folder, its entries in fls's order.
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor(" NTFS directory")) << tmux->Screen();
  const std::string root = tmux->Screen();
  EXPECT_NE(root.find("phys.sec:" + std::to_string(o.RecordSector(5)) + " "), std::string::npos) << root;
  {
    std::istringstream fls(Tool("fls -o 2048 '" + image + "'"));
    size_t at = 0;
    int seen = 0;
    for (std::string line; std::getline(fls, line) && seen < 8;) {
      const std::string name = line.substr(line.find('\t') + 1);
      const int64_t record = std::strtoll(line.c_str() + line.find_first_of("0123456789"), nullptr, 10);
      if (name.find(':') != std::string::npos || name.size() > 18) continue;
      char entry[40];
      std::snprintf(entry, sizeof entry, "%7lld %s", static_cast<long long>(record), name.c_str());
      const size_t found = root.find(entry, at);
      EXPECT_NE(found, std::string::npos) << entry << "\n" << root;
      if (found != std::string::npos) at = found;
      ++seen;
    }
    EXPECT_EQ(seen, 8);
  }

  // A cluster of the fragmented file, in its second run.
  const std::string files = Tool("fls -o 2048 '" + image + "'");
  const size_t line = files.rfind('\n', files.find("Fragmented file.bin"));
  const int64_t file = std::strtoll(files.c_str() + files.find_first_of("0123456789", line), nullptr, 10);
  const std::vector<int64_t> clusters = IstatClusters(image, file, "$DATA");
  ASSERT_GT(clusters.size(), 6u);
  const int64_t lcn = clusters[6];
  EXPECT_EQ(std::strtoll(Tool("ifind -o 2048 -d " + std::to_string(lcn) + " '" + image + "'").c_str(), nullptr, 10),
            file);
  const int64_t sector = Start + lcn * o.SectorsPerCluster();
  Prompt(*tmux, "M-c", "Goto Cluster", lcn);
  ASSERT_TRUE(Shows(*tmux, "CLUS:" + std::to_string(lcn) + " sec:0")) << tmux->Screen();
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(sector) + " "));
  EXPECT_TRUE(Shows(*tmux, HexRow(image, sector))) << HexRow(image, sector) << "\n" << tmux->Screen();
  tmux->Keys("C-t");
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(o.RecordSector(file)) + " ")) << tmux->Screen();
  tmux->Keys("Escape");
  ASSERT_TRUE(Shows(*tmux, "CLUS:" + std::to_string(lcn) + " sec:0")) << tmux->Screen();
  tmux->Keys("C-d");
  ASSERT_TRUE(Shows(*tmux, " NTFS directory")) << tmux->Screen();
  EXPECT_TRUE(Shows(*tmux, std::to_string(file) + " Fragmented f...bin")) << tmux->Screen();
  // The cursor on the file's entry: its file reference under the cursor
  // in the bottom view, the file's hints.
  char reference[40];
  std::snprintf(reference, sizeof reference, ": %02llX %02llX 00 00 00 00", static_cast<unsigned long long>(file & 0xFF),
                static_cast<unsigned long long>((file >> 8) & 0xFF));
  EXPECT_TRUE(Shows(*tmux, reference)) << reference << "\n" << tmux->Screen();
  EXPECT_TRUE(Shows(*tmux, "<Enter> - goto file data")) << tmux->Screen();

  // The Goto menu's entries.
  Prompt(*tmux, "M-s", "Goto volume sector", 100);
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(Start + 100) + " ")) << tmux->Screen();
  EXPECT_TRUE(Shows(*tmux, "vol.sec:100 "));
  tmux->Keys("M-1");
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(Start + o.mftCluster * o.SectorsPerCluster()) + " "))
      << tmux->Screen();
  Prompt(*tmux, "M-f", "Goto to MFT record", file);
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(o.RecordSector(file)) + " ")) << tmux->Screen();
  tmux->Keys("M-2");
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(Start + o.mirrorCluster * o.SectorsPerCluster()) + " "))
      << tmux->Screen();
  tmux->Keys("M-r");
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(o.RecordSector(5)) + " ")) << tmux->Screen();
  EXPECT_TRUE(Shows(*tmux, " NTFS directory"));
  tmux->Keys("M-b");
  EXPECT_TRUE(Shows(*tmux, " NTFS boot record")) << tmux->Screen();
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(Start) + " "));
  Quit(*tmux);
}

TEST_F(NtfsVolumeTmux, WithItsBootSectorZeroedTheVolumeMountsFromTheBackup) {
  const std::string sample = test_support::KitImage("sample");
  ASSERT_FALSE(sample.empty());
  const Oracle o(sample);
  const std::string image = disk_images::Copy(sample, "zeroed-boot");
  ASSERT_FALSE(image.empty());
  Tool("dd if=/dev/zero of='" + image + "' bs=512 seek=2048 count=1 conv=notrunc");
  auto tmux = StartOnNtfsRow("ntfs-backup", image, true);
  EXPECT_TRUE(Shows(*tmux, " NTFS boot record(Copy)")) << tmux->Screen();
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(Start + o.lastSector + 1) + " ")) << tmux->Screen();
  tmux->Keys("M-m");
  ASSERT_TRUE(tmux->WaitFor("Mount NTFS disk")) << tmux->Screen();
  EXPECT_EQ(FormValue(tmux->Screen(), "Start Sector:"), std::to_string(Start));
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor(" NTFS directory")) << tmux->Screen();
  EXPECT_TRUE(Shows(*tmux, "phys.sec:" + std::to_string(o.RecordSector(5)) + " ")) << tmux->Screen();
  const int64_t lcn = IstatClusters(sample, 74, "$DATA").at(6);
  Prompt(*tmux, "M-c", "Goto Cluster", lcn);
  const int64_t sector = Start + lcn * o.SectorsPerCluster();
  EXPECT_TRUE(Shows(*tmux, HexRow(sample, sector))) << tmux->Screen();
  Quit(*tmux);
  std::remove(image.c_str());
}

// The $MFT of mftlist has its $DATA in two pieces, named by a resident
// $ATTRIBUTE_LIST in record 0. The bare volume's boot sector (F7 on sector
// 0) mounts it; Alt+1, the list's line, Enter: the entries as istat gives
// record 0's attributes, and the piece in extension record 15.
TEST_F(NtfsVolumeTmux, TheAttributeListOfTheMftListsItsEntriesAsIstatDoes) {
  const std::string image = test_support::KitImage("mftlist");
  ASSERT_FALSE(image.empty());
  auto tmux = std::make_unique<Tmux>(
      "ntfs-attrlist",
      tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + tmuxsession::BuiltProgram("brindemar-ntfs") + " " +
                        image + ":ro"),
      80, 25);
  ASSERT_TRUE(tmux->WaitFor("Select drive")) << tmux->Screen();
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("FSystem")) << tmux->Screen();
  tmux->Keys("Escape");
  ASSERT_TRUE(tmux->WaitFor("FSystem", false)) << tmux->Screen();
  tmux->Keys("F7");
  ASSERT_TRUE(tmux->WaitFor(" NTFS boot record")) << tmux->Screen();
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("Mount NTFS disk")) << tmux->Screen();
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor(" NTFS directory")) << tmux->Screen();
  tmux->Keys("M-1");
  ASSERT_TRUE(tmux->WaitFor("$ATTRIBUTE_LIST: size:")) << tmux->Screen();
  tmux->Keys("Down Down");
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("<END OF RECORDS>")) << tmux->Screen();
  const std::string list = tmux->Screen();

  // istat's own reading of the list: "Type: 128-0 <tab>MFT Entry: 15 <tab>VCN: 8".
  std::vector<std::string> want;
  std::istringstream istat(Tool("istat '" + image + "' 0"));
  for (std::string line; std::getline(istat, line);) {
    int type = 0, id = 0, record = 0, vcn = 0;
    if (std::sscanf(line.c_str(), "Type: %d-%d \tMFT Entry: %d \tVCN: %d", &type, &id, &record, &vcn) != 4) continue;
    char head[40], tail[60];
    std::snprintf(head, sizeof head, "[%5d] 0x%X", id, type);
    std::snprintf(tail, sizeof tail, ": %d (", record);
    want.push_back(std::string(head) + "|" + tail + "|start vcn: " + std::to_string(vcn));
  }
  ASSERT_EQ(want.size(), 6u) << "five attributes in record 0, one piece in record 15";
  size_t at = 0;
  for (const std::string& w : want) {
    const std::string head = w.substr(0, w.find('|'));
    const std::string reference = w.substr(w.find('|') + 1, w.rfind('|') - w.find('|') - 1);
    const std::string vcn = w.substr(w.rfind('|') + 1);
    size_t found = std::string::npos;
    for (size_t from = at; (from = list.find(head, from)) != std::string::npos; ++from) {
      const std::string line = list.substr(from, list.find('\n', from) - from);
      if (line.find(reference) != std::string::npos && line.find(vcn) != std::string::npos) {
        found = from;
        break;
      }
    }
    EXPECT_NE(found, std::string::npos) << w << "\n" << list;
    if (found != std::string::npos) at = found;
  }
  Quit(*tmux);
}

}  // namespace
