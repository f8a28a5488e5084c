// The clusters map view: its layout, the drawing of the visible clusters
// with their characters and colours, the owner of the cursor's cluster and
// Enter.
#include "fatui/ClustersMapView.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/FormatArgs.h"
#include "core/MessageLine.h"
#include "fat/FatTable.h"
#include "fat/FatVolume.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "ui/Canvas.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ViewCommands.h"

namespace {

// Sizes the row buffers in Draw, which clips the drawn width to it.
constexpr int MaxRowCells = 256;
constexpr uint8_t NoKnownOwner = 0x2C;
constexpr uint8_t OwnerCluster = 0x89;
constexpr uint8_t CursorCell = 0xF9;
constexpr uint8_t BadCluster = 0x0C;

// A cell holds its attribute in the high byte and its character in the low one: attribute 07h
// gives 0720h for a blank.
void Blank(std::span<Cell> cells, uint8_t attr) { std::fill(cells.begin(), cells.end(), Cell(attr << 8 | ' ')); }

// Swaps the foreground and background halves of an attribute: 2Ch becomes C2h.
uint8_t Exchanged(uint8_t a) { return uint8_t(a << 4 | a >> 4); }

// A hand-over slot that still holds an object (one the window has not taken
// yet) is never filled again: what it holds would be lost.
bool SlotIsEmpty(const ObjectDescriptor& slot) {
  return slot.ViewKind == ViewKind::None && slot.RecordBuffer == nullptr && slot.Stream == nullptr;
}

}  // namespace

ObjectView* NewClustersMapView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new ClustersMapView(bounds, descriptor, FatVolumeOf(descriptor));
}

ClustersMapView::ClustersMapView(const Rect& bounds, ObjectDescriptor& descriptor, FatVolume* volume)
    : ObjectView(bounds, descriptor, 0, nullptr) {
  volume_ = volume;
  // Without a volume the map still has one cell, for cluster 0.
  HighestCluster = volume_ ? std::max(volume_->HighestCluster, 0) : 0;
  // -1 means that no cursor movement has been seen yet; Activate then takes the descriptor's item.
  CursorCluster = -1;
  OwnerDescriptor = ObjectDescriptor{};
  Layout();
}

void ClustersMapView::Done() {
  // The view owns this descriptor, so it is released before the base class finishes.
  FreeDescriptor(OwnerDescriptor);
  ObjectView::Done();
}

void ClustersMapView::Layout() {
  CharsPerItem = 1;
  // At least 1, because the row and column below are computed by dividing by it. A view 80 columns
  // wide shows 77 clusters a row, so cluster 100 stands in row 1, column 23.
  ItemsPerRow = int16_t(std::max(Size.x - 3, 1));
  FirstItemColumn = 1;
  if (Descriptor.CursorItem >= 0) {
    CursorRow = Descriptor.CursorItem / ItemsPerRow;
    CursorColumn = Descriptor.CursorItem % ItemsPerRow;
  }
}

void ClustersMapView::ChangeBounds(const Rect& bounds) {
  // The first visible cluster is noted with the old row width, before Layout changes it. Top row
  // 10 at 77 a row is cluster 770; at 37 a row it falls in row 20. The value -1, the record line
  // on top, is carried over as it is.
  const int64_t top = TopRow == -1 ? -1 : int64_t(TopRow) * PerRow();
  View::ChangeBounds(bounds);
  Layout();
  TopRow = top < 0 ? -1 : int32_t(top / PerRow());
}

void ClustersMapView::GetTitle(char* text, uint16_t maxLen) {
  if (!text) return;
  const char* title = " Clusters Map";
  // The text is cut to maxLen characters and the NUL comes after them, so the buffer must hold
  // maxLen + 1 bytes.
  const size_t n = std::min<size_t>(std::strlen(title), maxLen);
  std::memcpy(text, title, n);
  text[n] = '\0';
}

// Drawing ---------------------------------------------------------------------

