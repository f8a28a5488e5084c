// "Create NT file..." and "Create NT folder...": the dialogs, the prepare
// step, and the run steps that create the file or folder, or overwrite or
// append to the file of that name.
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/DosFile.h"
#include "core/Events.h"
#include "core/FilePath.h"
#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "disk/ParameterForms.h"
#include "ntfs/AttrSize.h"
#include "ntfs/FileCreation.h"
#include "ntfs/FlushFile.h"
#include "ntfs/FolderRepair.h"
#include "ntfs/IndexInsertion.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/NtToolCopy.h"
#include "ntfsui/NtToolMessages.h"
#include "ntfsui/NtToolSteps.h"
#include "ntfsui/NtTools.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "ui/Commands.h"

namespace {

constexpr const char* NameNote = "Read the documentation before!";
constexpr int PromptLength = 127;

void Post(uint16_t command) { PostCommand((uint32_t(EvCommand) << 16) | command, 0); }

// The question before a creation in $Extend.
bool CreationAllowedIn(int32_t folder) {
  return folder != SpecialSystemFolder ||
         NtToolAsk("\3Are you sure you want to create in\r\3special system folder?", YesNoFocusNo, CmdYes);
}

// The name box of a creation over NtToolNewName, then the name rules; false
// when the user cancelled or the name was refused (with its message).
bool AskNewName(const char* title, const char* promptFormat, const char* path, const char* tooLong) {
  char prompt[PromptLength + 1];
  FormatText(prompt, promptFormat, FormatArgs().PushText(path), PromptLength);
  if (StringInputBoxWithNote(title, prompt, NameNote, NtToolNewName) != CmdOk) return false;
  if (const char* bad = BadNewName(NtToolNewName)) {
    NtToolInfo(bad);
    return false;
  }
  if (NewNameTooLong(path, NtToolNewName)) {
    NtToolInfo(tooLong);
    return false;
  }
  return true;
}

// The size the target takes: the source's behind the old data when
// appending, else the source's. False when it cannot be held.
bool TargetSize(bool append, uint64_t dataSize, int64_t sourceSize, uint64_t& size) {
  if (sourceSize < 0) return false;
  const uint64_t start = append ? dataSize : 0;
  if (uint64_t(sourceSize) > UINT64_MAX - start) return false;
  size = start + uint64_t(sourceSize);
  return true;
}

// The file of the run step once it is open: its new size, the record and
// the folder entries brought up to it, then the data. False after the
// message of the step that failed.
bool FillFile(NtfsFile& file, bool append) {
  int index = 0;
  NtfsAttr* data = FindAndLoadAttr(file, AttrData, {}, index);
  if (!data) {
    NtToolError("\3File data attribute not found.\r\3Error 0x%04hx.", ErrInvalid);
    return false;
  }
  const uint64_t start = append ? data->DataSize : 0;
  uint64_t size = 0;
  NtfsResult e = TargetSize(append, data->DataSize, NtToolSourceSize, size) ? SetAttrSize(file, *data, size)
                                                                          : ErrNoSpace;
  if (e != NtfsOk) {
    NtToolError("\3Could not resize file.\r\3Error 0x%04hx.", e);
    return false;
  }
  if ((e = FlushFile(file)) != NtfsOk) {
    NtToolError("\3Could not update file after resizing.\r\3Error 0x%04hx.", e);
    return false;
  }
  if ((e = RefreshFolderEntries(file)) != NtfsOk) {
    NtToolError("\3Could not update dir entries.\r\3Error 0x%04hx.", e);
    return false;
  }
  const bool copied = CopyIntoNtFile(file, NtToolSourceHandle, start, uint64_t(NtToolSourceSize));
  // What was copied reaches the record, also after a failed copy.
  if ((e = FlushFile(file)) != NtfsOk) {
    NtToolError("\3Could not update file after writing data.\r\3Error 0x%04hx.", e);
    return false;
  }
  return copied;
}

// The name is in the folder as record `record`: overwrite or append, after
// the user said which. False when nothing is to be done (or the file could
// not be opened); the folder is released once the file is chosen.
bool OpenExisting(NtfsFile*& folder, int32_t record, NtfsFile& file, bool& append) {
  if (record < FirstOverwritableRecord) {
    NtToolInfo("\3Cannot overwrite system file.");
    return false;
  }
  append = false;
  if (!NtToolAsk("\3File exists already.\r\3Do you want to overwrite it?", MbYes | MbNo, CmdYes)) {
    if (!NtToolAsk("\3Append new data to file?", MbYes | MbNo, CmdYes)) return false;
    append = true;
  }
  NtfsVolume* volume = folder->Volume;
  if (!ConfirmNtToolWrites(volume)) return false;
  FreeToolFolder(folder);
  if (const NtfsResult e = OpenFile(file, volume, record); e != NtfsOk) {
    CloseFile(file);
    NtToolNamedError("\3Could not open \"%S\".\r\3Error 0x%04hx.", NtToolNewName, e);
    return false;
  }
  return true;
}

// A new file of the name in the folder, written with its entry; the folder
// is released. False after the message of the write that failed (`file`
// holds the new file when it was made).
bool CreateNew(NtfsFile*& folder, NtfsFile& file) {
  if (!ConfirmNtToolWrites(folder->Volume)) return false;
  NtfsResult e = CreateEmptyFile(*folder, file, NtToolNewName, uint32_t(std::strlen(NtToolNewName)));
  if (e != NtfsOk) {
    NtToolError("\3Could not allocate file.\r\3Error 0x%04hx.", e);
    return false;
  }
  if ((e = FlushFile(file)) != NtfsOk) {
    NtToolError("\3Could not update file allocation.\r\3Error 0x%04hx.", e);
  } else if ((e = FlushFile(*folder)) != NtfsOk) {
    NtToolError("\3Could not update dir after file allocation.\r\3Error 0x%04hx.", e);
  }
  FreeToolFolder(folder);
  return e == NtfsOk;
}

// The run step's work on the folder it was handed: the file of the name
// found or made, then filled.
void CreateInFolder(NtfsFile*& folder, NtfsFile& file) {
  if (NtToolSourceSize < 0) {
    NtToolError("\3Error reading file.\r\3Error 0x%04hx.", DosError);
    return;
  }
  NtfsResult e = NtfsOk;
  const int32_t record = LookupNameInFolder(*folder, NtToolNewName, e);
  if (record == -1 && e != NtfsOk) {
    NtToolError("\3Could not scan folder.\r\3Error 0x%04hx.", e);
    return;
  }
  bool append = false;
  if (record != -1 ? OpenExisting(folder, record, file, append) : CreateNew(folder, file)) FillFile(file, append);
}

}  // namespace

