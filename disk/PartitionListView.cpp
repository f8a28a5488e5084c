// The partition list's lines: the name part, the T/B/C marks, the tree drawn
// with code page 866 line characters, the sectors and the size.
#include "disk/PartitionListView.h"

#include <algorithm>
#include <cstring>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "disk/PartitionCommands.h"
#include "disk/PhysicalDisk.h"
#include "ui/Commands.h"
#include "ui/ScreenView.h"

namespace {

// Code page 866 tree characters.
constexpr char TreeVertical = char(0xB3);        // │
constexpr char TreeBranch = char(0xC3);          // ├
constexpr char TreeCorner = char(0xC0);          // └
constexpr char TreeGapBranch = char(0xC6);       // ╞
constexpr char TreeGapCorner = char(0xD4);       // ╘
constexpr char BootFoundMarker = char(0xFE);     // ■

constexpr int LineRoom = 260;

bool IsPartitionKind(PartitionKind kind) {
  return kind == PartitionKind::Fat || kind == PartitionKind::Fat32 || kind == PartitionKind::Ntfs ||
         kind == PartitionKind::Unknown;
}

const char* KindName(PartitionKind kind) {
  switch (kind) {
    case PartitionKind::Fat: return "FAT";
    case PartitionKind::Fat32: return "FAT32";
    case PartitionKind::Ntfs: return "NTFS";
    default: return "Unknown";
  }
}

char StateMark(uint8_t state, char found) { return state == Found ? found : state == NotFound ? 'x' : '.'; }

// Writes `format` with `args` into the line from `at`, without its NUL.
void Put(char* line, int at, const char* format, ArgView args = {}) {
  char piece[40];
  const char* end = FormatText(piece, format, args, uint16_t(sizeof piece - 1));
  std::memcpy(line + at, piece, std::size_t(std::min<std::ptrdiff_t>(end - piece, LineRoom - at)));
}

}  // namespace

PartitionListView::PartitionListView(const Rect& bounds, PartitionList* list, bool tracking)
    : ListView(bounds, 0, SvVBar), PartitionData(list), Tracking(tracking ? 1 : 0) {
  SetRange(list ? list->RowCount : 0);
}

int PartitionListView::RowAt(int position) const {
  const PartitionList* list = PartitionData;
  if (!list || position < 0 || position >= list->RowCount) return -1;
  const int row = list->DisplayOrder[std::size_t(position)];
  return row < list->RowCount ? row : -1;
}

