// The disk window's work on a mounted volume through its document: the
// cluster and volume-sector prompts, the volume commands, the file panel
// and unmounting.
#include <algorithm>
#include <cstdint>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/FilePanelBase.h"
#include "shell/VolumeDocument.h"
#include "ui/CommandSet.h"
#include "ui/InputBox.h"
#include "ui/MessageBox.h"
#include "ui/Splitter.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectView.h"

namespace {

// A number typed as "%lu", put in 0..last.
// A typed volume sector in 0..last; one beyond the last is said on the
// message line with what is shown instead.
int32_t ClampTyped(uint32_t typed, int32_t last) {
  if (last < 0) return 0;
  if (typed <= uint32_t(last)) return int32_t(typed);
  ShowMessageLineF("No sector %lu: the volume ends at sector %lu, shown instead",
                   FormatArgs().Push32(typed).Push32(uint32_t(last)));
  return last;
}

// The commands that only a mounted volume serves.
CommandBits VolumeCommands() {
  CommandBits set;
  for (uint16_t c = CmdGotoBootSector; c <= CmdGotoVolumeSector; ++c) set.set(c);
  set.set(CmdToggleFilesPanel);
  for (uint16_t c = CmdCreateNtFile; c <= CmdRemoveNtFile; ++c) set.set(c);
  return set;
}

bool IsBootRecordKind(ViewKind kind) { return kind >= ViewKind::FatBoot && kind <= ViewKind::NtfsBootCopy; }

}  // namespace

void DiskWindow::GotoCluster() {
  if (!Document) return;
  const int32_t last = Document->LastCluster();
  const int32_t at = CurrentSector == -1 ? -1 : Document->ClusterOfSector(CurrentSector);
  uint32_t value = at < 0 ? 0 : uint32_t(at);
  char prompt[80];
  FormatText(prompt, "Cluster: [0..%lu]: ", FormatArgs().Push32(uint32_t(std::max(last, 0))));
  if (InputBox("\3Goto Cluster", prompt, "%lu", 10, value) != CmdOk) return;
  if (BottomView && !BottomView->Valid(CmdConfirmLeave)) return;
  // The document refuses what lies outside the volume; a number that no
  // cluster number can hold is outside it too.
  if (value > uint32_t(INT32_MAX)) return;
  Document->GotoCluster(int32_t(value));
  if (DescriptorSlot.ViewKind != ViewKind::None) RebuildObjectView(RebuildMode::ReplaceObject);
}

void DiskWindow::GotoVolumeSector() {
  if (!Document) return;
  int32_t first = 0, count = 0;
  Document->GetVolumeRange(first, count);
  uint32_t value = 0;
  if (CurrentSector != -1 && CurrentSector >= first)
    value = uint32_t(std::min<int64_t>(int64_t(CurrentSector) - first, std::max(count - 1, 0)));
  char prompt[80];
  FormatText(prompt, "volume sector [0..%lu]: ", FormatArgs().Push32(uint32_t(std::max(count - 1, 0))));
  if (InputBox("\3Goto volume sector", prompt, "%lu", 10, value) != CmdOk) return;
  Document->ShowBootSector();
  DescriptorSlot.CursorRecord = ClampTyped(value, count - 1);
  DescriptorSlot.ViewKind = DefaultViewKind;
  RebuildObjectView(RebuildMode::ReplaceObject);
}

void DiskWindow::VolumeCommand(uint16_t command, intptr_t info) {
  if (!Document) return;
  Document->HandleCommand(command, info);
  if (DescriptorSlot.ViewKind != ViewKind::None) RebuildObjectView(RebuildMode::PushBack);
}

bool DiskWindow::DetachVolume() {
  if (!Document) return true;
  if (MessageBox("\3Current logical volume will be unmounted.\r\3Continue?", FormatArgs(), MbYes | MbNo) != CmdYes)
    return false;
  CloseFilePanel();
  const ViewKind kind = CurrentView ? CurrentView->Descriptor.ViewKind : ViewKind::None;
  SetWholeDiskObject();
  DescriptorSlot.CursorRecord = CurrentSector;
  DescriptorSlot.ViewKind = IsBootRecordKind(kind) ? kind : DefaultViewKind;
  // The view shows the volume's objects: a view that refuses to be left
  // keeps the volume mounted.
  if (!RebuildObjectView(RebuildMode::ReplaceObject) && CurrentView) return false;
  DropBack();
  DisableCommands(VolumeCommands());
  if (!Disk->IsHardDisk) EnableCommand(CmdGotoBootSector, true);
  delete Document;
  Document = nullptr;
  Panel = nullptr;
  PostEvent(EvCommand, CmdUpdateCommands, reinterpret_cast<intptr_t>(this));
  return true;
}

void DiskWindow::OpenFilePanel() {
  if (!Disk->DiskPartitions || !Document) return;
  if (!Valid(CmdConfirmLeave)) return;
  if (Panel) {
    Panel->Select();
    return;
  }
  Rect bounds;
  GetClientRect(bounds);
  if (CurrentView) bounds.b.x = int16_t(std::max<int>(bounds.a.x + 1, Size.x / 2 - 1));
  Panel = Document->OpenFilePanel(bounds, HorizontalSplitter);
  if (!Panel) return;
  DropBack();
  Panel->Rescan();
  Panel->Align = AlClient;
  Insert(Panel);
  if (CurrentView) {
    // The panel on the left, the splitter just left of the middle, the
    // view in the right half.
    ObjectViewHalfWidth();
    const Rect view = CurrentView->Bounds();
    if (VerticalSplitter && VerticalSplitter->Owner != this) {
      VerticalSplitter->SetBoundsAndRelayout(Rect(int16_t(view.a.x - 1), view.a.y, view.a.x, view.b.y));
      InsertAt(VerticalSplitter, IndexOf(Panel) + 1);
    }
    Panel->Locate(Rect(bounds.a.x, view.a.y, int16_t(view.a.x - 1), view.b.y));
  }
  Panel->Select();
}