void CreateNtFile(VolumeDocument* d) {
  NtfsVolumeDoc* doc = ToolDocument(d);
  if (!doc || !CreationAllowedIn(doc->CurrentFolder)) return;
  if (StringInputBox("\3Create NT file", "Read data from file:", NtToolSourcePath) != CmdOk) return;
  NtToolSourceHandle = DosOpen(NtToolSourcePath, DosModeRead);
  if (NtToolSourceHandle == NoHandle) {
    NtToolNamedInfo("\3Could not open \r\3\"%S\"", NtToolSourcePath);
    return;
  }
  std::strcpy(NtToolNewName, ExtractFileName(NtToolSourcePath));
  if (!AskNewName("\3Create NT file", "Enter file name to create in folder\r\"%.65S\"", doc->Path,
                  "\3Too long file full path")) {
    CloseToolSource();
    return;
  }
  NtfsFile* folder = OpenToolFolder(doc->Volume, doc->CurrentFolder);
  if (!folder || !CheckFolderIndex(*folder)) {
    FreeToolFolder(folder);
    CloseToolSource();
    return;
  }
  NtToolSourceSize = 0;
  NtToolFolder = folder;
  Post(CmdNtCreateFilePrepare);
}

void CreateNtFolder(VolumeDocument* d) {
  NtfsVolumeDoc* doc = ToolDocument(d);
  if (!doc || !CreationAllowedIn(doc->CurrentFolder)) return;
  NtToolNewName[0] = 0;
  if (!AskNewName("\3Create NT folder", "Enter directory name to create in folder\r\"%.65S\"", doc->Path,
                  "\3Too long file full path."))
    return;
  NtfsFile* folder = OpenToolFolder(doc->Volume, doc->CurrentFolder);
  if (!folder) return;
  NtfsResult e = NtfsOk;
  if (!CheckFolderIndex(*folder)) {
    FreeToolFolder(folder);
    return;
  }
  if (LookupNameInFolder(*folder, NtToolNewName, e) != -1) {
    NtToolInfo("\3Name exists.\r");
    FreeToolFolder(folder);
    return;
  }
  if (e != NtfsOk) {
    NtToolError("\3Could not scan folder.\r\3Error 0x%04hx.", e);
    FreeToolFolder(folder);
    return;
  }
  NtToolSourceHandle = NoHandle;
  NtToolSourceSize = 0;
  NtToolFolder = folder;
  Post(CmdNtCreateFolderPrepare);
}

void NtToolPrepareStep(uint16_t command) {
  if (NtToolSourceHandle != NoHandle) NtToolSourceSize = DosFileSize(NtToolSourceHandle);
  Post(uint16_t(command + 1));
}

void CreateNtFileStep() {
  const EngineQuestionsAsked questions;
  NtfsFile* folder = std::exchange(NtToolFolder, nullptr);
  NtfsFile file;
  if (folder) CreateInFolder(folder, file);
  CloseFile(file);
  FreeToolFolder(folder);
  CloseToolSource();
  BroadcastToolWrites();
}

void CreateNtFolderStep() {
  const EngineQuestionsAsked questions;
  NtfsFile* folder = std::exchange(NtToolFolder, nullptr);
  if (folder && ConfirmNtToolWrites(folder->Volume)) {
    NtfsFile made;
    const NtfsResult e =
        CreateEmptyFolder(*folder, NtToolNewName, uint32_t(std::strlen(NtToolNewName)), made);
    if (e != NtfsOk) NtToolError("\3Could not make directory.\r\3Error 0x%04hx.", e);
    CloseFile(made);
  }
  FreeToolFolder(folder);
  BroadcastToolWrites();
}
