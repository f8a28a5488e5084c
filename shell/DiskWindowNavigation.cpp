// The disk window's navigation: going back, the splitters by keyboard, the
// goto prompts, View as, the string search and Search again.
#include <algorithm>
#include <cstdint>

#include "core/FormatText.h"
#include "core/MessageLine.h"
#include "disk/BootSector.h"
#include "disk/ParameterForms.h"
#include "disk/PhysicalDisk.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/FilePanelBase.h"
#include "shell/SectorSearch.h"
#include "ui/CommandSet.h"
#include "ui/InputBox.h"
#include "viewer/BootRecordView.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectSearch.h"
#include "viewer/ObjectView.h"

SearchKind SearchType = SearchKind::None;

namespace {

// A prompt's number as the user typed it (shown and read as "%lu"), put
// in the range 0..last of signed record numbers. A number beyond the last
// is said on the message line (`format` takes the typed number and the
// last) with what is shown instead.
int32_t ClampTyped(uint32_t typed, int32_t last, const char* format) {
  if (last < 0) return 0;
  if (typed <= uint32_t(last)) return int32_t(typed);
  ShowMessageLineF(format, FormatArgs().Push32(typed).Push32(uint32_t(last)));
  return last;
}

constexpr const char* SectorClamped = "No sector %lu: the disk ends at sector %lu, shown instead";
constexpr const char* RecordClamped = "No record %lu: the last is record %lu, shown instead";

}  // namespace

void DiskWindow::GoBack() {
  const bool panelSelected = Panel && Current == Panel;
  if (panelSelected && CurrentView) {
    // Back to the panel: the view's object waits in the back slot.
    CloseObjectView(false);
    return;
  }
  if (BackCount == 0) return;
  // A view that refuses to be left keeps the back object where it is.
  if (!panelSelected && CurrentView && !CurrentView->Valid(CmdClose)) return;
  FreeDescriptor(DescriptorSlot);
  DescriptorSlot = BackSlot;
  BackSlot = ObjectDescriptor{};
  --BackCount;
  // With PushBack the object left takes the back slot: Esc swaps the two.
  RebuildObjectView(panelSelected ? RebuildMode::KeepPanel : RebuildMode::PushBack);
}

void DiskWindow::ResizeBottomView(int delta) {
  if (!BottomView) return;
  Rect r = BottomView->Bounds();
  const int top = r.a.y + delta;
  if (top < 5 || top >= r.b.y) return;
  r.a.y = int16_t(top);
  BottomView->Locate(r);
}

void DiskWindow::MoveViewEdge(int delta) {
  if (!Panel || !CurrentView) return;
  Rect r = CurrentView->Bounds();
  const int left = r.a.x + delta;
  if (left <= 0 || left >= Size.x) return;
  r.a.x = int16_t(left);
  CurrentView->Locate(r);
}

void DiskWindow::GotoPhysicalSector() {
  if (BottomView && !BottomView->Valid(CmdConfirmLeave)) return;
  const int32_t last = Disk->TotalSectors - 1;
  // -1 (an unmapped cursor) shows as 4294967295.
  uint32_t value = uint32_t(CurrentSector);
  char prompt[80];
  FormatText(prompt, "sector [0..%lu]: ", FormatArgs().Push32(uint32_t(std::max(last, 0))));
  if (InputBox("\3Goto physical sector", prompt, "%lu", 10, value) != CmdOk) return;
  SetWholeDiskObject();
  DescriptorSlot.CursorRecord = ClampTyped(value, last, SectorClamped);
  DescriptorSlot.ViewKind = DefaultViewKind;
  RebuildObjectView(RebuildMode::ReplaceObject);
}

void DiskWindow::GotoObjectRecord() {
  ObjectView* view = CurrentView;
  if (!view || Current != view) return;
  if (!Valid(CmdConfirmLeave)) return;
  const int32_t count = view->RecordCount();
  if (count <= 0) return;
  uint32_t value = uint32_t(view->Descriptor.CursorRecord);
  char prompt[80];
  FormatText(prompt, "record [0..%lu]: ", FormatArgs().Push32(uint32_t(count - 1)));
  if (InputBox("\3Goto object record", prompt, "%lu", 10, value) != CmdOk) return;
  view->SetPosition(ClampTyped(value, count - 1, RecordClamped), 0, 0, true);
}

