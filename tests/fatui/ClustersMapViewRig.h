// The clusters map over mounted FAT volumes: the map's object as the shell
// makes it (the volume's range cut to one record), maps made at a width and
// focused, the cell of a cluster on the screen, linking the volume in the
// test's extended memory, and fsstat's runs of the allocation table.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fat/ClusterLinking.h"
#include "fatui/ClustersMapView.h"
#include "host/Xms.h"
#include "tests/fatui/FatTableViewRig.h"

namespace fat_views {

constexpr uint8_t Dot = 0xF9;

class ClustersMapTest : public FatViewTest {
 protected:
  void SetUp() override {
    FatViewTest::SetUp();
    host::SetXmsSize(host::DefaultXmsKiB);
  }

  // The map of the volume as Alt+M (cluster -1) or Ctrl+M shows it.
  static ObjectDescriptor MapSlot(FatVolume& v, int32_t cluster = -1) {
    ObjectDescriptor slot;
    FatInitDescriptor(slot, &v, v.Disk, ObjectKind::SectorRange);
    slot.Range.FirstSector = v.StartSector;
    slot.Range.SectorCount = 1;
    slot.CursorItem = cluster;
    slot.ViewKind = ViewKind::ClustersMap;
    return slot;
  }
  ClustersMapView* MakeMap(FatVolume* volume, int32_t cluster = -1, int width = 80, int height = 60,
                           bool focus = true) {
    return Show<ClustersMapView>(volume ? MapSlot(*volume, cluster) : ObjectDescriptor{}, [&](ObjectDescriptor& s) {
      return new ClustersMapView(Rect(0, 0, int16_t(width), int16_t(height)), s, volume);
    }, focus);
  }
  void Link(FatVolume& v) { ASSERT_EQ(LinkVolume(v), LinkOutcome::Linked); }

  // Where cluster c stands on the screen (x, y), y -1 when it is not shown.
  static std::pair<int, int> CellOf(ClustersMapView* m, int64_t c) {
    const int64_t row = c / m->ItemsPerRow;
    const int64_t top = m->TopRow == -1 ? 0 : m->TopRow;
    const int64_t y = m->FirstDataRow() + (m->TopRow == -1 ? 1 : 0) + row - top;
    if (row < top || y >= m->Size.y) return {0, -1};
    return {m->FirstItemColumn + int(c % m->ItemsPerRow), int(y)};
  }
  static uint8_t CharOf(ClustersMapView* m, int64_t c) {
    const auto [x, y] = CellOf(m, c);
    return y < 0 ? 0 : uint8_t(CellAt(x, y));
  }
  static uint8_t AttrOf(ClustersMapView* m, int64_t c) {
    const auto [x, y] = CellOf(m, c);
    return y < 0 ? 0 : AttrAt(x, y);
  }
};

}  // namespace fat_views
