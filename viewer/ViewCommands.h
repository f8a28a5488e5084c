// The program's command numbers that the object views post, ask or handle.
// Menu commands keep the numbers of their menu items; the internal ones are
// never in a menu.
#pragma once

#include <cstdint>

// CmdMountFromBoot, which the Partitions dialog posts for the boot record
// view, is there with the dialog's other commands.
#include "disk/PartitionCommands.h"

// Menu commands (enabled and disabled through the CommandSet).
constexpr uint16_t CmdCopy = 21;
constexpr uint16_t CmdPaste = 22;
constexpr uint16_t CmdFillZeroSelection = 100;
constexpr uint16_t CmdSelectBlock = 101;
constexpr uint16_t CmdWriteChanges = 102;
constexpr uint16_t CmdDiscardChanges = 103;
constexpr uint16_t CmdEditMode = 104;
constexpr uint16_t CmdViewBootRecord = 143;  // F7; a boot record view cycles its kind
constexpr uint16_t CmdToggleSectorMode = 148;
constexpr uint16_t CmdRecoveryFile = 151;
constexpr uint16_t CmdSearchString = 153;
constexpr uint16_t CmdViewHex = 140;   // F2
constexpr uint16_t CmdViewText = 141;  // F3

// Internal commands.
constexpr uint16_t CmdUpdateCommands = 0x2000;       // posted after every cursor move (info = the view)
constexpr uint16_t CmdMountNtfsBoot = 0x2034;        // posted by the boot record view (info = the boot sector)
constexpr uint16_t CmdMountNtfsBootCopy = 0x2035;    // the same for a backup boot sector
constexpr uint16_t CmdConfirmLeave = 0x4021;         // only asked through Valid
constexpr uint16_t CmdCursorSectorChanged = 0x4024;  // to the owner after SetPosition (info = the view)
constexpr uint16_t CmdSectorWritten = 0x4031;        // broadcast (info = the first written sector, or -1)
constexpr uint16_t CmdEncodingChanged = 0x4000;      // broadcast after the current encoding changed (info nil)
constexpr uint16_t CmdShowLinkedObject = 0x2012;     // the owner slot was filled: show it, keep the way back (info = the slot)
constexpr uint16_t CmdRecoverObject = 0x3005;        // recover the object copied into the owner slot (info = the slot)
