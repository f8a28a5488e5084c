// "Repair NT folder...": the folder's index emptied and rebuilt from every
// MFT record that names it as parent.
#include <utility>

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "ntfs/FlushFile.h"
#include "ntfs/FolderRepair.h"
#include "ntfs/NtfsFile.h"
#include "ntfsui/NtToolMessages.h"
#include "ntfsui/NtToolSteps.h"
#include "ntfsui/NtTools.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "shell/Commands.h"
#include "ui/Commands.h"

void RepairNtFolder(VolumeDocument* d) {
  NtfsVolumeDoc* doc = ToolDocument(d);
  if (!doc) return;
  if (MessageBox("\3Repair folder\r\3\"%.48S\"?\r\3Read the documentation before!", FormatArgs().PushText(doc->Path),
                 MbOk | MbCancel) != CmdOk)
    return;
  NtfsFile* folder = OpenToolFolder(doc->Volume, doc->CurrentFolder);
  if (!folder) {
    // The panel goes: what it lists cannot be opened.
    PostCommand((uint32_t(EvCommand) << 16) | CmdToggleFilesPanel, 0);
    return;
  }
  NtToolSourceHandle = NoHandle;
  NtToolSourceSize = 0;
  NtToolFolder = folder;
  PostCommand((uint32_t(EvCommand) << 16) | CmdNtRepairFolderPrepare, 0);
}

void RepairNtFolderStep() {
  NtfsFile* folder = std::exchange(NtToolFolder, nullptr);
  if (folder && ConfirmNtToolWrites(folder->Volume)) {
    const NtfsResult repaired = RepairFolderIndex(*folder);
    if (repaired != NtfsOk) NtToolError("\3Errors occured. Error 0x%hx", repaired);
    // The folder's record goes to the disk also after an error: the
    // rewritten blocks there and the new root in memory must agree.
    if (FlushFile(*folder) != NtfsOk) NtToolInfo("\3Could not flush.");
  }
  FreeToolFolder(folder);
  BroadcastToolWrites();
}
