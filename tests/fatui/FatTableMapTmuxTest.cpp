// The FAT table and the clusters map in the real brindemar-fat under tmux,
// reached as a user reaches them: Alt+1 on the partitioned kit disk's FAT16
// volume shows its first FAT as a grid whose numbers are the table's own
// entries, then as FAT32 and FAT12 after F5; on a FAT12 floppy record 0
// holds entries 0 to 341 and the entry split over two sectors shows whole.
// Alt+M shows the map, asks to link the volume and, once linked, draws its
// clusters as fsstat's "FAT CONTENTS" runs go; the message line names the
// file, fragment and vcn of the cursor's cluster as istat gives them, and
// Enter opens the file there, its bytes those of icat. No image changes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fat/FatKit.h"
#include "tests/fatui/FatOracle.h"
#include "tests/fatui/FatTableViewRig.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TmuxSession.h"

namespace {

using fat_oracle::Fsstat;
using fat_test::KitVolume;
using tmuxsession::Tmux;

std::string Tool(const std::string& command) { return test_support::CommandOutput(command + " 2>&1"); }
std::string Sha256(const std::string& path) { return Tool("sha256sum '" + path + "' | cut -d' ' -f1"); }

// The bytes of `count` sectors of an image from absolute sector `sector`.
std::vector<uint8_t> Sectors(const std::string& image, int64_t sector, int count) {
  return fat_views::FileBytes(image, uint64_t(sector) * 512, size_t(count) * 512);
}

// The screen's lines.
std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The numbers of a grid row (the scroll bar's glyphs left out).
std::vector<uint32_t> Numbers(const std::string& line) {
  std::vector<uint32_t> numbers;
  std::istringstream words(line);
  for (std::string w; words >> w;)
    if (!w.empty() && std::isdigit(static_cast<unsigned char>(w[0]))) numbers.push_back(uint32_t(std::stoul(w)));
  return numbers;
}

// A line cut into its cells: one UTF-8 character each.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.push_back(line.substr(i, n));
    i += n;
  }
  return cells;
}

class FatTableMapTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmuxsession::HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(std::filesystem::exists(tmuxsession::BuiltProgram("brindemar-fat")));
  }
  static std::unique_ptr<Tmux> Run(const std::string& name, const std::string& drive) {
    auto tmux = std::make_unique<Tmux>(
        name,
        tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + tmuxsession::BuiltProgram("brindemar-fat") + " " +
                          drive),
        80, 25);
    EXPECT_TRUE(tmux->WaitFor("Select drive")) << tmux->Screen();
    tmux->Keys("Enter");
    return tmux;
  }
  // The partitioned disk with its FAT16 volume mounted from its row of the
  // Partitions dialog (the fifth below the disk's).
  static std::unique_ptr<Tmux> MountFat16(const std::string& name, const std::string& image) {
    auto tmux = Run(name, image + ":ro");
    EXPECT_TRUE(tmux->WaitFor("FSystem")) << tmux->Screen();
    for (int i = 0; i < 5; ++i) tmux->Keys("Down");
    EXPECT_TRUE(tmux->WaitFor("phys.sec:12288 ")) << tmux->Screen();
    tmux->Keys("M-m");
    EXPECT_TRUE(tmux->WaitFor("Mount FAT disk")) << tmux->Screen();
    tmux->Keys("Enter");
    EXPECT_TRUE(tmux->WaitFor(" FAT directory")) << tmux->Screen();
    return tmux;
  }
  // The numbers of the grid's first `rows` rows under the title and the
  // record line, once the title reads `title` and they are `expected`.
  static void ExpectGrid(const Tmux& tmux, const std::string& title, const std::vector<uint32_t>& expected,
                         int rows) {
    std::vector<uint32_t> shown;
    const bool same = tmuxsession::WaitUntil([&] {
      const std::vector<std::string> lines = Lines(tmux.Screen());
      if (lines.size() < size_t(3 + rows) || lines[1].rfind(title, 0) != 0) return false;
      shown.clear();
      for (int y = 3; y < 3 + rows; ++y)
        for (uint32_t n : Numbers(lines[size_t(y)])) shown.push_back(n);
      return shown == expected;
    });
    EXPECT_TRUE(same) << title << "\n" << tmux.Screen();
  }
  static void Quit(const Tmux& tmux) {
    tmux.Keys("M-x");
    EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  }
};

