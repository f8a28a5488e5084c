/*
 * Holds what a command leaves for its posted run step and the helpers around it. A folder from
 * OpenToolFolder is built inside a raw memory block, so it has to end in FreeToolFolder, which
 * closes, destroys and frees it in that order. ToolDocument is the gate to pass before any of this
 * state is filled.
 */
#include "ntfsui/NtToolSteps.h"

#include <new>

#include "core/DosFile.h"
#include "core/Events.h"
#include "core/MemBlock.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/NtToolMessages.h"
#include "ntfsui/NtTools.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "ui/Commands.h"
#include "viewer/ViewCommands.h"

NtfsFile* NtToolFolder = nullptr;
DosHandle NtToolSourceHandle = NoHandle;
int64_t NtToolSourceSize = 0;
char NtToolSourcePath[PathBufferSize] = {};
char NtToolNewName[PathBufferSize] = {};

namespace {

bool AskWithMessageBox(const char* text) { return NtToolAsk(text, MbYes | MbNo, CmdYes); }

}  // namespace

NtfsFile* OpenToolFolder(NtfsVolume* volume, int32_t record) {
  void* block = MemAlloc(int32_t(sizeof(NtfsFile)));
  NtfsFile* folder = block ? new (block) NtfsFile : nullptr;
  if (!folder || OpenFile(*folder, volume, record) != NtfsOk) {
    // A failed open still needs its file closed and its block freed; a failed allocation arrives
    // here as nil and is skipped.
    FreeToolFolder(folder);
    NtToolInfo("\3Could not initialize.");
    return nullptr;
  }
  return folder;
}

void FreeToolFolder(NtfsFile*& folder) {
  if (!folder) return;
  CloseFile(*folder);
  folder->~NtfsFile();
  MemFree(folder);
}

void CloseToolSource() {
  if (NtToolSourceHandle != NoHandle) DosClose(NtToolSourceHandle);
  NtToolSourceHandle = NoHandle;
}

void BroadcastToolWrites() { PostCommand((uint32_t(EvBroadcast) << 16) | CmdSectorWritten, -1); }

NtfsVolumeDoc* ToolDocument(VolumeDocument* d) {
  if (!EnsureNtfsWritable(d)) return nullptr;
  NtfsVolumeDoc* doc = NtfsDocumentOf(d);
  // The gate returned true, so neither the document nor its volume is nil here.
  NtfsVolume* volume = doc->Volume;
  if (!volume->SystemFiles || !volume->Disk || !volume->Disk->DiskPartitions || doc->CurrentFolder == -1)
    return nullptr;
  return doc;
}

EngineQuestionsAsked::EngineQuestionsAsked() : previous_(SetEngineQuestionHandler(AskWithMessageBox)) {}
EngineQuestionsAsked::~EngineQuestionsAsked() { SetEngineQuestionHandler(previous_); }
