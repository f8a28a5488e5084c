// What the NT tools' commands and steps share: the folder they hold between
// a command and its run step, the source file, the engine's questions put
// to the user, and the end of a step.
#pragma once

#include <cstdint>

#include "ntfs/EngineQuestion.h"

class NtfsVolumeDoc;
class VolumeDocument;
struct NtfsFile;
struct NtfsVolume;

// The folder `record` opened into a new MemBlock; nil, after "Could not
// initialize.", when it cannot be.
NtfsFile* OpenToolFolder(NtfsVolume* volume, int32_t record);
// Closes and frees a folder of OpenToolFolder; nil is left alone.
void FreeToolFolder(NtfsFile*& folder);
// Closes NtToolSourceHandle when it is open.
void CloseToolSource();
// CmdSectorWritten with info -1: every view reads its object again.
void BroadcastToolWrites();

// The gate a creation or repair starts with: the document when
// EnsureNtfsWritable agrees, its volume has its system files, its disk a
// partition list and its panel a current folder; nil otherwise.
NtfsVolumeDoc* ToolDocument(VolumeDocument* doc);

// While it lives, the engine's questions are put to the user as message
// boxes (Yes and No, the focus on Yes).
class EngineQuestionsAsked {
 public:
  EngineQuestionsAsked();
  ~EngineQuestionsAsked();
  EngineQuestionsAsked(const EngineQuestionsAsked&) = delete;
  EngineQuestionsAsked& operator=(const EngineQuestionsAsked&) = delete;

 private:
  EngineQuestionHandler previous_;
};