void ClustersMapView::Draw(Canvas& canvas) {
  SettleCursorItem();
  Rect client;
  GetClientRect(client);
  const int x0 = client.a.x;
  const int width = std::min(client.b.x - client.a.x, MaxRowCells);
  // A width of at least 1 is also what keeps the upper bound of the clamp further down from
  // becoming negative.
  if (width <= 0) return;
  const ObjectViewPalette& p = GetPalette();
  const ObjectDescriptor& d = Descriptor;
  std::array<Cell, MaxRowCells> storage;
  const std::span<Cell> cells(storage.data(), size_t(width));
  const bool focused = (State & SfFocused) != 0;
  const bool noSelection = d.BlockBeginRecord == d.BlockEndRecord && d.BlockBeginOffset == d.BlockEndOffset;
  const bool linked = volume_ && volume_->LinkTable;
  const int64_t per = PerRow();
  const int64_t total = int64_t(HighestCluster) + 1;

  int y = FirstDataRow();
  int64_t row = TopRow;
  // Row -1 is the record line. It takes one screen line, and the clusters then start at row 0
  // below it.
  if (TopRow == -1) {
    const uint8_t lineAttr = PaletteColour(p, PalRecordLine);
    Blank(cells, lineAttr);
    DrawRecordLine(0, lineAttr, cells);
    canvas.PutCells(x0, y, width, 1, storage.data());
    ++y;
    row = 0;
  }

  // The clusters of the owner's file among the visible ones.
  const int64_t firstVisible = row * per;
  // The clusters that fit in the remaining lines, cut at the end of the volume and never negative.
  // Bit 0 of the marks stands for the first visible cluster.
  const int64_t visible = std::max<int64_t>(0, std::min(int64_t(Size.y - y) * per, total - firstVisible));
  std::bitset<MaxMarkedCells> ownerMarks;
  MarkOwnerClusters(firstVisible, std::min<int64_t>(visible, int64_t(ownerMarks.size())), ownerMarks);

  std::array<uint32_t, MaxRowCells> values;
  std::array<bool, MaxRowCells> owned;
  for (; y < Size.y; ++y, ++row) {
    uint8_t a = PaletteColour(p, PalDataRow);
    // One cluster a row: the cursor's row takes the cursor colour.
    if (per == 1 && row == CursorRow && noSelection) {
      const uint8_t cursor = PaletteColour(p, PalCursor);
      // With the focus the row takes the cursor's background and keeps its own text colour;
      // without it, the other way round. Cursor 30h over row 1Fh gives 3Fh or 10h.
      a = focused ? uint8_t((cursor & 0xF0) | (a & 0x0F)) : uint8_t((a & 0xF0) | (cursor & 0x0F));
    }
    Blank(cells, a);
    const int64_t first = row * per;
    // The last row may be shorter, and rows past the end get 0 and stay blank. The upper bound
    // keeps the cells written below inside the row.
    const int32_t n = int32_t(std::clamp<int64_t>(std::min(per, total - first), 0, width - FirstItemColumn));
    if (volume_ && n > 0) {
      MapClusterValues(*volume_, int32_t(first), n, values.data(), owned.data());
    } else {
      values.fill(FatFree);
      owned.fill(false);
    }
    // MapCellChar also gets the link value of the cluster before. At the start of a row that
    // cluster lies in the row above, so it is fetched here; cluster 0 has none.
    uint32_t previous = first > 0 ? MapNextCluster(volume_, int32_t(first - 1)) : 0xFFFFFFFF;
    for (int32_t i = 0; i < n; ++i) {
      const int64_t c = first + i;
      const uint32_t v = values[size_t(i)];
      // Later tests override earlier ones: bad cluster, allocated without a known owner, part of
      // the owner's file, then the cursor. Missing owners are shown only once the volume has a
      // link table, as nothing could be known before.
      uint8_t attr = v == FatBadCluster ? BadCluster : a;
      if (linked && v != FatFree && !owned[size_t(i)]) attr = NoKnownOwner;
      const int64_t mark = c - firstVisible;
      if (mark >= 0 && mark < int64_t(ownerMarks.size()) && ownerMarks[size_t(mark)]) attr = OwnerCluster;
      if (focused && c == CursorCluster) attr = CursorCell;
      // Applied last, so allocated clusters appear with exchanged colours whatever was chosen
      // above; the cursor's F9h becomes 9Fh on them.
      if (v != FatFree) attr = Exchanged(attr);
      cells[size_t(FirstItemColumn + i)] = Cell(attr << 8 | MapCellChar(int32_t(c), v, previous));
      previous = v;
    }
    canvas.PutCells(x0, y, width, 1, storage.data());
  }
}

// The cursor, its owner and Enter ------------------------------------------------

void ClustersMapView::CursorMoved(uint8_t*) {
  UpdateSelection();
  CursorCluster = Descriptor.CursorItem;
  // Without the focus only the cluster is recorded. The owner lookup is left until the cursor
  // moves with the focus or Enter is pressed.
  if (!(State & SfFocused)) return;
  // The owner must be settled first, because the message line takes the name and fragment from it.
  FindOwner();
  ShowCursorLine();
}

