// The disk window: construction and destruction, drawing, the hint context,
// and the operations that replace, close and restore the object view.
#include "shell/DiskWindow.h"

#include <algorithm>
#include <cstring>

#include "disk/BootSector.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "shell/Commands.h"
#include "shell/FilePanelBase.h"
#include "shell/HintLine.h"
#include "shell/HintText.h"
#include "shell/MemoryIndicator.h"
#include "shell/ShellEdition.h"
#include "shell/VolumeDocument.h"
#include "ui/CommandSet.h"
#include "ui/Splitter.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectView.h"
#include "viewer/ObjectViewTitle.h"

namespace {

// The commands that need a drive's window; they go off with it.
CommandBits WindowCommands() {
  CommandBits set;
  for (uint16_t c = CmdGotoPartitionsTable; c <= CmdGotoObjectRecord; ++c) set.set(c);
  for (uint16_t c : {CmdToggleFilesPanel, CmdLinkToDir, CmdLinkToMft, CmdLinkToFileData}) set.set(c);
  return set;
}

constexpr int16_t MemoryColumns = 10;

}  // namespace

ViewKind BootRecordViewKind(PhysicalDisk* disk, int32_t sector) {
  switch (ClassifyBootRecord(disk, sector)) {
    case 0: return ViewKind::FatBoot;
    case 1: return ViewKind::Fat32Boot;
    case 2: return ViewKind::NtfsBoot;
    default: return DefaultViewKind;
  }
}

// Construction and destruction -------------------------------------------------

DiskWindow::DiskWindow(const Rect& bounds) : Window(bounds, "", 0) {
  // No title bar, and nothing to move, resize, zoom or close it by.
  Decor = 0;
  Align = AlClient;
  DragMode = 0;
}

DiskWindow* DiskWindow::Create(const Rect& bounds, const DriveInfo& drive) {
  auto* window = new DiskWindow(bounds);
  if (!window) return nullptr;
  if (!window->Build(drive)) {
    DestroyView(window);
    return nullptr;
  }
  return window;
}

bool DiskWindow::Build(const DriveInfo& drive) {
  // The menu bar first, so that every part is laid out below its row.
  InstallMenu();

  Disk = CreateDisk(drive);
  if (!Disk) return false;

  Rect client;
  GetClientRect(client);
  HintView = new HintLine(Rect(client.a.x, client.b.y - 1, client.b.x, client.b.y));
  if (!HintView) return false;
  HintView->Align = AlBottom;
  Insert(HintView);

  // Over the hint row's last columns, in front of the hint line.
  GetClientRect(client);
  MemoryView = new MemoryIndicator(Rect(client.b.x - MemoryColumns, client.b.y, client.b.x, client.b.y + 1));
  if (MemoryView) Insert(MemoryView);

  // The whole disk, one row, without title rows.
  InitDescriptor(DescriptorSlot, nullptr, Disk, ObjectKind::SectorRange);
  DescriptorSlot.Range.SectorCount = Disk->TotalSectors;
  DescriptorSlot.ViewKind = ViewKind::Hex;
  BottomView = CreateObjectView(Rect(client.a.x, client.b.y - 1, client.b.x, client.b.y), DescriptorSlot);
  if (!BottomView) {
    FreeDescriptor(DescriptorSlot);
    return false;
  }
  BottomView->Align = AlBottom;
  BottomView->Options &= uint16_t(~OfTopSelect);
  DestroyView(BottomView->Title);
  BottomView->Title = nullptr;
  BottomView->SetBoundsAndRelayout(BottomView->Bounds());
  // Positioned as every view the window builds: its row shows sector 0
  // until an object view leads it elsewhere.
  BottomView->SetPosition(0, 0, 0, true);
  Insert(BottomView);
  BottomView->SetPosition(0, 0, 0, true);

  // Above the bottom view: dragging it resizes the bottom view.
  GetClientRect(client);
  HorizontalSplitter = new Splitter(Rect(client.a.x, client.b.y - 1, client.b.x, client.b.y), AlBottom);
  if (!HorizontalSplitter) return false;
  Insert(HorizontalSplitter);

  // Inserted while a file panel and an object view are both shown.
  VerticalSplitter = new Splitter(Rect(0, 0, 1, 1), AlRight);

  SetWholeDiskObject();
  DescriptorSlot.ViewKind = Disk->IsHardDisk ? ViewKind::PartitionTable : BootRecordViewKind(Disk, 0);
  RebuildObjectView(RebuildMode::ReplaceObject);

  EnableCommand(CmdGotoPhysicalSector, true);
  EnableCommand(Disk->IsHardDisk ? CmdGotoPartitionsTable : CmdGotoBootSector, true);

  if (Disk->IsHardDisk && drive.AutoLoadPartitions) {
    PartitionList* list = Disk->DiskPartitions ? Disk->DiskPartitions : CreatePartitionList(Disk);
    if (list) {
      list->RowCount = 0;
      list->AutoLoad = 1;
      BuildPartitionList(*list);
      // The partitions dialog opens once the window is on the screen.
      PostEvent(EvCommand, CmdPartitions, reinterpret_cast<intptr_t>(this));
    }
  }
  return true;
}

