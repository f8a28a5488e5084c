// The NT tools in the disk window: their menu commands, the prepare and run
// steps (the file panel closed around the run step, which changes what it
// lists, and opened again), and which of them are enabled.
#include "core/Events.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/NtTools.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/FilePanelBase.h"
#include "shell/VolumeDocument.h"
#include "ui/CommandSet.h"

namespace {

void RunStep(DiskWindow& w, void (*step)()) {
  w.CloseFilePanel();
  step();
  PostCommand((uint32_t(EvCommand) << 16) | CmdToggleFilesPanel, 0);
}

}  // namespace

bool HandleNtToolCommand(DiskWindow& w, Event& event) {
  if (event.what != EvCommand) return false;
  switch (event.command) {
    case CmdCreateNtFile: CreateNtFile(w.Document); break;
    case CmdCreateNtFolder: CreateNtFolder(w.Document); break;
    case CmdRepairNtFolder: RepairNtFolder(w.Document); break;
    case CmdRemoveNtFile: RemoveNtFile(w.Document); break;
    case CmdNtCreateFilePrepare:
    case CmdNtCreateFolderPrepare:
    case CmdNtRepairFolderPrepare:
      NtToolPrepareStep(event.command);
      break;
    case CmdNtCreateFileRun: RunStep(w, CreateNtFileStep); break;
    case CmdNtCreateFolderRun: RunStep(w, CreateNtFolderStep); break;
    case CmdNtRepairFolderRun: RunStep(w, RepairNtFolderStep); break;
    default: return false;
  }
  w.ClearEvent(event);
  return true;
}

void UpdateNtToolCommands(DiskWindow& w) {
  const NtfsVolumeDoc* doc = NtfsDocumentOf(w.Document);
  const bool ntfs = doc && doc->Volume && doc->Volume->SystemFiles;
  // The tools act on the folder the panel lists, removal on its focused
  // line; elsewhere their keys go to the focused view (Del edits a field).
  const bool panel = ntfs && w.Panel;
  for (uint16_t c : {CmdCreateNtFile, CmdCreateNtFolder, CmdRepairNtFolder}) EnableCommand(c, panel);
  EnableCommand(CmdRemoveNtFile, panel && (w.Panel->State & SfFocused) != 0);
}
