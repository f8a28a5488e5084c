// The clusters map: the whole data area of a mounted FAT volume with one
// character cell per cluster, cluster 0 first, row after row. A cell's
// character tells how the cluster goes on in its chain (free or on into the
// next cluster, a jump forward or back, the end of a chain, a bad or
// reserved cluster, the start of a run); its colours tell allocated from
// free, mark the clusters of the file that holds the cursor, the allocated
// clusters that no linked chain owns, and the cursor. As the cursor moves
// the message line names the file that owns the cluster, its fragment and
// the cluster's place in it; Enter opens that file there (or the cluster's
// sectors). On a linked volume the chains come from the cluster link table,
// as they were linked; clusters that no linked run holds, and every
// cluster of a volume that is not linked, from the allocation table.
//
// The object is the volume's sector range cut to one record, which is
// never read; the map is record 0 and item n is cluster n. A draw asks for
// the clusters on the screen only: one query per run.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>

#include "viewer/ObjectView.h"

struct FatVolume;

// The next value of cluster c as the map shows it: 0 for a free cluster,
// the next cluster of its chain, or an end, bad or reserved value (28-bit).
// Asked for this one cluster (a chain that goes on into a free cluster
// leaves the cluster before it allocated). Clusters 0 and 1 are read from
// the allocation table, never from a link table; without a volume, or
// outside 0 .. the highest cluster, 0.
uint32_t MapNextCluster(FatVolume* volume, int32_t c);

// The next values of the `count` clusters from `first` (all within 0 .. the
// highest cluster) as MapNextCluster gives them one by one, and whether a
// linked chain owns each (never on a volume that is not linked), with one
// query of a run for the clusters of that run.
void MapClusterValues(FatVolume& volume, int32_t first, int32_t count, uint32_t* values, bool* owned);

// The character of a cell: by the cluster's next value v, and for the
// start of a run by `previous`, the next value of the cluster before it
// (0FFFFFFFFh before cluster 0).
uint8_t MapCellChar(int32_t cluster, uint32_t v, uint32_t previous);

class ClustersMapView final : public ObjectView {
 public:
  // Takes `descriptor` over. `volume`: the mounted volume of the range (nil
  // for none: a map of cluster 0 only, every cluster free).
  ClustersMapView(const Rect& bounds, ObjectDescriptor& descriptor, FatVolume* volume);

  // Frees the owner's descriptor.
  void Done() override;
  // The whole view: the map draws itself.
  void Draw(Canvas& canvas) override;
  // The cluster at the start of the top row stays there.
  void ChangeBounds(const Rect& bounds) override;

  int32_t RecordCount() override { return 1; }
  // The record is never read.
  int32_t RecordSize(int32_t) override { return 0; }
  int32_t OffsetOfItem(int32_t, int32_t) override { return 0; }
  int32_t ItemOfOffset(int32_t, int32_t) override { return 0; }
  int32_t ItemCount(int32_t, const uint8_t*, int32_t) override { return HighestCluster + 1; }
  // Opens the owner of the cursor's cluster (looked up again now, so that
  // Enter before the first cursor move, or after linking, opens what holds
  // the cluster under the cursor).
  void Activate(Event& event) override;
  // The cursor's cluster; while focused, its owner and the message line.
  void CursorMoved(uint8_t* buffer) override;
  void GetTitle(char* text, uint16_t maxLen) override;
  // Rows are drawn by Draw.
  void DrawRow(RecordImage&, int32_t, int32_t, uint8_t, std::span<Cell>) override {}

  void Layout();

  int32_t HighestCluster = 0;
  // The cluster under the cursor, -1 before the first cursor move.
  int32_t CursorCluster = -1;
  // What holds the cursor's cluster: the file or folder whose chain holds
  // it, or the sectors of the cluster; empty (ViewKind None) until looked
  // up. Owned.
  ObjectDescriptor OwnerDescriptor;

 private:
  // The clusters a draw can show at most (256 columns, 128 rows).
  static constexpr int MaxMarkedCells = 256 * 128;
  // Marks, of the `count` clusters from `first`, those of the owner's
  // chain when the owner is a file or folder.
  void MarkOwnerClusters(int64_t first, int64_t count, std::bitset<MaxMarkedCells>& marks);
  // The owner of CursorCluster into OwnerDescriptor, and the message line.
  void FindOwner();
  void ShowCursorLine();
  FatVolume* volume_ = nullptr;  // not owned
};

// The view factory's builder for ViewKind ClustersMap (nil, the descriptor
// left with its owner, when memory is short).
ObjectView* NewClustersMapView(const Rect& bounds, ObjectDescriptor& descriptor);