void ClustersMapView::ShowCursorLine() {
  // Cluster numbers count from 0, so the number of cells is one more than the highest cluster.
  const uint32_t clusters = uint32_t(HighestCluster) + 1;
  if (FatStreamContext* owner = volume_ ? FatStreamOf(OwnerDescriptor) : nullptr) {
    const RunList& runs = owner->Runs;
    // The descriptor may hold an owner whose runs do not include this cluster; the short form of
    // the line is shown then.
    const int64_t vcn = runs.ClusterToVcn(CursorCluster);
    if (vcn >= 0) {
      int32_t cluster = -1;
      int64_t left = 0;
      const int32_t run = runs.FindRun(vcn, cluster, left);
      ShowMessageLineF("[%ld/%ld] \"%-.24S\" frag: %ld/%ld vcn: %ld/%ld",
                       FormatArgs()
                           .Push32(uint32_t(CursorCluster))
                           .Push32(clusters)
                           .PushText(owner->Fields.Name)
                           .Push32(uint32_t(run))
                           .Push32(uint32_t(runs.Count()))
                           .Push32(uint32_t(std::min<int64_t>(vcn, INT32_MAX)))
                           .Push32(uint32_t(std::min<int64_t>(runs.TotalLength(), INT32_MAX))));
      return;
    }
  }
  ShowMessageLineF("[%ld/%ld]", FormatArgs().Push32(uint32_t(CursorCluster)).Push32(clusters));
}

void ClustersMapView::FindOwner() {
  if (!volume_ || CursorCluster < 0) return;
  // Along the owner's chain the owner stays; its cursor follows the cluster.
  FatStreamContext* owner = FatStreamOf(OwnerDescriptor);
  // Clusters 0 and 1 hold no data, and a root region's run is stored with cluster 0, so without
  // this test cluster 0 would match such a run.
  if (owner && CursorCluster >= 2) {
    const int64_t vcn = owner->Runs.ClusterToVcn(CursorCluster);
    if (vcn >= 0) {
      // Records here are sectors of the owner's stream: unit 3 with 8 sectors a cluster puts the
      // cursor on record 24.
      OwnerDescriptor.CursorRecord = int32_t(std::min<int64_t>(vcn * volume_->SectorsPerCluster, INT32_MAX));
      OwnerDescriptor.CursorOffset = 0;
      OwnerDescriptor.CursorItem = 0;
      return;
    }
  }
  // The file or folder whose linked chain holds it, else its sectors; when
  // neither opens, the old owner stays.
  ObjectDescriptor found;
  const bool file = OpenOwnerOfCluster(*volume_, CursorCluster, found);
  if (!file && !OpenClusterSectors(*volume_, CursorCluster, found)) return;
  if (!file) found.ViewKind = DefaultViewKind;
  // The old owner is released only after a new one has opened. The assignment then hands over what
  // `found` holds, so it must not be freed here as well.
  FreeDescriptor(OwnerDescriptor);
  OwnerDescriptor = found;
}

void ClustersMapView::MarkOwnerClusters(int64_t first, int64_t count, std::bitset<MaxMarkedCells>& marks) {
  marks.reset();
  FatStreamContext* owner = volume_ ? FatStreamOf(OwnerDescriptor) : nullptr;
  if (!owner || count <= 0) return;
  const int64_t end = first + std::min<int64_t>(count, MaxMarkedCells);
  for (int32_t i = 0; i < owner->Runs.Count(); ++i) {
    int32_t run = -1, length = 0;
    // The FAT12/16 root region's run (cluster 0) stands for no cluster.
    if (!owner->Runs.GetRun(i, run, length) || run < 2) continue;
    // The part of the run that lies in the window. A run of 5 clusters from 10, seen from cluster
    // 12, sets bits 0 to 2; a run outside the window gives an empty loop.
    const int64_t from = std::max<int64_t>(run, first), to = std::min<int64_t>(int64_t(run) + length, end);
    for (int64_t c = from; c < to; ++c) marks.set(size_t(c - first));
  }
}

void ClustersMapView::Activate(Event& event) {
  // The owner of the cluster under the cursor now, also when the cursor
  // has not moved while the view was focused, or the volume was linked
  // since.
  if (CursorCluster < 0) CursorCluster = Descriptor.CursorItem;
  if (volume_) FindOwner();
  // The slot gets its own copy while the view keeps its owner for the map. The command is posted
  // only when the copy succeeded, so its receiver finds a filled slot.
  if (OwnerSlot && SlotIsEmpty(*OwnerSlot) && OwnerDescriptor.ViewKind != ViewKind::None &&
      CopyDescriptor(*OwnerSlot, OwnerDescriptor))
    PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
  // The event counts as handled even when there was nothing to hand over.
  ClearEvent(event);
}
