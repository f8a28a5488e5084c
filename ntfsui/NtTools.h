// The NT tools: the commands that change a mounted NTFS volume through the
// write engine. "Create NT file..." copies a host file into a new or an
// existing file of the folder the file panel lists, "Create NT folder..."
// makes an empty folder there, "Repair NT folder..." rebuilds that folder's
// index from the MFT, and "Remove NT file..." (Del) deletes the file or
// empty folder on the panel's focused line, or only that line's name of a
// file that has other names.
//
// Create and repair run their checks and dialogs at once and hand the work
// over through the globals below and a pair of posted commands: the command
// posts its prepare command, the dispatch calls NtToolPrepareStep, which
// posts the run command; on the run command the dispatch closes the file
// panel, calls the run step and opens the panel again. Remove works inside
// its command. Every step that may have written ends by broadcasting
// CmdSectorWritten with info -1.
//
// Nothing is written, and the drive is not opened for writing, until the
// user has accepted the last question of the command; an Esc or Cancel
// before leaves the disk as it was.
#pragma once

#include <cstdint>

#include "core/DosFile.h"
#include "core/FilePath.h"
#include "ntfs/Utf16Name.h"

class DiskWindow;
class FilePanelBase;
class NtfsVolumeDoc;
class VolumeDocument;
struct Event;
struct NtfsFile;
struct NtfsVolume;

// The prepare and run commands, each run command its prepare command + 1.
constexpr uint16_t CmdNtCreateFilePrepare = 0x3008;
constexpr uint16_t CmdNtCreateFileRun = 0x3009;
constexpr uint16_t CmdNtCreateFolderPrepare = 0x300A;
constexpr uint16_t CmdNtCreateFolderRun = 0x300B;
constexpr uint16_t CmdNtRepairFolderPrepare = 0x300C;
constexpr uint16_t CmdNtRepairFolderRun = 0x300D;

// The state a command hands to its run step.
// The open folder (a MemBlock); the run step closes and frees it.
extern NtfsFile* NtToolFolder;
// The source of "Create NT file...", NoHandle when none.
extern DosHandle NtToolSourceHandle;
// The source's size, set by NtToolPrepareStep (0 after the other commands;
// -1 when it could not be had). 64 bits: sources of 2 GiB and more are
// ordinary.
extern int64_t NtToolSourceSize;
// The last source path entered: the default of the next dialog.
extern char NtToolSourcePath[PathBufferSize];
// The name to create, in code page 866.
extern char NtToolNewName[PathBufferSize];

// MFT records 0 to 11 are the system files and never removed; those below
// 16 are kept from overwriting and appending as well. A folder of record 11
// ($Extend) is a special system folder, where creation and removal ask
// first.
inline constexpr int32_t FirstRemovableRecord = 12;
inline constexpr int32_t FirstOverwritableRecord = 16;
inline constexpr int32_t SpecialSystemFolder = 11;

// The window's document when it is an NTFS one (type word 3), else nil.
NtfsVolumeDoc* NtfsDocumentOf(VolumeDocument* doc);

// The gate of every command: an NTFS document with its file panel open and
// a volume that can be written (the version question, then
// EnableVolumeWrites; a volume that must not be written says why).
bool EnsureNtfsWritable(VolumeDocument* doc);
// The volume half of the gate.
bool EnsureVolumeWritable(NtfsVolume* volume);
// Whether the folder's index is one the engine can write.
bool CheckFolderIndex(NtfsFile& folder);
// Opens the volume's drive for writing once the user has accepted the last
// question; false, after saying so, when the drive refuses.
bool ConfirmNtToolWrites(NtfsVolume* volume);

// The menu commands; the dispatch passes the window's document, nil when
// there is none.
void CreateNtFile(VolumeDocument* doc);
void CreateNtFolder(VolumeDocument* doc);
void RepairNtFolder(VolumeDocument* doc);
void RemoveNtFile(VolumeDocument* doc);

// The steps of the posted commands.
void NtToolPrepareStep(uint16_t command);
void CreateNtFileStep();
void CreateNtFolderStep();
void RepairNtFolderStep();

// What a removal takes away: the record on a line of the listed folder.
struct NtRemoveTarget {
  int32_t Folder = -1;       // the listed folder
  int32_t Record = -1;
  uint16_t Sequence = 0;     // as the listing read it
  const char* FullName = ""; // code page 866, for the question
  Utf16Bytes EntryName;      // the line's exact name; empty: the record's name in Folder
  FilePanelBase* Panel = nullptr;  // whose listing stops before the first write
};
// The removal once the line is known: the questions, then the deletion of
// the file, or of the one name when the file keeps others. True when it
// reached the deletion (the caller then broadcasts and reopens the panel).
bool RemoveNtRecord(NtfsVolume* volume, const NtRemoveTarget& target);

// The names a creation takes: the message for a name that cannot be
// created (empty, "." or "..", holding "\\", "/", ":" or a control
// character, or ending in "." or a blank), nil for a good one.
const char* BadNewName(const char* name);
// A name longer than 255 characters, or one that with the listed folder's
// path would pass 256.
bool NewNameTooLong(const char* path, const char* name);

// The window's side: the NT tools' commands (menu, prepare and run) with the
// panel closed around the run step; true when the event was one of them
// (it is then cleared). And the commands enabled where they can act: create
// and repair while a panel is open, remove while it has the focus.
bool HandleNtToolCommand(DiskWindow& window, Event& event);
void UpdateNtToolCommands(DiskWindow& window);
