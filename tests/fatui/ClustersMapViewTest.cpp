// The clusters map: next values run by run against cluster by cluster,
// linked and not; the cells of kit volumes against fsstat's runs; patched
// chains (ends, a cut chain, bad and reserved clusters, jumps, loops) and
// their colours; the cursor; a resize; and a draw that reads only the
// table's visible part.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/MessageLine.h"
#include "fat/FatTable.h"
#include "fatui/FatStreamContext.h"
#include "tests/fatui/ClustersMapViewRig.h"
#include "viewer/DefaultViewKind.h"

namespace fat_views {
namespace {

// The characters of the map's cells.
constexpr uint8_t Forward = 0x10, Back = 0x11, BackOne = 0x1B, Itself = 0x1D;

// The end value a raw entry of the width normalises to, as the map reads it.
uint32_t Normalised(int bits, uint32_t raw) {
  if (bits == 12) return raw >= 0xFF7 ? raw | 0x0FFFF000 : raw;
  if (bits == 16) return raw >= 0xFFF7 ? raw | 0x0FFF0000 : raw;
  return raw & 0x0FFFFFFF;
}

// Writes entry k of FAT copy 0 (and keeps the other nibbles of FAT12's bytes).
void PatchEntry(const fat_test::ScratchImage& image, const FatVolume& v, int64_t k, uint32_t value) {
  const uint64_t table = (uint64_t(v.StartSector) + v.ReservedSectors) * v.BytesPerSector;
  if (v.Type == Fat12) {
    const uint64_t at = table + uint64_t(k) * 3 / 2;
    std::vector<uint8_t> b = FileBytes(image.path(), at, 2);
    uint32_t word = uint32_t(b[0] | b[1] << 8);
    word = k % 2 ? (word & 0x000F) | (value & 0xFFF) << 4 : (word & 0xF000) | (value & 0xFFF);
    image.PatchNumber(at, word, 2);
  } else {
    const int bytes = v.Type == Fat16 ? 2 : 4;
    image.PatchNumber(table + uint64_t(k) * bytes, value, bytes);
  }
}

// The clusters of a file in chain order as istat lists its sectors.
std::vector<int64_t> IstatClusters(const KitVolume& kit, uint64_t inode) {
  const std::string fs = fat_test::Shell("fsstat " + kit.Sleuth());
  const int64_t area = std::stoll(fat_test::Field(fs, R"(Cluster Area: (\d+))"));
  const int64_t perCluster =
      std::stoll(fat_test::Field(fs, R"(Cluster Size: (\d+))")) / std::stoll(fat_test::Field(fs, R"(Sector Size: (\d+))"));
  const std::string out = fat_test::Shell("istat " + kit.Sleuth() + " " + std::to_string(inode));
  std::istringstream sectors(out.substr(out.find("Sectors:") + 8));
  std::vector<int64_t> clusters;
  for (int64_t s; sectors >> s;) {
    if (s < area) continue;  // istat pads its last line with zeros
    const int64_t c = (s - area) / perCluster + 2;
    if (clusters.empty() || clusters.back() != c) clusters.push_back(c);
  }
  return clusters;
}

uint64_t InodeOf(const KitVolume& kit, const std::string& parent, const std::string& name) {
  for (const fat_test::FlsEntry& e : fat_test::FlsEntries(kit))
    if (!e.deleted && e.parent == parent && e.name == name) return e.inode;
  ADD_FAILURE() << "fls lists no " << parent << "/" << name;
  return 0;
}

bool PostedShowLinked(const ObjectDescriptor* slot) {
  for (const Event& e : test_events::TakePosted())
    if (e.what == EvCommand && e.command == CmdShowLinkedObject && e.info == reinterpret_cast<intptr_t>(slot))
      return true;
  return false;
}

class ClustersMapViewTest : public ClustersMapTest {};

// The next values and owners of every row, found run by run, are those
// that each cluster gives alone, on volumes with lost chains, loops and
// fragments, not linked and linked, at two row widths.
TEST_F(ClustersMapViewTest, NextValuesRunByRunAreThoseOfEachCluster) {
  for (const std::string name : {"fat12-names", "fat16-s2048", "fat-lost", "fat-loop", "fat32-s1024"}) {
    FatVolume* v = Mount(name);
    ASSERT_NE(v, nullptr);
    for (bool linked : {false, true}) {
      SCOPED_TRACE(name + (linked ? " linked" : ""));
      if (linked) Link(*v);
      const int32_t last = std::min(v->HighestCluster, 20000);
      for (int32_t per : {77, 129}) {
        uint32_t values[129];
        bool owned[129];
        for (int32_t first = 0; first <= last; first += per) {
          const int32_t n = std::min(per, last + 1 - first);
          MapClusterValues(*v, first, n, values, owned);
          for (int32_t i = 0; i < n; ++i) {
            const int32_t c = first + i;
            ASSERT_EQ(values[i], MapNextCluster(v, c)) << "cluster " << c;
            int32_t cursor = -1, holder = -1;
            ASSERT_EQ(owned[i], c >= 2 && OwnerOfCluster(*v, c, cursor, holder) != -1) << "cluster " << c;
          }
        }
      }
    }
    Unmount();
  }
}

// Every cell as fsstat's "FAT CONTENTS" runs go: "[" where a run of more
// than one cluster starts, the dot inside it and on free clusters, the
// jump's arrow or "]" at its last cluster, "|" for a one-cluster chain
// whose end is the all-ones value; on linked volumes every chain end reads
// so. fat-loop's damaged chains give the arrows back to a cluster itself
// and to the one before.
TEST_F(ClustersMapViewTest, CellsFollowFsstatsRuns) {
  for (const std::string name : {"fat12-names", "fat16-s2048", "fat-lost", "fat-loop", "fat32-s1024"}) {
    const KitVolume kit = fat_test::VolumesOf(name).at(0);
    FatVolume* v = Mount(kit);
    ASSERT_NE(v, nullptr);
    const int bits = v->Type == Fat12 ? 12 : v->Type == Fat16 ? 16 : 32;
    const std::vector<uint8_t> table = TableBytes(*v, kit.image);
    const std::vector<FsstatRun> runs = FsstatRuns(kit.Sleuth());
    ASSERT_GT(runs.size(), 3u) << "fsstat is needed";
    const int32_t last = std::min(v->HighestCluster, 20000);
    // The damaged chains of fat-loop are linked otherwise than the table has them.
    for (bool linked : {false, name != "fat-loop"}) {
      SCOPED_TRACE(name + (linked ? " linked" : ""));
      if (linked) Link(*v);
      std::vector<uint32_t> values(size_t(last) + 1);
      std::vector<uint8_t> owned(size_t(last) + 1);
      std::vector<uint8_t> cells(size_t(last) + 1);
      bool ownedRow[128];
      for (int32_t first = 0; first <= last; first += 128) {
        const int32_t n = std::min(128, last + 1 - first);
        MapClusterValues(*v, first, n, values.data() + first, ownedRow);
        std::copy(ownedRow, ownedRow + n, owned.begin() + first);
      }
      for (int32_t c = 0; c <= last; ++c)
        cells[size_t(c)] = MapCellChar(c, values[size_t(c)], c ? values[size_t(c) - 1] : 0xFFFFFFFF);
      std::vector<uint8_t> expected(size_t(last) + 1, Dot);
      for (const FsstatRun& r : runs) {
        if (r.first > last) continue;
        for (int64_t c = r.first; c < r.last && c <= last; ++c) expected[size_t(c)] = c == r.first ? '[' : Dot;
        if (r.last > last) continue;
        const int64_t c = r.last;
        uint8_t& e = expected[size_t(c)];
        if (r.next == -1) {
          const bool allOnes =
              linked && owned[size_t(c)] ? true : Normalised(bits, DirectEntry(table, bits, uint64_t(c))) == FatEndOfChain;
          e = r.first == r.last && allOnes ? '|' : ']';
        } else {
          e = r.next > c + 1 ? Forward : r.next < c - 1 ? Back : r.next == c - 1 ? BackOne : Itself;
        }
      }
      for (int32_t c = 2; c <= last; ++c) ASSERT_EQ(int(cells[size_t(c)]), int(expected[size_t(c)])) << "cluster " << c;
      if (name == "fat-loop") {
        EXPECT_NE(std::count(cells.begin(), cells.end(), BackOne), 0);
        EXPECT_NE(std::count(cells.begin(), cells.end(), Itself), 0);
      }
    }
    // The first screen shows these cells.
    ClustersMapView* m = MakeMap(v);
    m->DrawView();
    for (int64_t c = 2; c < 50 * m->ItemsPerRow && c <= v->HighestCluster; ++c) {
      uint32_t value = 0;
      bool own = false;
      MapClusterValues(*v, int32_t(c), 1, &value, &own);
      ASSERT_EQ(CharOf(m, c), MapCellChar(int32_t(c), value, MapNextCluster(v, int32_t(c - 1)))) << c;
    }
    DisposeViews();
    Unmount();
  }
}

// Chains patched into free clusters of a FAT12 table: the two ends of a
// one-cluster chain, a chain cut by a free entry, a bad cluster, jumps back
// and forward, a cluster leading to itself and one to the cluster before;
// on FAT12 and FAT32 reserved values. Their characters and colours, before and after
// the volume is linked (no linked chain holds them: the table answers, in
// the colour of clusters without a known owner).
TEST_F(ClustersMapViewTest, PatchedChainsShowTheirCharactersAndColours) {
  fat_test::ScratchImage scratch("fat12-names");
  {
    MountedVolume probe(scratch.path(), 512, 0);
    ASSERT_TRUE(probe.ok());
    const std::pair<int64_t, uint32_t> patches[] = {
        {2000, 0xFFF},  {2002, 0xFF8},  {2004, 2005}, {2005, 0},    {2008, 0xFF7},
        {2010, 2011},   {2011, 1950},   {1950, 1951}, {1951, 0xFFF}, {2020, 2020},
        {2022, 2021},   {2021, 0xFFF},  {2030, 2100}, {2100, 0xFFF}, {2040, 2041},
        {2041, 2042},   {2042, 0xFF8},  {2050, 0xFF3}, {2052, 2053}, {2053, 0xFF0},
    };
    for (const auto& [k, value] : patches) PatchEntry(scratch, *probe, k, value);
  }
  struct Expected {
    int64_t cluster;
    uint8_t ch;
    uint8_t attr;  // not linked
  };
  const Expected cells[] = {
      {2000, '|', 0xF8},   {2002, ']', 0xF8},   {2004, '[', 0xF8},  {2005, Dot, 0x8F}, {2008, 'B', 0xC0},
      {2010, '[', 0xF8},   {2011, Back, 0xF8},  {1950, '[', 0xF8},  {1951, ']', 0xF8}, {2020, Itself, 0xF8},
      {2022, BackOne, 0xF8}, {2021, '|', 0xF8}, {2030, Forward, 0xF8}, {2100, '|', 0xF8}, {2040, '[', 0xF8},
      {2041, Dot, 0xF8},   {2042, ']', 0xF8},   {2001, Dot, 0x8F},
      // Above this volume's highest cluster FF0h-FF6h are no cluster numbers.
      {2050, 'R', 0xF8},   {2052, '[', 0xF8},   {2053, 'R', 0xF8},
  };
  FatVolume* v = MountImage(scratch.path(), 512);
  ASSERT_NE(v, nullptr);
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "not linked");
    if (linked) Link(*v);
    // The cluster before the cut stays allocated, asked for alone too.
    EXPECT_EQ(MapNextCluster(v, 2004), 2005u);
    EXPECT_EQ(MapNextCluster(v, 2005), 0u);
    ClustersMapView* m = MakeMap(v, 1900);
    m->DrawView();
    for (const Expected& c : cells) {
      SCOPED_TRACE(c.cluster);
      EXPECT_EQ(int(CharOf(m, c.cluster)), int(c.ch));
      // Linked, every allocated cluster here has no known owner (2Ch, exchanged).
      EXPECT_EQ(int(AttrOf(m, c.cluster)), int(linked && c.attr != 0x8F ? 0xC2 : c.attr));
    }
    DisposeViews();
  }
  Unmount();

