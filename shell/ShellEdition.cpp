/*
 * Keeps the edition in force and supplies the shared answers a program gets where it overrides
 * nothing. currentEdition points at the static sharedEdition until SetShellEdition installs
 * another. CreateObjectView asks the edition in force for a builder by the descriptor's ViewKind
 * and runs it, so an override of BuilderFor changes which views can be made without touching the
 * factory. Hints come from a constant table searched by context.
 */
#include "shell/ShellEdition.h"

#include "shell/DiskMenu.h"
#include "viewer/BootRecordView.h"
#include "viewer/PartitionTableView.h"
#include "viewer/HexTextView.h"
#include "viewer/ObjectView.h"

namespace {

class SharedEdition final : public ShellEdition {};
SharedEdition sharedEdition;
ShellEdition* currentEdition = &sharedEdition;

struct Hint {
  uint16_t context;
  const char* text;
};

// The inner blanks line up the columns of related hints.
constexpr Hint Hints[] = {
    {0x121, "<Enter> - goto MFT record  "},
    {0x163, "<Enter> - goto MFT record  "},
    {0x131, "<F7> - view next boot type"},
    {0x132, "<F7> - view next boot type"},
    {0x134, "<F7> - view next boot type"},
    {0x133, "<Enter> - mount NTFS volume  <F7> - view next boot type"},
    {0x135, "<Enter> - mount NTFS volume  <F7> - view next boot type"},
    {0x141, "<Enter> - goto boot sector      <Ctrl+P> - partitions dialog"},
    {0x142, "<Enter> - goto partition table  <Ctrl+P> - partitions dialog"},
    {0x150, "ntfs volume was not selected"},
    {0x151, "<Enter> - goto dir entry  <Space> - show/hide details"},
    {0x152, "<Enter> - link to MFT     <Space> - show/hide details"},
    {0x153, "                                 no details available"},
    {0x154, "<Enter> - goto attr data  <Space> - show/hide details"},
    {0x155, "                          <Space> - show/hide details"},
    {0x156, "<Enter> - goto folder     <Space> - show/hide details"},
    {0x161, "<Enter> - goto file data   "},
    {0x162, "<Enter> - enter directory  "},
    {0x164, "<Enter> - upper directory  "},
    {0x181, "\"Start/Stop\"-search for lost  \"Virtual disk\"-mount selected disk"},
    {0x190, "<Enter> - enter/open  <Ctrl+Enter> - show  "},
};

}  // namespace

ShellEdition& CurrentShellEdition() { return *currentEdition; }
// Nil selects the shared edition, so currentEdition is never null and CurrentShellEdition can
// dereference it unchecked.
void SetShellEdition(ShellEdition* edition) { currentEdition = edition ? edition : &sharedEdition; }

Menu* ShellEdition::CreateMenu() { return CreateDiskMenu(); }

// The views of the shared code; the others are added here as they are built.
ViewBuilder ShellEdition::BuilderFor(ViewKind kind) {
  switch (kind) {
    case ViewKind::Hex:
    case ViewKind::Text:
      return NewHexTextView;
    case ViewKind::FatBoot:
    case ViewKind::Fat32Boot:
    case ViewKind::Fat32BootCopy:
    case ViewKind::NtfsBoot:
    case ViewKind::NtfsBootCopy:
      return NewBootRecordView;
    case ViewKind::PartitionTable:
      return NewPartitionTableView;
    default:
      // CreateObjectView passes this nil on without running anything, which leaves the descriptor
      // untouched.
      return nullptr;
  }
}

const char* ShellEdition::HintOf(uint16_t context) {
  // The comparison is exact, so the caller must mask the help context to its low 12 bits first:
  // 0x1121 finds nothing, 0x121 does.
  for (const Hint& h : Hints)
    if (h.context == context) return h.text;
  return nullptr;
}

const char* ShellEdition::VersionText() { return "v01.35(ntfs)"; }

void ShellEdition::DetectionIdle() {}

int32_t ShellEdition::RecordSignatureSearch(int, PhysicalDisk*, int32_t) { return -1; }

ObjectView* CreateObjectView(const Rect& bounds, ObjectDescriptor& descriptor) {
  ViewBuilder build = CurrentShellEdition().BuilderFor(descriptor.ViewKind);
  // The descriptor's ownership moves only inside the builder, under the rules given at
  // ViewBuilder.
  return build ? build(bounds, descriptor) : nullptr;
}
