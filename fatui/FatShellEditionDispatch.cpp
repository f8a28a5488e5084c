// The FAT cases of the disk window's dispatch; every other event goes on to
// the shared dispatch.
#include <initializer_list>

#include "fatui/FatCommands.h"
#include "fatui/FatSectorSearch.h"
#include "fatui/FatShellEdition.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/HintLine.h"
#include "shell/VolumeDocument.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectView.h"

namespace {

CommandBits Bits(std::initializer_list<uint16_t> commands) {
  CommandBits set;
  for (uint16_t c : commands) set.set(c);
  return set;
}

// The commands that act on a focused object view.
const CommandBits ObjectViewCommands = Bits({CmdGotoObjectRecord, CmdViewHex, CmdViewText, CmdViewPartitions,
                                             CmdViewBootRecord, CmdViewFatDirectory, CmdViewFatTable});
const CommandBits LinkCommands = Bits({CmdLinkToDir, CmdLinkToFat1, CmdLinkToClustersMap, CmdLinkToFileData});

void UpdateCommands(DiskWindow& w) { w.UpdateFocusCommands(ObjectViewCommands, LinkCommands); }

// The links start from the object view the user works in; a FAT table or
// the clusters map shows clusters, not the place of a file.
ObjectView* LinkSource(DiskWindow& w) {
  ObjectView* view = w.CurrentView;
  if (!view || w.Current != view || !w.Document) return nullptr;
  const ViewKind kind = view->Descriptor.ViewKind;
  if (kind == ViewKind::Fat12Table || kind == ViewKind::Fat16Table || kind == ViewKind::Fat32Table ||
      kind == ViewKind::ClustersMap)
    return nullptr;
  return view;
}

void SearchAgain(DiskWindow& w) {
  switch (SearchType) {
    case SearchKind::Fat16Table:
    case SearchKind::Fat32Table:
    case SearchKind::FatDirectory:
      EnableCommand(CmdSearchAgain, true);
      FindFatSector(w);
      break;
    default: w.SearchAgain(); break;
  }
}

void StartSearch(DiskWindow& w, SearchKind kind) {
  SearchType = kind;
  SearchAgain(w);
}

// True when the command is one of the FAT program's own (or one whose FAT
// meaning differs from the shared one); it is handled then.
bool HandleFatCommand(DiskWindow& w, const Event& event) {
  switch (event.command) {
    case CmdUpdateCommands: UpdateCommands(w); return true;
    case CmdViewFatDirectory: w.ViewAsKind(ViewKind::FatDirectory); return true;
    // The table view picks the width itself.
    case CmdViewFatTable: w.ViewAsKind(ViewKind::Fat32Table); return true;
    case CmdLinkToDir:
    case CmdLinkToFat1:
    case CmdLinkToFileData:
      if (ObjectView* view = LinkSource(w)) w.VolumeCommand(event.command, reinterpret_cast<intptr_t>(&view->Descriptor));
      return true;
    case CmdLinkToClustersMap: {
      if (!LinkSource(w) || w.CurrentSector == -1) return true;
      const int32_t cluster = w.Document->ClusterOfSector(w.CurrentSector);
      if (cluster != -1) FatGotoClustersMap(w, cluster);
      return true;
    }
    case CmdGotoClustersMap: FatGotoClustersMap(w, -1); return true;
    case CmdLinkClusters:
      if (w.Document) {
        w.Document->LinkVolume();
        w.RedrawAll();
      }
      return true;
    case CmdDetectedFatDisks: FatRunVolumeDetection(w, -1, -1, 0); return true;
    case CmdScanForFat: FatRunVolumeDetection(w, int16_t(event.info), -1, 0); return true;
    case CmdSearchFat16Table: StartSearch(w, SearchKind::Fat16Table); return true;
    case CmdSearchFat32Table: StartSearch(w, SearchKind::Fat32Table); return true;
    case CmdSearchFatDirectory: StartSearch(w, SearchKind::FatDirectory); return true;
    case CmdSearchAgain: SearchAgain(w); return true;
    case CmdMountFatBoot:
    case CmdMountFatBootCopy:
      if (FatDetachVolume(w)) FatMountBootVolume(w, int32_t(event.info), event.command == CmdMountFatBoot);
      return true;
    default: return false;
  }
}

}  // namespace

void FatShellEdition::HandleOwnEvent(DiskWindow& w, Event& event) {
  if (event.what == EvCommand) {
    // The handling may post and run dialogs: the event is read first.
    const Event copy = event;
    if (HandleFatCommand(w, copy)) {
      w.ClearEvent(event);
      return;
    }
  }
  ShellEdition::HandleOwnEvent(w, event);
}