  fat_test::ScratchImage fat32("fat32-s1024");
  {
    MountedVolume probe(fat32.path(), 1024, 0);
    ASSERT_TRUE(probe.ok());
    PatchEntry(fat32, *probe, 30000, 0x0FFFFFF3);
    PatchEntry(fat32, *probe, 30002, 0xF0000000 | 30003);  // the top four bits are not the chain's
    PatchEntry(fat32, *probe, 30003, 0x0FFFFFFF);
  }
  v = MountImage(fat32.path(), 1024);
  ASSERT_NE(v, nullptr);
  ClustersMapView* m = MakeMap(v, 29990);
  m->DrawView();
  EXPECT_EQ(CharOf(m, 30000), 'R');
  EXPECT_EQ(CharOf(m, 30002), '[');
  EXPECT_EQ(CharOf(m, 30003), ']');
}

// The cursor's cell: F9h on a free cluster, 9Fh on an allocated one, in the
// focused view only; free cells 8Fh, allocated F8h around it.
TEST_F(ClustersMapViewTest, TheCursorsCellWhileFocused) {
  FatVolume* v = Mount("fat12-names");
  ASSERT_NE(v, nullptr);
  const int32_t free = v->HighestCluster;
  ASSERT_EQ(MapNextCluster(v, free), 0u);
  ASSERT_NE(MapNextCluster(v, 3), 0u);
  ClustersMapView* m = MakeMap(v, 3);
  m->DrawView();
  EXPECT_EQ(m->CursorCluster, 3);
  EXPECT_EQ(AttrOf(m, 3), 0x9F);
  EXPECT_EQ(AttrOf(m, 4), 0xF8);
  // Ctrl+End: the last cluster.
  ASSERT_TRUE(Deliver(m, Key(KbCtrlEnd)));
  ASSERT_TRUE(Deliver(m, Key(KbEnd)));
  EXPECT_EQ(m->CursorCluster, free);
  m->DrawView();
  EXPECT_EQ(AttrOf(m, free), 0xF9);
  EXPECT_EQ(AttrOf(m, free - 1), 0x8F);
  // Not focused: no cursor cell.
  m->SetState(SfFocused, false);
  m->DrawView();
  EXPECT_EQ(AttrOf(m, free), 0x8F);
  // A map without a volume: cluster 0 alone, free.
  ClustersMapView* none = MakeMap(nullptr);
  EXPECT_EQ(none->ItemCount(0, nullptr, 0), 1);
  EXPECT_EQ(none->HighestCluster, 0);
  EXPECT_EQ(MapNextCluster(nullptr, 0), 0u);
}

