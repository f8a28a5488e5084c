// The disk window's menu bar, item for item, as a fixture for the menu and
// window tests and the toolkit test program.
#pragma once

#include "ui/Menu.h"

namespace diskmenu {

// Builds a nine-title menu bar as one nested expression and names the command number each of its
// items carries. An item receives its successor as its last argument and a submenu receives its
// box before its successor, so the calls form linked lists that end in nullptr. Choosing an item,
// or pressing its shortcut, yields the item's number, which is what a test compares. The size of a
// number matters too: the menu tests count commands from 256 on as enabled, so Drive (31) can be
// switched off while Partitions (5376) cannot.
constexpr uint16_t Drive = 31, Partitions = 5376, DetectedNtfsDisks = 5377, Quit = 1;
constexpr uint16_t ToggleFilesPanel = 120;
// EditMode stands in both the Edit and the Tools box with the same text and key, so a change to
// one entry has to be repeated in the other.
constexpr uint16_t FillZeroSelection = 100, Copy = 21, Paste = 22, SelectBlock = 101,
                   WriteChanges = 102, DiscardChanges = 103, EditMode = 104;
// GotoObjectRecord is the one entry of its box with no key text and key code 0; it is reached
// through the menu alone.
constexpr uint16_t GotoPartitionsTable = 108, GotoBootSector = 109, GotoRootFolder = 110,
                   GotoMft = 111, GotoMftMirror = 112, GotoMftRecord = 113, GotoCluster = 114,
                   GotoVolumeSector = 115, GotoPhysicalSector = 116, GotoObjectRecord = 117;
constexpr uint16_t LinkToFileData = 134, LinkToDir = 130, LinkToMft = 131;
// ViewNtfsDirectory owns Alt+F4, the key that otherwise closes a window. While the command is
// disabled, the key goes on to the focused view.
constexpr uint16_t ViewHex = 140, ViewText = 141, ViewPartitions = 142, ViewBootRecord = 143,
                   ViewNtfsDirectory = 146, ViewMftRecord = 147, ToggleSectorMode = 148,
                   Encoding = 5120;
// One box mixes both ranges: 151 to 154 can be disabled, 5387 to 5389 count as enabled.
constexpr uint16_t RecoveryFile = 151, SearchString = 153, SearchAgain = 154,
                   WriteSectorsToFile = 5387, WriteFileToSectors = 5388, FillZeroSectors = 5389;
// The numbers don't follow the rows: the second row sends 5381 and the third 5380, so a command
// can't be computed from a row's position.
constexpr uint16_t SearchBootSignature = 5379, SearchBootSector = 5381,
                   SearchPartitionTable = 5380, SearchMftRecord = 5382,
                   SearchNtfsDirRecord = 5383;
// RemoveNtFile has plain Del as its shortcut; being below 256 it can be disabled, which leaves Del
// to the focused view.
constexpr uint16_t CreateNtFile = 160, CreateNtFolder = 161, RemoveNtFile = 163,
                   RepairNtFolder = 162, About = 5889;

// Arguments are evaluated before the call that takes them, so each list is built from its tail. An
// added entry needs one more closing parenthesis at the end of its list: the Open box has five
// entries and closes with six, the last for NewMenu. Texts and entry counts also fix the screen
// positions that the menu tests expect: '&' takes no column, so " &Open " covers columns 0-5 and "
// &Goto " 18-23, and the eleven Goto entries plus two frame rows make a box 13 high.
inline Menu* Build() {
  // A key code holds the scan code in its high byte and the modifier in its low byte, 8 for Alt
  // and 4 for Ctrl: C is 0x2E, so Alt+C is 0x2E08 and Ctrl+C 0x2E04. The key text beside it is
  // separate and must be changed with it. Alt with a bar letter (O, W, E, G, L, V, T, N, H) opens
  // that box, and no item uses one of these as its Alt shortcut; a new one has to keep clear of
  // them. A '&' in the key text also marks a hot letter, as in "Alt+&2".
  return NewMenu(
      NewSubMenu(" &Open ", 0,
          NewMenu(
              NewItem(" &Drive...", "Alt+D", 0x2008, Drive, 0,
              NewItem(" &Partitions...", "Ctrl+P", 0x1904, Partitions, 0,
              NewItem(" Detected &NTFS disks...", "", 0, DetectedNtfsDisks, 0,
              NewLine(
              NewItem(" &Quit", "Alt+X", 0x2D08, Quit, 0, nullptr)))))),
      NewSubMenu(" Vie&w ", 0,
          NewMenu(
              NewItem(" Toggle &files panel", "Ctrl+F1", 0x3B04, ToggleFilesPanel, 0, nullptr)),
      NewSubMenu(" &Edit ", 0,
          NewMenu(
              NewItem(" Fill &zero selection", "", 0, FillZeroSelection, 0,
              NewItem(" &Copy", "Ctrl+C", 0x2E04, Copy, 0,
              NewItem(" &Paste", "Ctrl+V", 0x2F04, Paste, 0,
              NewItem(" &Select block", "Ctrl+B", 0x3004, SelectBlock, 0,
              NewLine(
              NewItem(" &Write changes...", "Ctrl+W", 0x1104, WriteChanges, 0,
              NewItem(" &Discard changes/read again", "Ctrl+R", 0x1304, DiscardChanges, 0,
              NewLine(
              NewItem(" &Edit/read only mode", "Ctrl+E", 0x1204, EditMode, 0, nullptr)))))))))),
      NewSubMenu(" &Goto ", 0,
          NewMenu(
              NewItem(" P&artitions Table", "Alt+A", 0x1E08, GotoPartitionsTable, 0,
              NewItem(" &Boot Sector", "Alt+B", 0x3008, GotoBootSector, 0,
              NewItem(" &Root Folder", "Alt+R", 0x1308, GotoRootFolder, 0,
              NewItem(" MF&T", "Alt+1", 0x0208, GotoMft, 0,
              NewItem(" MFT Mirror", "Alt+&2", 0x0308, GotoMftMirror, 0,
              NewItem(" M&FT Record...", "Alt+F", 0x2108, GotoMftRecord, 0,
              NewItem(" Volume &Cluster...", "Alt+C", 0x2E08, GotoCluster, 0,
              NewItem(" Volume &Sector...", "Alt+S", 0x1F08, GotoVolumeSector, 0,
              NewItem(" &Physical Sector...", "Alt+P", 0x1908, GotoPhysicalSector, 0,
              NewLine(
              NewItem(" &Object Record...", "", 0, GotoObjectRecord, 0, nullptr)))))))))))),
      NewSubMenu(" &Link ", 0,
          NewMenu(
              NewItem(" to &File data", "Ctrl+F", 0x2104, LinkToFileData, 0,
              NewItem(" to &Dir", "Ctrl+D", 0x2004, LinkToDir, 0,
              NewItem(" to MF&T", "Ctrl+T", 0x1404, LinkToMft, 0, nullptr)))),
      NewSubMenu(" &View as ", 0,
          NewMenu(
              NewItem(" &Hexadecimal", "F2", 0x3C00, ViewHex, 0,
              NewItem(" &Text", "F3", 0x3D00, ViewText, 0,
              NewItem(" P&artitions", "F6", 0x4000, ViewPartitions, 0,
              NewItem(" FAT/FAT32/NTFS &Boot record", "F7", 0x4100, ViewBootRecord, 0,
              NewItem(" &NTFS directory", "Alt+F4", 0x3E08, ViewNtfsDirectory, 0,
              NewItem(" &MFT record", "Alt+F5", 0x3F08, ViewMftRecord, 0,
              NewLine(
              NewItem(" NT file data/Sectors data", "Ctrl+I", 0x1704, ToggleSectorMode, 0,
              NewLine(
              NewItem(" &Encoding...", "F8", 0x4200, Encoding, 0, nullptr))))))))))),
      NewSubMenu(" &Tools ", 0,
          NewMenu(
              NewItem(" Recovery file...", "Ctrl+U", 0x1604, RecoveryFile, 0,
              NewLine(
              NewItem(" &Search string in object...", "Ctrl+S", 0x1F04, SearchString, 0,
              NewSubMenu(" Search special sector ", 0,
                  NewMenu(
                      NewItem(" Search boot signature", "", 0, SearchBootSignature, 0,
                      NewItem(" Search boot sector", "", 0, SearchBootSector, 0,
                      NewItem(" Search partition table sector", "", 0, SearchPartitionTable, 0,
                      NewItem(" Search MFT record", "", 0, SearchMftRecord, 0,
                      NewItem(" Search NTFS dir record", "", 0, SearchNtfsDirRecord, 0,
                              nullptr)))))),
              NewItem(" Search a&gain", "Ctrl+G", 0x2204, SearchAgain, 0,
              NewLine(
              NewItem(" &Edit/read only mode", "Ctrl+E", 0x1204, EditMode, 0,
              NewLine(
              NewItem(" Write sectors to file...", "", 0, WriteSectorsToFile, 0,
              NewItem(" Write file to sectors...", "", 0, WriteFileToSectors, 0,
              NewItem(" Fill zero sectors...", "", 0, FillZeroSectors, 0, nullptr)))))))))))),
      NewSubMenu(" &NTTools ", 0,
          NewMenu(
              NewItem(" Create NT file...", "", 0, CreateNtFile, 0,
              NewItem(" Create NT folder...", "", 0, CreateNtFolder, 0,
              NewItem(" Remove NT file...", "Del", 0x5300, RemoveNtFile, 0,
              NewItem(" Repair NT folder...", "", 0, RepairNtFolder, 0, nullptr))))),
      NewSubMenu(" &Help ", 0,
          NewMenu(NewItem(" &About...", "", 0, About, 0, nullptr)),
      nullptr))))))))));
}

}  // namespace diskmenu