// The FAT16 volume's first FAT at its three widths: 13 entries a row as
// FAT16, 7 as FAT32, 14 as FAT12 (of a view 80 columns wide).
TEST_F(FatTableMapTmux, AltOneShowsTheFirstFatAsItsEntries) {
  const KitVolume kit = fat_test::VolumesOf("fat-partitioned").at(1);
  ASSERT_EQ(kit.start, 12288u);
  const std::string before = Sha256(kit.image);
  const Fsstat fs(kit.image, int64_t(kit.start));
  ASSERT_TRUE(fs.ok) << fs.out;
  const std::vector<uint8_t> table = Sectors(kit.image, int64_t(kit.start) + fs.reserved, 1);
  auto entries = [&](int bits, int count) {
    std::vector<uint32_t> e;
    for (int k = 0; k < count; ++k) e.push_back(fat_views::DirectEntry(table, bits, uint64_t(k)));
    return e;
  };
  auto tmux = MountFat16("fat-table16", kit.image);
  tmux->Keys("M-1");
  ASSERT_TRUE(tmux->WaitFor("FAT1 sec:0")) << tmux->Screen();
  ExpectGrid(*tmux, " FAT16", entries(16, 5 * 13), 5);
  tmux->Keys("F5");
  ExpectGrid(*tmux, " FAT32", entries(32, 5 * 7), 5);
  tmux->Keys("F5");
  ExpectGrid(*tmux, " FAT12", entries(12, 5 * 14), 5);
  tmux->Keys("F5");
  ExpectGrid(*tmux, " FAT16", entries(16, 5 * 13), 5);
  Quit(*tmux);
  EXPECT_EQ(Sha256(kit.image), before);
}

// fat12-names' big file runs over clusters 2 to 401: entry 341, whose
// last nibble lies in the second sector, ends record 0 (its 25th row holds
// entries 336 to 341); record 1 starts with entry 342.
TEST_F(FatTableMapTmux, AFat12RecordHoldsTheEntriesThatBeginInItsSector) {
  const std::string image = test_support::KitImage("fat12-names");
  ASSERT_FALSE(image.empty());
  const std::string before = Sha256(image);
  const Fsstat fs(image, 0);
  ASSERT_TRUE(fs.ok) << fs.out;
  const std::vector<uint8_t> table = Sectors(image, fs.reserved, 2);
  auto tmux = Run("fat-table12", "--floppy " + image + ":ro");
  ASSERT_TRUE(tmux->WaitFor(" FAT boot record")) << tmux->Screen();
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("Mount FAT disk")) << tmux->Screen();
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor(" FAT directory")) << tmux->Screen();
  tmux->Keys("M-1");
  ASSERT_TRUE(tmux->WaitFor("FAT1 sec:0")) << tmux->Screen();
  std::vector<uint32_t> last, next;
  for (uint64_t k = 336; k <= 341; ++k) last.push_back(fat_views::DirectEntry(table, 12, k));
  for (uint64_t k = 342; k < 356; ++k) next.push_back(fat_views::DirectEntry(table, 12, k));
  ASSERT_EQ(last.back(), 342u) << "the big file's chain";
  // From the first row to the first of record 1: the rows around its
  // record line, once the cursor is there.
  for (int i = 0; i < 25; ++i) tmux->Keys("Down");
  std::vector<uint32_t> above, below;
  const bool there = tmuxsession::WaitUntil([&] {
    const std::vector<std::string> lines = Lines(tmux->Screen());
    size_t y = 0;
    while (y < lines.size() && lines[y].find("FAT1 sec:1 ") == std::string::npos) ++y;
    if (y <= 3 || y + 1 >= lines.size()) return false;
    above = Numbers(lines[y - 1]);
    below = Numbers(lines[y + 1]);
    return below == next;
  });
  EXPECT_TRUE(there) << tmux->Screen();
  EXPECT_EQ(above, last) << tmux->Screen();
  Quit(*tmux);
  EXPECT_EQ(Sha256(image), before);
}