// On a linked volume the cursor's cluster names its file as istat's list
// of its sectors places it: the fragment and the cluster's place in the
// chain, the owner kept along the file; the file's clusters are marked;
// Enter opens the file at the cursor's cluster.
TEST_F(ClustersMapViewTest, TheOwnerFragmentAndVcnAsIstatGivesThem) {
  struct Case {
    std::string kit, parent, name;
  };
  for (const Case& c : {Case{"fat16-s2048", "", "Fragmented file.bin"}, Case{"fat32-s1024", "", "Fragmented file.bin"},
                        Case{"fat-lost", "RUNS", "MANY.BIN"}}) {
    SCOPED_TRACE(c.kit + " " + c.name);
    const KitVolume kit = fat_test::VolumesOf(c.kit).at(0);
    const std::vector<int64_t> clusters = IstatClusters(kit, InodeOf(kit, c.parent, c.name));
    ASSERT_GT(clusters.size(), 3u);
    FatVolume* v = Mount(kit);
    ASSERT_NE(v, nullptr);
    Link(*v);
    std::vector<int32_t> fragment(clusters.size());
    for (size_t j = 1; j < clusters.size(); ++j)
      fragment[j] = fragment[j - 1] + (clusters[j] != clusters[j - 1] + 1 ? 1 : 0);
    const int32_t fragments = fragment.back() + 1;
    ClustersMapView* m = MakeMap(v, int32_t(clusters[0]));
    StreamContext* owner = m->OwnerDescriptor.Stream;
    ASSERT_NE(FatStreamOf(m->OwnerDescriptor), nullptr);
    EXPECT_STREQ(FatStreamOf(m->OwnerDescriptor)->Fields.Name, c.name.c_str());
    for (size_t j = 0; j < clusters.size() && j < 200; ++j) {
      m->SetPosition(0, int32_t(clusters[j]), 0, true);
      char expected[132];
      std::snprintf(expected, sizeof expected, "[%lld/%d] \"%s\" frag: %d/%d vcn: %zu/%zu", (long long)clusters[j],
                    v->HighestCluster + 1, c.name.c_str(), fragment[j], fragments, j, clusters.size());
      ASSERT_STREQ(MessageLine.text, expected);
      ASSERT_EQ(m->OwnerDescriptor.Stream, owner) << "the same owner along the file";
    }
    // The file's clusters on the screen, the cursor's among them.
    const int32_t at = int32_t(clusters[clusters.size() / 2]);
    m->SetPosition(0, at, 0, true);
    m->DrawView();
    for (int64_t k : clusters) {
      if (CellOf(m, k).second < 0) continue;
      ASSERT_EQ(int(AttrOf(m, k)), k == at ? 0x9F : 0x98) << "cluster " << k;
    }
    // Enter: the file, at the cluster's first sector.
    ASSERT_TRUE(Deliver(m, Key(KbEnter, 0x0D)));
    EXPECT_TRUE(PostedShowLinked(&handOver));
    ASSERT_NE(FatStreamOf(handOver), nullptr);
    EXPECT_STREQ(FatStreamOf(handOver)->Fields.Name, c.name.c_str());
    const size_t vcn = size_t(std::find(clusters.begin(), clusters.end(), at) - clusters.begin());
    EXPECT_EQ(handOver.CursorRecord, int32_t(vcn) * v->SectorsPerCluster);
    EXPECT_EQ(handOver.ViewKind, DefaultViewKind);
    FreeDescriptor(handOver);
    DisposeViews();
    Unmount();
  }
}

