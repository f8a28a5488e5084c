// The commands of the Partitions dialog and the scan range dialog: their
// buttons, and what they tell the disk window (the broadcasts that make its
// viewer follow the focused row, and the commands posted when they close).
// They live here rather than with the window's commands because the
// dialogs, which post them, sit below the viewer and the shell.
#pragma once

#include <cstdint>

// Buttons.
inline constexpr uint16_t CmdSelectFromPartitions = 0x5006;
inline constexpr uint16_t CmdReloadTables = 0x5007;
inline constexpr uint16_t CmdLoadBootInfo = 0x5008;

// To the disk window.
// Broadcast through the root view while the focus is tracked, "Sectors
// correspond": info = the focused PartitionEntry (valid only during the
// broadcast).
inline constexpr uint16_t CmdShowPartitionSector = 0x3100;
// The same in "Entries correspond": info = the row number.
inline constexpr uint16_t CmdGotoTableEntry = 0x5012;
// Posted (view nil) after the dialog closed: info = the row number whose
// sectors the NTFS detection is to scan. Also the Scan button's command.
inline constexpr uint16_t CmdScanForNtfs = 0x5010;
// Posted (view nil, info nil) after OK in mount mode, for the boot record
// view the window shows.
inline constexpr uint16_t CmdMountFromBoot = 0x2030;