void DiskWindow::SetWholeDiskObject() {
  // Outside a rebuild the slot owns what it holds.
  FreeDescriptor(DescriptorSlot);
  InitDescriptor(DescriptorSlot, nullptr, Disk, ObjectKind::SectorRange);
  DescriptorSlot.Range.FirstSector = 0;
  DescriptorSlot.Range.SectorCount = Disk->TotalSectors;
  DescriptorSlot.CursorRecord = 0;
}

void DiskWindow::Done() {
  DropBack();
  DestroyView(VerticalSplitter);
  VerticalSplitter = nullptr;
  for (ObjectView** view : {&CurrentView, &BottomView}) {
    if (!*view) continue;
    FreeDescriptor((*view)->Descriptor);
    DestroyView(*view);
    *view = nullptr;
  }
  // The document closes the file panel.
  delete Document;
  Document = nullptr;
  Panel = nullptr;
  // An object handed over and not yet shown.
  FreeDescriptor(DescriptorSlot);
  if (Disk) {
    FreePartitionList(Disk);
    FreeDisk(Disk);
    Disk = nullptr;
  }
  DisableCommands(WindowCommands());
  Window::Done();
}

::Menu* DiskWindow::CreateMenu() { return CurrentShellEdition().CreateMenu(); }

void DiskWindow::HandleOwnEvent(Event& event) { CurrentShellEdition().HandleOwnEvent(*this, event); }

// Drawing and the hint -------------------------------------------------------------

void DiskWindow::Draw(Canvas& canvas) {
  if (Menu) {
    Rect row;
    GetFramePartRect(FpMenuBarRow, row);
    canvas.Attr = 0xF0;
    canvas.HotAttr = 0xF4;
    canvas.FillRect(row, 15);
    canvas.DrawMenuBarRow(row, Menu->Items);
    const char* version = CurrentShellEdition().VersionText();
    const int length = int(std::strlen(version));
    Rect at = row;
    at.a.x = int16_t(std::max<int>(row.a.x, row.b.x - length));
    canvas.WriteText(at, version, uint16_t(length));
  }
  Rect client;
  GetClientRect(client);
  canvas.FillRect(client, 3);
}

uint16_t DiskWindow::GetHelpCtx() {
  uint16_t context = View::GetHelpCtx();
  if (context == 0) return 0;
  if (CurrentView && Current == CurrentView) {
    // "Back" only when Esc has an object to go back to.
    if (BackCount == 0) context &= uint16_t(~HintBack);
    return context == 0 ? HintNeutral : context;
  }
  return uint16_t(context & ~HintBack);
}

// Replacing the object view ------------------------------------------------------------