// Without an owning file (a volume not linked, or a free cluster of a
// linked one) the message line shows the cluster alone and Enter opens the
// cluster's sectors; Enter before the cursor moved in the focused view
// looks the owner up first.
TEST_F(ClustersMapViewTest, WithoutAnOwnerEnterOpensTheClustersSectors) {
  const KitVolume kit = fat_test::VolumesOf("fat16-s2048").at(0);
  const std::vector<int64_t> clusters = IstatClusters(kit, InodeOf(kit, "", "Fragmented file.bin"));
  FatVolume* v = Mount(kit);
  ASSERT_NE(v, nullptr);
  const std::string total = "/" + std::to_string(v->HighestCluster + 1) + "]";
  auto opensSectors = [&](ClustersMapView* m, int32_t cluster) {
    ASSERT_TRUE(Deliver(m, Key(KbEnter, 0x0D)));
    EXPECT_TRUE(PostedShowLinked(&handOver));
    EXPECT_EQ(handOver.Kind, ObjectKind::SectorRange);
    EXPECT_EQ(handOver.Range.FirstSector, v->StartSector);
    EXPECT_EQ(handOver.CursorRecord, FatClusterToSector(*v, cluster) - v->StartSector);
    EXPECT_EQ(handOver.ViewKind, DefaultViewKind);
    FreeDescriptor(handOver);
  };
  // Not linked: no owning file is ever found.
  ClustersMapView* m = MakeMap(v, int32_t(clusters[1]));
  EXPECT_EQ(std::string(MessageLine.text), "[" + std::to_string(clusters[1]) + total);
  EXPECT_EQ(m->OwnerDescriptor.Kind, ObjectKind::SectorRange);
  opensSectors(m, int32_t(clusters[1]));
  // Linked: a free cluster.
  Link(*v);
  const int32_t free = v->HighestCluster;
  m->SetPosition(0, free, 0, true);
  EXPECT_EQ(std::string(MessageLine.text), "[" + std::to_string(free) + total);
  opensSectors(m, free);
  DisposeViews();
  // A map that has not been focused yet: Enter opens the file at the
  // cursor's cluster all the same.
  m = MakeMap(v, int32_t(clusters[3]), 80, 60, false);
  EXPECT_EQ(m->OwnerDescriptor.ViewKind, ViewKind::None);
  ASSERT_TRUE(Deliver(m, Key(KbEnter, 0x0D)));
  EXPECT_TRUE(PostedShowLinked(&handOver));
  ASSERT_NE(FatStreamOf(handOver), nullptr);
  EXPECT_EQ(handOver.CursorRecord, 3 * v->SectorsPerCluster);
}