ViewKind DiskWindow::BootRecordKindAt(int32_t sector) {
  if (sector == -1) return ViewKind::NtfsBoot;
  ViewKind kind;
  switch (ClassifyBootRecord(Disk, sector)) {
    case 0: kind = ViewKind::FatBoot; break;
    case 1: kind = ViewKind::Fat32Boot; break;
    default: kind = ViewKind::NtfsBoot; break;
  }
  return BootCopyKind(Disk, sector, kind);
}

void DiskWindow::ViewAs(uint16_t command) {
  ViewKind kind;
  switch (command) {
    case CmdViewHex: kind = ViewKind::Hex; break;
    case CmdViewText: kind = ViewKind::Text; break;
    case CmdViewPartitions: kind = ViewKind::PartitionTable; break;
    case CmdViewBootRecord: kind = BootRecordKindAt(CurrentSector); break;
    case CmdViewNtfsDirectory: kind = ViewKind::NtfsDirectory; break;
    case CmdViewMftRecord: kind = ViewKind::MftRecord; break;
    default: return;
  }
  ViewAsKind(kind);
}

void DiskWindow::ViewAsKind(ViewKind kind) {
  if (CurrentView && Current == CurrentView) {
    // The same object, its buffer and stream handed on to the new view.
    FreeDescriptor(DescriptorSlot);
    DescriptorSlot = CurrentView->Descriptor;
    DescriptorSlot.CursorItem = -1;
    DescriptorSlot.ViewKind = kind;
    RebuildObjectView(RebuildMode::ViewAs);
  } else if (BottomView && Current == BottomView) {
    // The bottom view keeps its buffer: the sector under its cursor as a
    // new object.
    const ObjectDescriptor& d = BottomView->Descriptor;
    SetWholeDiskObject();
    DescriptorSlot.CursorRecord = d.CursorRecord;
    DescriptorSlot.CursorOffset = d.CursorOffset;
    DescriptorSlot.CursorItem = -1;
    DescriptorSlot.ViewKind = kind;
    RebuildObjectView(RebuildMode::ReplaceObject);
  }
}

void DiskWindow::SearchString() {
  if (RunSearchStringDialog(SearchText, SearchTextMax, SearchCaseSensitive) != CmdOk) return;
  SearchType = SearchKind::String;
  SearchAgain();
}

void DiskWindow::SearchAgain() {
  if (SearchType == SearchKind::None) return;
  EnableCommand(CmdSearchAgain, true);
  switch (SearchType) {
    case SearchKind::String: RunStringSearch(); break;
    case SearchKind::BootSignature:
    case SearchKind::PartitionTable:
    case SearchKind::BootSector: FindSpecialSector(); break;
    case SearchKind::MftRecord: FindRecordSignature(FileRecordSignature); break;
    case SearchKind::IndexRecord: FindRecordSignature(IndexRecordSignature); break;
    default: break;
  }
}

void DiskWindow::RunStringSearch() {
  ObjectView* view = BottomView && Current == BottomView ? BottomView : CurrentView;
  if (!view) return;
  const ViewKind kind = view->Descriptor.ViewKind;
  if (view == BottomView || kind == ViewKind::Hex || kind == ViewKind::Text) {
    SearchInObject(SearchText, *view);
    return;
  }
  // A structure view shows fields, where the text found is not to be seen:
  // the hit is shown as data, in place of the structure (as F2 or F3 would).
  int32_t record = 0, offset = 0;
  if (!FindInObject(SearchText, view->Descriptor, record, offset)) return;
  FreeDescriptor(DescriptorSlot);
  DescriptorSlot = view->Descriptor;
  DescriptorSlot.CursorRecord = record;
  DescriptorSlot.CursorOffset = offset;
  DescriptorSlot.CursorItem = -1;
  DescriptorSlot.ViewKind = DefaultViewKind;
  RebuildObjectView(RebuildMode::ViewAs);
}
