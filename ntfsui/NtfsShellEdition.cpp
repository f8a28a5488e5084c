#include "ntfsui/NtfsShellEdition.h"

#include "ntfs/NtfsLayout.h"
#include "ntfsui/AttributeListView.h"
#include "ntfsui/NtfsDirectoryView.h"
#include "ntfsui/MftRecordView.h"
#include "ntfsui/NtTools.h"
#include "ntfsui/NtfsStreamContext.h"
#include "ntfsui/NtfsViewFallback.h"
#include "ntfsui/NtfsVolumeDetection.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/SectorSearch.h"
#include "viewer/DefaultViewKind.h"

namespace {

// The view of an attribute an NTFS view opened: a folder index ($I30 root
// or allocation) in the directory view from its first line, an unnamed
// attribute list in the attribute-list view, anything else as data.
void ShowOpenedAttribute(DiskWindow& w) {
  ObjectDescriptor& slot = w.DescriptorSlot;
  const NtfsStreamContext* stream = NtfsStreamOf(slot);
  if (!stream || !stream->Attr()) {
    FreeDescriptor(slot);
    return;
  }
  const NtfsAttr& attr = *stream->Attr();
  const Utf16Bytes name = AttrNameOf(attr);
  if ((attr.Type == AttrIndexRoot || attr.Type == AttrIndexAllocation) && CompareNamesExact(name, I30Name) == 0) {
    slot.ViewKind = ViewKind::NtfsDirectory;
    // The directory view starts on its first line; shown as data, the
    // object keeps the cursor its opener gave it.
    if (CurrentShellEdition().BuilderFor(slot.ViewKind)) slot.CursorItem = 0;
  } else if (attr.Type == AttrAttributeList && name.empty()) {
    slot.ViewKind = ViewKind::AttributeList;
  } else {
    slot.ViewKind = DefaultViewKind;
  }
  SettleViewKind(slot);
  w.RebuildObjectView(RebuildMode::PushBack);
}

}  // namespace

ViewBuilder NtfsShellEdition::BuilderFor(ViewKind kind) {
  switch (kind) {
    case ViewKind::MftRecord: return NewMftRecordView;
    case ViewKind::NtfsDirectory: return NewNtfsDirectoryView;
    case ViewKind::AttributeList: return NewAttributeListView;
    default: break;
  }
  return ShellEdition::BuilderFor(kind);
}

void NtfsShellEdition::HandleOwnEvent(DiskWindow& w, Event& event) {
  if (HandleDetectionCommand(w, event)) return;
  if (HandleNtToolCommand(w, event)) return;
  const bool update = event.what == EvCommand && event.command == CmdUpdateCommands;
  ShellEdition::HandleOwnEvent(w, event);
  if (update) UpdateNtToolCommands(w);
  if (event.what == EvCommand && event.command == CmdOpenAttribute) {
    ShowOpenedAttribute(w);
    w.ClearEvent(event);
  }
}

int32_t NtfsShellEdition::RecordSignatureSearch(int kind, PhysicalDisk* disk, int32_t from) {
  return SearchRecordSignature(kind, disk, from);
}

void InstallNtfsShellEdition() {
  static NtfsShellEdition edition;
  SetShellEdition(&edition);
}
