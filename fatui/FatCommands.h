// The command numbers that only brindemar-fat has, and the numbers it
// shares with brindemar-ntfs under another meaning (the Goto and Link
// entries of the FAT tables and the clusters map take the places of the
// MFT's). The shared numbers are in shell/Commands.h and
// viewer/ViewCommands.h.
#pragma once

#include <cstdint>

// Open.
inline constexpr uint16_t CmdDetectedFatDisks = 0x1502;

// Goto.
inline constexpr uint16_t CmdGotoFat1 = 111;
inline constexpr uint16_t CmdGotoFat2 = 112;
inline constexpr uint16_t CmdGotoClustersMap = 118;

// Link.
inline constexpr uint16_t CmdLinkToFat1 = 131;
inline constexpr uint16_t CmdLinkToClustersMap = 133;

// View as.
inline constexpr uint16_t CmdViewFatDirectory = 144;
inline constexpr uint16_t CmdViewFatTable = 145;

// Tools.
inline constexpr uint16_t CmdLinkClusters = 152;
inline constexpr uint16_t CmdSearchFat16Table = 0x1508;
inline constexpr uint16_t CmdSearchFat32Table = 0x1509;
inline constexpr uint16_t CmdSearchFatDirectory = 0x150A;

// Internal commands. The boot record view asks for a mount of the volume
// of the FAT boot sector it shows, or of the FAT32 backup copy (info = the
// sector's absolute number).
inline constexpr uint16_t CmdMountFatBoot = 0x2032;
inline constexpr uint16_t CmdMountFatBootCopy = 0x2033;
// The Partitions dialog's scan button, posted once the dialog has closed
// (info = the row whose sectors the FAT detection is to scan).
inline constexpr uint16_t CmdScanForFat = 0x5011;
