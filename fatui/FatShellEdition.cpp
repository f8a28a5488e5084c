/*
 * Gives the shared shell the FAT program's menu, view builders, hints and version text, and passes
 * idle time on to the detection. InstallFatShellEdition registers a single FatShellEdition and
 * then installs the FAT viewer, dialogs and recovery name, after which the shell reaches this code
 * through the ShellEdition overrides.
 */
#include "fatui/FatShellEdition.h"

#include "fatui/ClustersMapView.h"
#include "fatui/FatDetectionRun.h"
#include "fatui/FatDirectoryView.h"
#include "fatui/FatDiskMenu.h"
#include "fatui/FatMountFlows.h"
#include "fatui/FatRecovery.h"
#include "fatui/FatTableView.h"
#include "fatui/FatViewerEdition.h"
#include "viewer/PartitionTableView.h"

namespace {

struct Hint {
  uint16_t context;
  const char* text;
};

// The inner blanks line up the columns of related hints.
constexpr Hint Hints[] = {
    {0x111, "<Enter> - goto file data  "},
    {0x112, "<Enter> - enter directory  "},
    {0x122, "<Enter> - dir entry  "},
    {0x131, "<Enter> - mount  FAT volume  <F7> - view next boot type"},
    {0x132, "<Enter> - mount  FAT volume  <F7> - view next boot type"},
    {0x134, "<Enter> - mount  FAT volume  <F7> - view next boot type"},
    {0x133, "<F7> - view next boot type"},
    {0x135, "<F7> - view next boot type"},
    {0x141, "<Enter> - goto boot sector      <Ctrl+P> - partitions dialog"},
    {0x142, "<Enter> - goto partition table  <Ctrl+P> - partitions dialog"},
    {0x190, "<Enter> - enter/open  <Ctrl+Enter> - show  "},
};

}  // namespace

Menu* FatShellEdition::CreateMenu() { return CreateFatDiskMenu(); }

// Related kinds share a builder: the three table widths open one view, as do the FAT and NTFS boot
// records. A kind not listed gives nullptr, so callers must check before building.
ViewBuilder FatShellEdition::BuilderFor(ViewKind kind) {
  switch (kind) {
    case ViewKind::Hex:
    case ViewKind::Text:
      return NewFatHexTextView;
    case ViewKind::PartitionTable:
      return NewPartitionTableView;
    case ViewKind::FatBoot:
    case ViewKind::Fat32Boot:
    case ViewKind::Fat32BootCopy:
    case ViewKind::NtfsBoot:
    case ViewKind::NtfsBootCopy:
      return NewFatBootRecordView;
    case ViewKind::FatDirectory:
      return NewFatDirectoryView;
    case ViewKind::Fat12Table:
    case ViewKind::Fat16Table:
    case ViewKind::Fat32Table:
      return NewFatTableView;
    case ViewKind::ClustersMap:
      return NewClustersMapView;
    default:
      return nullptr;
  }
}

// A linear search of the table; a context without a hint gives nullptr.
const char* FatShellEdition::HintOf(uint16_t context) {
  for (const Hint& h : Hints)
    if (h.context == context) return h.text;
  return nullptr;
}

const char* FatShellEdition::VersionText() { return "v01.35(fat)"; }

void FatShellEdition::DetectionIdle() {
  // With no current detection the pointer is null and the idle call does nothing.
  if (FatDetection* detection = CurrentFatDetection()) detection->IdleStep();
}

void InstallFatShellEdition() {
  // Static, because the shell is handed its address and uses it after this function returns.
  static FatShellEdition edition;
  SetShellEdition(&edition);
  InstallFatViewerEdition();
  InstallFatPartitionDialog();
  InstallFatRecoveryName();
  InstallFatDetectionDialog();
}
