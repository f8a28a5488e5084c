// What the loops over sectors share: the range check of the sector-range
// tools, the question before a disk is written, the Esc poll between
// sectors and the closing messages.
#pragma once

#include <cstddef>
#include <cstdint>

struct PhysicalDisk;

// The closing texts of the copy loops.
inline constexpr char ReadDataErrorText[] = "\3Some errors occured while reading data";
inline constexpr char WriteFileErrorText[] = "\3Some errors occured while writing file";
inline constexpr char ReadFileErrorText[] = "\3Some errors occured while reading file";
inline constexpr char WriteDataErrorText[] = "\3Some errors occured while writing data";

// True when count sectors from first lie on the disk: first >= 0, count >= 1
// and first + count <= the disk's total sectors.
bool SectorRangeFits(const PhysicalDisk* disk, int32_t first, int32_t count);

// Takes one event from the queues without waiting; true when it is Esc.
// Whatever else it takes is dropped: while a loop runs, the user's input is
// only watched for Esc.
bool EscapePolled();

// "Cancelled" in a message box.
void ShowCancelled();

// How a copy loop ended. The message line then says so in place of the
// progress (nothing runs any more that Esc could cancel).
enum class LoopEnd : uint8_t { Done, Cancelled, Stopped };
// " Done: 12 sector(s) copied", " Done with errors: ...", " Cancelled: 5
// of 12 sector(s) copied", " Stopped by an error: ..."; `verb` says what
// was done with the sectors.
void ShowLoopEnd(LoopEnd end, bool errors, int32_t done, int32_t count, const char* verb);

// A name that is empty or only blanks names no file: it is refused before
// anything is created (the system would make a file of blanks).
bool IsBlankName(const char* name);
// Why a file could not be created, for the message: no name given, or what
// the last DOS call said (DosError).
const char* CreateFailureReason(const char* name, char* buffer, std::size_t size);
// `format` with the reason and the name ("\3Could not create: %S\r..."),
// in a message box.
void ShowCouldNotCreate(const char* format, const char* name);
// The summary of a loop: the read-error text over the write-error text
// (nil for none). Nothing when both are nil.
void ShowErrorSummary(const char* readError, const char* writeError);

enum class WriteConsent : uint8_t { Declined, Refused, Granted };

// "count sector(s) starting from physical sector first will be
// overwritten. Continue this operation?" with OK and Cancel (the focus on
// Cancel). Only an OK opens the drive for writing: until then every write
// to it fails. Declined: the user said no and the drive stays read-only.
// Refused: the drive cannot be written (attached read-only, or the system
// refuses), which the message line then says.
WriteConsent ConfirmSectorOverwrite(PhysicalDisk* disk, int32_t first, int32_t count);
