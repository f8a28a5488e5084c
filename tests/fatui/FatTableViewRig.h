// The FAT table and clusters map views over mounted FAT volumes on a
// headless 132 x 60 screen: kit volumes (or scratch copies of them) mounted
// for the test, the descriptors that show a FAT copy or the map, views made
// at a width, inserted, focused and positioned, and a direct decode of the
// allocation table from the image's own bytes to check them against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fat/FatVolume.h"
#include "fatui/FatStreamContext.h"
#include "fatui/FatTableView.h"
#include "fatui/FatVolumeLocator.h"
#include "tests/fat/MountedVolume.h"
#include "tests/viewer/EditRig.h"
#include "tests/viewer/ViewerRig.h"
#include "viewer/ObjectViewTitle.h"

namespace fat_views {

using namespace viewer_rig;
using fat_test::KitVolume;
using fat_test::MountedVolume;

// The bytes of a file from `offset` on, `count` of them (fewer at its end).
inline std::vector<uint8_t> FileBytes(const std::string& path, uint64_t offset, size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(offset));
  std::vector<uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

// Entry k of a table's bytes as the FAT format packs it: 12 bits from bit
// 12k, or a 16- or 32-bit little-endian word; 0 past the bytes.
inline uint32_t DirectEntry(const std::vector<uint8_t>& table, int bits, uint64_t k) {
  auto at = [&](uint64_t i) -> uint32_t { return i < table.size() ? table[i] : 0; };
  if (bits == 12) {
    const uint64_t byte = k * 3 / 2;
    const uint32_t word = at(byte) | at(byte + 1) << 8;
    return k % 2 ? word >> 4 : word & 0xFFF;
  }
  const uint64_t byte = k * uint64_t(bits / 8);
  uint32_t v = 0;
  for (int i = bits / 8 - 1; i >= 0; --i) v = v << 8 | at(byte + uint64_t(i));
  return v;
}

inline int BitsOf(ViewKind kind) { return kind == ViewKind::Fat12Table ? 12 : kind == ViewKind::Fat32Table ? 32 : 16; }
inline ViewKind TableKindOf(FatType type) {
  return type == Fat12 ? ViewKind::Fat12Table : type == Fat32 ? ViewKind::Fat32Table : ViewKind::Fat16Table;
}

// A run of fsstat's "FAT CONTENTS", in clusters: first .. last, then the
// next cluster or -1 for an end of chain.
struct FsstatRun {
  int64_t first = 0, last = 0, next = -1;
};
inline std::vector<FsstatRun> FsstatRuns(const std::string& sleuthArgs) {
  const std::string out = fat_test::Shell("fsstat " + sleuthArgs);
  std::vector<FsstatRun> runs;
  if (out.find("FAT CONTENTS") == std::string::npos) return runs;
  const int64_t area = std::stoll(fat_test::Field(out, R"(Cluster Area: (\d+))"));
  const int64_t sector = std::stoll(fat_test::Field(out, R"(Sector Size: (\d+))"));
  const int64_t perCluster = std::stoll(fat_test::Field(out, R"(Cluster Size: (\d+))")) / sector;
  auto cluster = [&](int64_t s) { return (s - area) / perCluster + 2; };
  const std::regex run(R"(^(\d+)-(\d+) \((\d+)\) -> (EOF|\d+)$)");
  std::istringstream lines(out.substr(out.find("FAT CONTENTS")));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, run))
      runs.push_back({cluster(std::stoll(m[1])), cluster(std::stoll(m[2])),
                      m[4] == "EOF" ? -1 : cluster(std::stoll(m[4]))});
  }
  return runs;
}

class FatViewTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    host::SetVideoMode(132, 60);
    InitVideo();
    InitToolkit();
  }
  void TearDown() override {
    DisposeViews();
    FreeDescriptor(handOver);
    Unmount();
    ViewerTest::TearDown();
  }
  void DisposeViews() {
    for (ObjectView* v : views) DisposeView(v);
    views.clear();
  }

  // Mounts a kit volume (or the image's volume at sector 0 with
  // `sectorSize`) with its locator published, as a mounted volume's
  // document has it; a test failure when it does not mount.
  FatVolume* Mount(const KitVolume& v) { return Published(std::make_unique<MountedVolume>(v)); }
  FatVolume* Mount(const std::string& kitName) { return Mount(fat_test::VolumesOf(kitName).at(0)); }
  FatVolume* MountImage(const std::string& image, uint32_t sectorSize) {
    return Published(std::make_unique<MountedVolume>(image, sectorSize, 0));
  }
  void Unmount() {
    locator.Withdraw();
    locator.Volume = nullptr;
    mounted.reset();
  }

  // FAT copy `copy` of the volume as the table opener gives it: its
  // sectors, the cursor on byte `byte` of the table.
  static ObjectDescriptor TableSlot(FatVolume& v, int copy, ViewKind kind, int64_t byte = 0) {
    ObjectDescriptor slot;
    FatInitDescriptor(slot, &v, v.Disk, ObjectKind::SectorRange);
    slot.Range.FirstSector = v.StartSector + v.ReservedSectors + copy * v.SectorsPerFat;
    slot.Range.SectorCount = v.SectorsPerFat;
    slot.CursorRecord = int32_t(byte / v.BytesPerSector);
    slot.CursorOffset = int32_t(byte % v.BytesPerSector);
    slot.CursorItem = -1;
    slot.ViewKind = kind;
    return slot;
  }
  // A sector range of a disk without a volume.
  static ObjectDescriptor RangeSlot(PhysicalDisk* disk, int32_t first, int32_t count, ViewKind kind) {
    ObjectDescriptor slot;
    InitDescriptor(slot, nullptr, disk, ObjectKind::SectorRange);
    slot.Range.FirstSector = first;
    slot.Range.SectorCount = count;
    slot.CursorItem = -1;
    slot.ViewKind = kind;
    return slot;
  }

  // A view made over `d` in the fixture's hand-over slot (which becomes its owner
  // slot, as the window's hand-over slot does), inserted, focused unless
  // asked not to be, and positioned as the window positions it (the
  // cursor item from the slot's offset when it is -1).
  template <class V, class Make>
  V* Show(const ObjectDescriptor& d, Make make, bool focus = true) {
    FreeDescriptor(handOver);
    handOver = d;
    const int32_t record = d.CursorRecord, offset = d.CursorOffset, item = d.CursorItem;
    V* v = make(handOver);
    views.push_back(v);
    const int32_t at = item == -1 ? v->ItemOfOffset(record, offset) : item;
    // Not focused: positioned before it is inserted, as the window first
    // positions a new view.
    if (!focus) v->SetPosition(record, at, 0, true);
    Root().Insert(v);
    if (focus) {
      v->Select();
      v->SetPosition(record, at, 0, true);
    }
    return v;
  }
  FatTableView* MakeTable(const ObjectDescriptor& d, FatVolume* volume, int width = 80, int height = 60) {
    return Show<FatTableView>(d, [&](ObjectDescriptor& s) {
      return new FatTableView(Rect(0, 0, int16_t(width), int16_t(height)), s, volume);
    });
  }

  // The entries of copy 0 as the image's own bytes give them.
  std::vector<uint8_t> TableBytes(const FatVolume& v, const std::string& image) const {
    const uint64_t at = (uint64_t(v.StartSector) + v.ReservedSectors) * v.BytesPerSector;
    return FileBytes(image, at, size_t(v.SectorsPerFat) * v.BytesPerSector);
  }

  std::unique_ptr<MountedVolume> mounted;
  FatVolumeLocator locator;
  std::vector<ObjectView*> views;
  ObjectDescriptor handOver;  // the views' owner slot

 private:
  FatVolume* Published(std::unique_ptr<MountedVolume> m) {
    Unmount();
    mounted = std::move(m);
    if (!mounted->ok()) return nullptr;
    locator.Volume = &**mounted;
    locator.Publish();
    return locator.Volume;
  }
};

}  // namespace fat_views