// The map of the FAT16 volume after the offer to link it is taken: every
// cell of its first rows as fsstat's runs go. The cursor moved to the
// second fragment of "Fragmented file.bin" names it as istat places the
// cluster; Enter shows the file's data there.
TEST_F(FatTableMapTmux, AltMMapsTheClustersAndEnterOpensTheFileThere) {
  const KitVolume kit = fat_test::VolumesOf("fat-partitioned").at(1);
  ASSERT_EQ(kit.start, 12288u);
  const std::string before = Sha256(kit.image);
  const Fsstat fs(kit.image, int64_t(kit.start));
  ASSERT_TRUE(fs.ok) << fs.out;
  const std::vector<fat_views::FsstatRun> runs = fat_views::FsstatRuns(kit.Sleuth());
  ASSERT_GT(runs.size(), 3u) << "fsstat is needed";
  // The file's clusters in its order, from istat's sectors.
  uint64_t inode = 0;
  for (const fat_test::FlsEntry& e : fat_test::FlsEntries(kit))
    if (e.parent.empty() && e.name == "Fragmented file.bin") inode = e.inode;
  ASSERT_NE(inode, 0u);
  const std::string istat = Tool("istat " + kit.Sleuth() + " " + std::to_string(inode));
  std::istringstream words(istat.substr(istat.find("Sectors:") + 8));
  std::vector<int64_t> clusters;
  for (int64_t s; words >> s;) {
    if (s == 0) continue;  // the last cluster's sectors past the file's end
    const int64_t c = (s - fs.clusterAreaStart) / fs.sectorsPerCluster + 2;
    if (clusters.empty() || clusters.back() != c) clusters.push_back(c);
  }
  // The first cluster of its second fragment, and the next one in it.
  size_t second = 1;
  while (second < clusters.size() && clusters[second] == clusters[second - 1] + 1) ++second;
  ASSERT_LT(second + 1, clusters.size()) << istat;
  ASSERT_EQ(clusters[second + 1], clusters[second] + 1) << istat;
  const size_t vcn = second + 1;
  const int64_t cursor = clusters[vcn];

  auto tmux = MountFat16("fat-map", kit.image);
  tmux->Keys("M-m");
  ASSERT_TRUE(tmux->WaitFor("Current volume has not been linked yet.")) << tmux->Screen();
  ASSERT_TRUE(tmux->WaitFor("Link current volume?")) << tmux->Screen();
  EXPECT_NE(tmux->Screen().find(" Clusters Map"), std::string::npos) << "the map is shown first";
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("Link current volume?", false)) << tmux->Screen();

  // The cells: 77 clusters a row from the first row under the record line.
  const int perRow = 80 - 3;
  constexpr int Rows = 4;
  std::vector<std::string> expected(size_t(Rows * perRow), "\u2219");
  for (const fat_views::FsstatRun& r : runs) {
    if (r.first >= int64_t(expected.size())) continue;
    for (int64_t c = r.first; c < r.last && c < int64_t(expected.size()); ++c) expected[size_t(c)] = c == r.first ? "[" : "\u2219";
    if (r.last >= int64_t(expected.size())) continue;
    const int64_t c = r.last;
    std::string& e = expected[size_t(c)];
    if (r.next == -1)
      e = r.first == r.last ? "|" : "]";  // linked: every end reads all ones
    else
      e = r.next > c + 1 ? "\u25BA" : r.next < c - 1 ? "\u25C4" : r.next == c - 1 ? "\u2190" : "\u2194";
  }
  std::string cellsSeen;
  const bool same = tmuxsession::WaitUntil([&] {
    const std::vector<std::string> lines = Lines(tmux->Screen());
    if (lines.size() < 3 + Rows || lines[1].rfind(" Clusters Map", 0) != 0) return false;
    std::vector<std::string> cells;
    for (int y = 3; y < 3 + Rows; ++y) {
      const std::vector<std::string> row = Cells(lines[size_t(y)]);
      if (row.size() < size_t(1 + perRow)) return false;
      cells.insert(cells.end(), row.begin() + 1, row.begin() + 1 + perRow);
    }
    cellsSeen.clear();
    for (size_t c = 2; c < cells.size(); ++c) cellsSeen += cells[c];
    for (size_t c = 2; c < cells.size(); ++c)
      if (cells[c] != expected[c]) return false;
    return true;
  });
  std::string cellsWanted;
  for (size_t c = 2; c < expected.size(); ++c) cellsWanted += expected[c];
  EXPECT_TRUE(same) << "seen   " << cellsSeen << "\nwanted " << cellsWanted << "\n" << tmux->Screen();
  EXPECT_NE(cellsWanted.find("\u25BA"), std::string::npos) << "a jump among the cells";

  // The cursor from cluster 0 to the file's cluster.
  for (int64_t c = 0; c < cursor; ++c) tmux->Keys("Right");
  const std::string line = "[" + std::to_string(cursor) + "/" + std::to_string(fs.lastCluster + 1) +
                           "] \"Fragmented file.bin\" frag: 1/2 vcn: " + std::to_string(vcn) + "/" +
                           std::to_string(clusters.size());
  EXPECT_TRUE(tmux->WaitFor(line)) << line << "\n" << tmux->Screen();
  tmux->Keys("Enter");
  EXPECT_TRUE(tmux->WaitFor("CLUS:" + std::to_string(cursor) + " sec:0")) << tmux->Screen();
  // The bottom view: the first bytes of that cluster of the file.
  const std::string bytes = Tool("icat " + kit.Sleuth() + " " + std::to_string(inode) + " | dd bs=1 skip=" +
                                 std::to_string(int64_t(vcn) * fs.sectorsPerCluster * 512) +
                                 " count=16 2>/dev/null | xxd -u -c 16 -g 1");
  ASSERT_GT(bytes.size(), 50u) << bytes;
  EXPECT_TRUE(tmux->WaitFor("0000: " + bytes.substr(bytes.find(':') + 2, 47))) << bytes << "\n" << tmux->Screen();
  Quit(*tmux);
  EXPECT_EQ(Sha256(kit.image), before);
}

}  // namespace