void PartitionListView::GetText(int32_t index, char* text, int16_t, ListColours& colours) {
  text[0] = '\0';
  const int r = RowAt(index);
  if (r < 0) return;
  const PartitionList& list = *PartitionData;
  const PartitionEntry& e = list.Rows[std::size_t(r)];
  const bool treeRow = index == 0 || e.PrimarySlot >= 0;
  char line[LineRoom];
  std::memset(line, ' ', sizeof line);

  // The name part.
  if (index == 0) {
    Put(line, 0, "    Table");
  } else if (e.Kind == PartitionKind::Extended) {
    if (e.SystemId != 0)
      Put(line, 0, " %02lx:", FormatArgs().Push32(e.SystemId));
    Put(line, 4, e.IsPrimary ? "Extended" : "Table");
    if (e.PrimarySlot < 0 && e.FirstSector != 0) Put(line, e.IsPrimary ? 12 : 9, " found ");
  } else if (e.Kind == PartitionKind::Unallocated) {
    Put(line, 0, " unallocated");
  } else if (e.Kind == PartitionKind::Surplus) {
    Put(line, 0, " surplus sectors");
  } else {
    if (e.SystemId != 0)
      Put(line, 0, " %02lx:%-7S", FormatArgs().Push32(e.SystemId).PushText(KindName(e.Kind)));
    else
      Put(line, 0, "    %-7S", FormatArgs().PushText(KindName(e.Kind)));
    if (e.PrimarySlot >= 0) Put(line, 11, e.IsPrimary ? " Pri" : " Log");
  }
  if (IsPartitionKind(e.Kind)) {
    line[ListMarksAt] = e.FromTable ? 'T' : '.';
    line[ListMarksAt + 1] = StateMark(e.BootState, 'B');
    line[ListMarksAt + 2] = StateMark(e.CopyState, 'C');
  }

  // The tree: for each level k down to the row's own, whether a later row
  // of that level follows before the tree climbs above it.
  const int level = e.Level;
  const int depth = std::min(level, 3);
  for (int k = 1; k <= depth; ++k) {
    bool continues = false;
    for (int j = index + 1; j < list.RowCount; ++j) {
      const int next = RowAt(j);
      if (next < 0) break;
      const int l = list.Rows[std::size_t(next)].Level;
      if (l <= k) {
        continues = l == k;
        break;
      }
    }
    char c;
    if (k < depth)
      c = continues ? TreeVertical : ' ';
    else if (e.Kind == PartitionKind::Unallocated)
      c = continues ? TreeGapBranch : TreeGapCorner;
    else
      c = continues ? TreeBranch : TreeCorner;
    line[ListTreeAt + k - 1] = c;
  }
  if (level >= 4) line[ListTreeAt + 2] = ' ';  // loose rows hang from no branch
  char marker = ' ';
  if (e.Kind == PartitionKind::Unallocated)
    marker = ' ';
  else if (treeRow)
    marker = e.BootState == Found ? BootFoundMarker : e.BootState == NotFound ? 'x' : ' ';
  else if (e.BootState == NotFound && e.CopyState != Found)
    marker = 'x';
  line[ListTreeAt + depth] = marker;

  // Sectors, marks and size.
  Put(line, ListFirstSectorAt, "%10lu", FormatArgs().Push32(uint32_t(e.FirstSector)));
  if (e.SectorCount != 0) {
    const int64_t last = int64_t(e.FirstSector) + e.SectorCount - 1;
    // A blank after the dash: a last sector of ten digits would read as a
    // negative number.
    Put(line, ListLastSectorAt, " - %10lu", FormatArgs().Push32(uint32_t(last)));
  }
  if (e.StartOverlaps) line[ListLastSectorAt] = '!';
  if (e.EndExceeds) line[ListEndMarkAt] = '!';
  int length = ListSizeAt;
  if (e.Kind != PartitionKind::Extended) {
    char size[10];
    const uint16_t unit = list.Disk ? list.Disk->SectorSize : 512;
    // A volume that ends inside its partition (or whose entry gives no
    // size) shows its own size; the sectors stay the partition's.
    const int32_t sectors = e.VolumeSectors > 0 ? e.VolumeSectors : e.SectorCount;
    FormatSize(size, uint32_t(std::max(sectors, 0)), unit);
    std::memcpy(line + ListSizeAt, size, 9);
    length = ListSizeAt + 9;
  }
  length = std::min(length, MaxItemText);
  std::memcpy(text, line, std::size_t(length));
  text[length] = '\0';

  const bool grey = e.Kind == PartitionKind::Extended || e.Kind == PartitionKind::Unallocated ||
                    e.Kind == PartitionKind::Surplus || !treeRow;
  if (grey) colours.Attr = uint16_t((colours.Attr & 0xF0) | 0x07);
}

void PartitionListView::FocusItem(int32_t index, const Event& event) {
  ListView::FocusItem(index, event);
  const int r = FocusedRow();
  if (r < 0) return;
  if (Tracking) {
    PartitionList& list = *PartitionData;
    // At once, while the row is what the list says: the window reads the
    // entry during the broadcast.
    if (list.SectorsCorrespond == 1)
      Message(TheScreenView, EvBroadcast, CmdShowPartitionSector,
              reinterpret_cast<intptr_t>(&list.Rows[std::size_t(r)]), this);
    else
      Message(TheScreenView, EvBroadcast, CmdGotoTableEntry, r, this);
  }
  if (event.what == EvMouseDown && event.isDouble && event.buttons == 1)
    PostEvent(EvBroadcast, CmdDefault, reinterpret_cast<intptr_t>(this));
}
