// Recovery to file: the data of an object (a file's data stream, or any
// object that offers a name) is copied sector by sector into a file whose
// name the user confirms; when the target fills up, the copy goes on in
// numbered continuation files (NAME, NAME.001, NAME.002, ...) whose names the
// user confirms or changes.
//
// Three steps, each run by the disk window's dispatch for one command on
// its own turn of the main loop and each posting the next, with the
// window's descriptor slot as the event's info:
//   CmdRecoverObject  -> AskRecoveryFileName
//   CmdRecoverPrepare -> PrepareRecovery
//   CmdRecoverWrite   -> WriteRecoveryFile
// The descriptor stays in the slot in between; step 1 frees it when the
// recovery does not go ahead, step 3 always.
#pragma once

#include <cstdint>
#include <span>

#include "core/Events.h"
#include "core/FilePath.h"

struct ObjectDescriptor;

// The folder of the last recovery file (with its separator), from TEMP at
// the first recovery; it lives for the program's run.
extern char RecoveryDirectory[PathBufferSize];
// The recovery file being written; continuation names are formed in it.
extern char RecoveryFileName[PathBufferSize];
// The object under recovery and its size in sectors: set by step 2, reset by
// step 3.
extern const ObjectDescriptor* RecoverySource;
extern int32_t RecoverySectors;

// The edition's proposal of a file name (without folder) for an object, as
// a NUL-terminated text in `name`; false when the object offers no
// recovery. The NTFS edition names a stream after its file's $FILE_NAME
// (RecoveryNameFromFileName); nil: no object offers recovery.
using RecoveryNameProc = bool (*)(const ObjectDescriptor& object, std::span<char> name);
extern RecoveryNameProc RecoveryNameOf;

// Step 1: the proposal (RecoveryDirectory + the object's name) in the box
// "Recovery file"; on OK posts CmdRecoverPrepare.
void AskRecoveryFileName(ObjectDescriptor& descriptor);
// Step 2: the source and its size; posts CmdRecoverWrite.
void PrepareRecovery(ObjectDescriptor& descriptor);
// Step 3: the copy, then the descriptor is freed and the errors summed up.
void WriteRecoveryFile(ObjectDescriptor& descriptor);

// For the dispatch: runs the step of a recovery command (info: the
// descriptor slot); false, touching nothing, for any other event.
bool HandleRecoveryCommand(const Event& event);
