// The program's own commands. Menu commands keep the numbers of their menu
// items (those from 1 to 255 are switched on and off through the
// CommandSet); the internal ones are never in a menu. The numbers the object
// views use themselves are in viewer/ViewCommands.h, the partition model's
// broadcast in disk/Partition.h, those of the Partitions dialog (its
// broadcasts to the window among them) in disk/PartitionCommands.h.
#pragma once

#include <cstdint>

#include "disk/PartitionCommands.h"
#include "viewer/ViewCommands.h"

// Open.
constexpr uint16_t CmdQuit = 1;
constexpr uint16_t CmdDrive = 31;
constexpr uint16_t CmdPartitions = 0x1500;
constexpr uint16_t CmdDetectedNtfsDisks = 0x1501;

// View.
constexpr uint16_t CmdToggleFilesPanel = 120;

// Goto.
constexpr uint16_t CmdGotoPartitionsTable = 108;
constexpr uint16_t CmdGotoBootSector = 109;
constexpr uint16_t CmdGotoRootFolder = 110;
constexpr uint16_t CmdGotoMft = 111;
constexpr uint16_t CmdGotoMftMirror = 112;
constexpr uint16_t CmdGotoMftRecord = 113;
constexpr uint16_t CmdGotoCluster = 114;
constexpr uint16_t CmdGotoVolumeSector = 115;
constexpr uint16_t CmdGotoPhysicalSector = 116;
constexpr uint16_t CmdGotoObjectRecord = 117;

// Link.
constexpr uint16_t CmdLinkToDir = 130;
constexpr uint16_t CmdLinkToMft = 131;
constexpr uint16_t CmdLinkToFileData = 134;

// View as (CmdViewHex 140, CmdViewText 141 and CmdViewBootRecord 143 with the
// views' commands).
constexpr uint16_t CmdViewPartitions = 142;
constexpr uint16_t CmdViewNtfsDirectory = 146;
constexpr uint16_t CmdViewMftRecord = 147;
constexpr uint16_t CmdEncoding = 0x1400;

// Tools.
constexpr uint16_t CmdSearchAgain = 154;
constexpr uint16_t CmdSearchBootSignature = 0x1503;
constexpr uint16_t CmdSearchPartitionTable = 0x1504;
constexpr uint16_t CmdSearchBootSector = 0x1505;
constexpr uint16_t CmdSearchMftRecord = 0x1506;
constexpr uint16_t CmdSearchNtfsDirRecord = 0x1507;
constexpr uint16_t CmdWriteSectorsToFile = 0x150B;
constexpr uint16_t CmdWriteFileToSectors = 0x150C;
constexpr uint16_t CmdFillZeroSectors = 0x150D;

// NTTools.
constexpr uint16_t CmdCreateNtFile = 160;
constexpr uint16_t CmdCreateNtFolder = 161;
constexpr uint16_t CmdRepairNtFolder = 162;
constexpr uint16_t CmdRemoveNtFile = 163;

// Help.
constexpr uint16_t CmdAbout = 0x1701;

// Internal commands.
constexpr uint16_t CmdShowObject = 0x2010;        // rebuild, replacing the object
constexpr uint16_t CmdShowPanelObject = 0x2011;   // rebuild, keeping the file panel
// CmdShowLinkedObject (the views post it): rebuild, the old object into the back slot.
// The NTFS views' links: an MFT record, or what it holds (folder index,
// data, else the record), by its number (info), through the volume
// document; an attribute they put into the slot (info = the slot).
constexpr uint16_t CmdOpenMftRecord = 0x2051;
constexpr uint16_t CmdOpenRecordContent = 0x2053;
constexpr uint16_t CmdOpenAttribute = 0x2054;

// The recovery's later steps, each posted by the one before it (info: the
// window's descriptor slot); the first, CmdRecoverObject, the views post.
constexpr uint16_t CmdRecoverPrepare = 0x3006;
constexpr uint16_t CmdRecoverWrite = 0x3007;

// The file panel's Ctrl+Enter (show the line's structure) and Enter.
constexpr uint16_t CmdPanelShowRecord = 0x3110;
constexpr uint16_t CmdPanelEnter = 0x3111;