bool DiskWindow::RebuildObjectView(RebuildMode mode) {
  ObjectDescriptor& slot = DescriptorSlot;
  // In ViewAs the slot is a copy of the current view's descriptor and owns
  // nothing: it is only ever emptied, never freed.
  auto dropSlot = [&] {
    if (mode == RebuildMode::ViewAs)
      slot = ObjectDescriptor{};
    else
      FreeDescriptor(slot);
  };
  if (!ObjectHasData(slot)) {
    dropSlot();
    return false;
  }
  const int32_t count = ObjectRecordCount(slot);

  ObjectView* old = CurrentView;
  bool select;
  if (old) {
    if (!old->Valid(CmdClose)) {
      dropSlot();
      return false;
    }
    select = (old->State & SfSelected) != 0;
  } else {
    select = !(Panel && (Panel->State & SfSelected));
  }
  if (mode != RebuildMode::KeepPanel && Panel && (Panel->State & SfSelected)) {
    CloseFilePanel();
    select = true;
  }

  Rect bounds;
  int place = 0;
  if (old) {
    place = IndexOf(old);
    if (Panel)
      bounds = old->Bounds();
    else
      GetDockingArea(place, bounds);
  } else {
    GetClientRect(bounds);
    if (Panel) {
      // The panel on the left, the splitter just left of the middle, the
      // view in the right half.
      const int16_t middle = int16_t(Size.x / 2);
      if (VerticalSplitter && VerticalSplitter->Owner != this) {
        VerticalSplitter->SetBoundsAndRelayout(Rect(middle - 1, bounds.a.y, middle, bounds.b.y));
        InsertAt(VerticalSplitter, IndexOf(Panel) + 1);
      }
      place = VerticalSplitter && VerticalSplitter->Owner == this ? IndexOf(VerticalSplitter) + 1 : IndexOf(Panel) + 1;
      Panel->Locate(Rect(0, bounds.a.y, middle - 1, bounds.b.y));
      bounds.a.x = middle;
    }
  }

  // The cursor: a record before the object reads as its first, one beyond
  // it as its last.
  const int32_t record = std::clamp(slot.CursorRecord, 0, std::max(count - 1, 0));
  const int32_t offset = slot.CursorOffset;
  const bool deriveItem = slot.CursorItem == -1;
  int32_t item = slot.CursorItem;
  slot.CursorRecord = record;
  if (deriveItem) slot.CursorItem = 0;

  ObjectView* view = CreateObjectView(bounds, slot);
  if (slot.ViewKind != ViewKind::None) {
    // No view took the descriptor over (a view that did and failed after
    // all handed it back).
    if (view) {
      FreeDescriptor(view->Descriptor);
      DestroyView(view);
      view = nullptr;
    }
    dropSlot();
  }
  if (!view) return false;
  // In ViewAs the new view took the old one's buffer and stream over; the
  // old view keeps nothing that the new one may free or move.
  if (old && mode == RebuildMode::ViewAs) old->Descriptor = ObjectDescriptor{};

  view->Align = AlRight;
  view->IsMainView = 1;
  view->Partner = BottomView;

  // The back slot: the object left in PushBack; emptied otherwise.
  if (mode != RebuildMode::PushBack) DropBack();

  view->Descriptor.Loaded = 0;
  if (deriveItem) item = view->ItemOfOffset(record, offset);
  view->SetPosition(record, item, 0, true);

  CurrentView = view;
  if (old) old->Align = AlNone;
  InsertAt(view, place);
  if (select) view->Select();

  if (old) {
    if (mode == RebuildMode::PushBack)
      MoveToBackSlot(old);
    else
      FreeDescriptor(old->Descriptor);
    DestroyView(old);
  }

  view->SetPosition(record, item, 0, true);
  if (HintView) HintView->Update();
  return true;
}

void DiskWindow::MoveToBackSlot(ObjectView* view) {
  DropBack();
  BackSlot = view->Descriptor;
  view->Descriptor = ObjectDescriptor{};
  ++BackCount;
}

bool DiskWindow::PushBack() {
  if (!CurrentView) return false;
  MoveToBackSlot(CurrentView);
  return true;
}

void DiskWindow::DropBack() {
  if (BackCount == 0) return;
  FreeDescriptor(BackSlot);
  --BackCount;
}

void DiskWindow::CloseObjectView(bool freeDescriptor) {
  if (!CurrentView) return;
  if (freeDescriptor)
    FreeDescriptor(CurrentView->Descriptor);
  else
    PushBack();
  DestroyView(CurrentView);
  CurrentView = nullptr;
  if (Panel) {
    if (VerticalSplitter && VerticalSplitter->Owner == this) Remove(VerticalSplitter);
    Rect client;
    GetClientRect(client);
    client.a.x = 0;
    Panel->Locate(client);
    Panel->Select();
  } else if (!Current && BottomView) {
    BottomView->Select();
  }
  PostEvent(EvCommand, CmdUpdateCommands, reinterpret_cast<intptr_t>(this));
}

void DiskWindow::ObjectViewFullWidth() {
  if (VerticalSplitter && VerticalSplitter->Owner == this) Remove(VerticalSplitter);
  if (!CurrentView) return;
  Rect area;
  GetDockingArea(IndexOf(CurrentView), area);
  CurrentView->Locate(area);
}

void DiskWindow::ObjectViewHalfWidth() {
  if (!CurrentView) return;
  Rect area;
  GetDockingArea(IndexOf(CurrentView), area);
  area.a.x = int16_t(Size.x / 2);
  CurrentView->Locate(area);
}

void DiskWindow::CloseFilePanel() {
  if (!Document || !Panel) return;
  Document->ClosePanel();
  Panel = nullptr;
  // The panel wrote its item count into the progress row: no longer true.
  if (HorizontalSplitter) HorizontalSplitter->DrawView();
  if (CurrentView) {
    CurrentView->Select();
    ObjectViewFullWidth();
  }
}