// A resize keeps the cluster at the start of the top row on the top row.
TEST_F(ClustersMapViewTest, ResizeKeepsTheTopRowsCluster) {
  FatVolume* v = Mount("fat16-s2048");
  ASSERT_NE(v, nullptr);
  ClustersMapView* m = MakeMap(v, 4000, 80, 40);
  ASSERT_EQ(m->ItemsPerRow, 77);
  ASSERT_GE(m->TopRow, 0);
  const int64_t top = int64_t(m->TopRow) * m->ItemsPerRow;
  m->ChangeBounds(Rect(0, 0, 50, 40));
  EXPECT_EQ(m->ItemsPerRow, 47);
  EXPECT_LE(int64_t(m->TopRow) * 47, top);
  EXPECT_GT(int64_t(m->TopRow + 1) * 47, top);
  EXPECT_EQ(m->CursorRow, 4000 / 47);
  m->TopRow = -1;
  m->ChangeBounds(Rect(0, 0, 80, 40));
  EXPECT_EQ(m->TopRow, -1);
}

// A draw reads the entries of the visible clusters only, on a volume of
// more than 2^24 clusters, from its start and from its middle, linked and
// not.
TEST_F(ClustersMapViewTest, ADrawReadsOnlyTheVisibleEntries) {
  FatVolume* v = Mount("fat32-huge");
  ASSERT_NE(v, nullptr);
  ASSERT_GT(v->HighestCluster, 1 << 24);
  const int64_t fat = int64_t(v->StartSector) + v->ReservedSectors;
  for (bool linked : {false, true}) {
    if (linked) Link(*v);
    for (int64_t topRow : {int64_t(-1), int64_t(1) << 17}) {
      SCOPED_TRACE(testing::Message() << (linked ? "linked, " : "") << "top row " << topRow);
      ClustersMapView* m = MakeMap(v);
      m->TopRow = int32_t(topRow);
      host::ClearDiskCallLog();
      m->DrawView();
      const int64_t firstRow = std::max<int64_t>(topRow, 0);
      const int64_t lo = fat + firstRow * m->ItemsPerRow * 4 / v->BytesPerSector;
      const int64_t hi = fat + (firstRow + 60) * m->ItemsPerRow * 4 / v->BytesPerSector;
      size_t reads = 0;
      for (const host::DiskCall& call : host::DiskCallLog()) {
        if (call.function != 0x02 && call.function != 0x42) continue;
        ++reads;
        EXPECT_GE(int64_t(call.lba), lo - 1);
        EXPECT_LE(int64_t(call.lba + call.count), hi + 2);
      }
      EXPECT_LE(reads, size_t(hi - lo + 3));
      DisposeViews();
    }
  }
}

}  // namespace
}  // namespace fat_views
