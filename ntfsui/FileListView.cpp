/*
 * Produces the text lines of a file panel and keeps the focused item and the recovery command in
 * step with the focus. GetText turns a line number into text: a list of folders when the scan's
 * folder is -1, otherwise the fixed lines at the top and then the document's items, whose details
 * come from the line cache. FocusItem makes the same shift by PseudoLines, so the two must agree
 * on it. Until Scan is set, lines show only "--".
 */
#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "core/NtTime.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/FilePanel.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "ui/CommandSet.h"
#include "viewer/ViewCommands.h"
#include "shell/Commands.h"

namespace {

constexpr uint16_t UnfocusedListAttr = 0x83;
constexpr int NameColumns = 26;

// Appends text, cut to what is left of out (which holds room + 1 bytes).
void Append(char* out, std::size_t room, const char* text) {
  // The text in out must already end in a NUL. strncat adds one of its own after the characters it
  // copies, hence the extra byte beyond room.
  const std::size_t used = std::strlen(out);
  if (used >= room) return;
  std::strncat(out, text, room - used);
}

}  // namespace

FileListView::FileListView(const Rect& bounds, NtfsVolumeDoc* document, ObjectDescriptor* slot)
    : ListView(bounds, 0, 2),
      Disk(document->Volume->Disk),
      Volume(document->Volume),
      Document(document),
      Slot(slot) {
  Align = AlClient;
  ColWidth = FileLineWidth;
  SetHSteps(0, ColWidth);
  // The listing needs the disk's partition list (the detection's fragments
  // hang on it).
  if (!Disk || !Disk->DiskPartitions) Disk = nullptr;
  // No line has the focus yet; the range of one leaves a single line for the "--" of a panel
  // without a scan.
  Focused = -1;
  SetRange(1);
}

void FileListView::HandleOwnEvent(Event& event) { ListView::HandleOwnEvent(event); }

void FileListView::FocusItem(int32_t index, const Event& event) {
  // Runs first, since the code below works with the Focused that it leaves.
  ListView::FocusItem(index, event);
  if (event.what == EvMouseDown && (event.buttons & 1) && event.isDouble)
    PostEvent(EvCommand, CmdPanelEnter, 0);
  if (!Scan) return;
  Scan->FocusedItem = Focused - Scan->PseudoLines;
  bool isFolder = false;
  int32_t sector = -1, record = -1;
  // Only a selected file can be recovered, so a folder or no selection turns the command off.
  FileSelected = GetPanelSelection(*this, isFolder, sector, record) && !isFolder;
  EnableCommand(CmdRecoveryFile, FileSelected != 0);
}

void FileListView::GetText(int32_t index, char* text, int16_t, ListColours& colours) {
  constexpr std::size_t room = MaxItemText;
  if (index == Focused && !(State & SfFocused)) colours.Attr = UnfocusedListAttr;
  // Stays as the text of each line that nothing below fills, such as an item the cache can't
  // supply.
  std::strcpy(text, "--");
  if (!Scan) return;
  PanelItemArray& items = Document->Items;
  if (Scan->Folder == -1) {
    if (index == 0) {
      std::strcpy(text, "$$\\Root_folder\\");
    } else if (index - 1 < items.Count()) {
      FormatText(text, "$$\\Folder_%lu\\", FormatArgs().Push32(uint32_t(items.At(index - 1))), room);
    }
    return;
  }
  if (index < 0 || index >= Range) return;
  if (index == 0) {
    std::strcpy(text, "..");
    return;
  }
  if (index == 1 && Scan->PseudoLines == 2) {
    std::strcpy(text, "$$\\Deleted_or_lost_files\\");
    return;
  }
  const int32_t item = index - Scan->PseudoLines;
  if (item < 0 || item >= items.Count()) return;
  const FileLineInfo* info = Cache.Lookup(*Scan, Scan->Folder, PanelItem{items.At(item)});
  if (!info) return;
  char name[MaxLineName + 1];
  // The copied name may fill all its bytes without a NUL, so one is added before it is used as
  // text.
  std::memcpy(name, info->Name, MaxLineName);
  name[MaxLineName] = 0;
  // A name has at most 25 characters in a field of 26, which leaves a blank before the next
  // column.
  FormatText(text, "%-26S", FormatArgs().PushText(name), room);
  static_assert(NameColumns == MaxLineName + 1);
  char field[64];
  // Each of these branches fills 10 columns, and the date below or its blanks fill 20, so the
  // record numbers line up whatever the item is.
  if (info->ExtensionRecord) {
    Append(text, room, "<Ext.attr>");
  } else if (info->Folder) {
    Append(text, room, "  <FOLDER>");
  } else if (info->SizeKnown) {
    FormatText(field, "%10Id", FormatArgs().Push64(uint64_t(info->Size)), 63);
    Append(text, room, field);
  } else {
    Append(text, room, "          ");
  }
  if (info->ExtensionRecord) {
    Append(text, room, "                    ");
  } else {
    DateTimeRec t;
    NtTimeToDateTime(info->Modified, t);
    FormatText(field, " %02hu.%02hu.%04hu %02hu:%02hu:%02hu",
               FormatArgs().Push16(t.Day).Push16(t.Month).Push16(t.Year).Push16(t.Hour).Push16(t.Minute).Push16(t.Second),
               63);
    Append(text, room, field);
  }
  FormatText(field, " %10lu", FormatArgs().Push32(uint32_t(info->RecordNumber)), 63);
  Append(text, room, field);
}

void FileListView::UpdateListRange(int32_t range, int32_t focusLine, int32_t frontSplit) {
  UpdateRange(range, focusLine);
  if (frontSplit != FrontSplit) {
    FrontSplit = frontSplit;
    Rect client;
    GetClientRect(client);
    // An item went in before others, which now stand a line lower: the
    // visible lines are drawn again (from the line cache).
    for (int32_t line = Delta.y; line < std::min(Range, Delta.y + (client.b.y - client.a.y)); ++line) DrawItem(line);
  }
}
