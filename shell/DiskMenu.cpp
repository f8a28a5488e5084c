/*
 * Builds the whole menu bar as one nested expression and returns it. The menu carries out nothing
 * itself: each item only ties a label and a key to a command number, which the rest of the program
 * handles. Some numbers come from the program's own command list and others, such as those for
 * copying, pasting and writing changes, from the headers it includes. Numbers from 1 to 255 can be
 * switched on and off through the CommandSet, so an item's number also decides whether it can be
 * disabled that way.
 */
#include "shell/DiskMenu.h"

#include "shell/Commands.h"
#include "ui/Menu.h"

// Each item or submenu takes its next neighbour as its last argument, and nullptr ends the chain,
// so adding an entry in the middle also needs one more closing parenthesis at the end of that
// chain. The shortcut's text and its key code are separate arguments and must be changed together:
// Alt+S and Ctrl+S are 0x1F08 and 0x1F04, with the same high byte for the key and a different low
// byte for Alt or Ctrl. Items without a shortcut pass an empty text and 0. The edit mode item
// stands under both Edit and Tools with the same key and command, so a change to one belongs in
// both.
Menu* CreateDiskMenu() {
  return NewMenu(
      NewSubMenu(" &Open ", 0,
          NewMenu(
              NewItem(" &Drive...", "Alt+D", 0x2008, CmdDrive, 0,
              NewItem(" &Partitions...", "Ctrl+P", 0x1904, CmdPartitions, 0,
              NewItem(" Detected &NTFS disks...", "", 0, CmdDetectedNtfsDisks, 0,
              NewLine(
              NewItem(" &Quit", "Alt+X", 0x2D08, CmdQuit, 0, nullptr)))))),
      NewSubMenu(" Vie&w ", 0,
          NewMenu(
              NewItem(" Toggle &files panel", "Ctrl+F1", 0x3B04, CmdToggleFilesPanel, 0, nullptr)),
      NewSubMenu(" &Edit ", 0,
          NewMenu(
              NewItem(" Fill &zero selection", "", 0, CmdFillZeroSelection, 0,
              NewItem(" &Copy", "Ctrl+C", 0x2E04, CmdCopy, 0,
              NewItem(" &Paste", "Ctrl+V", 0x2F04, CmdPaste, 0,
              NewItem(" &Select block", "Ctrl+B", 0x3004, CmdSelectBlock, 0,
              NewLine(
              NewItem(" &Write changes...", "Ctrl+W", 0x1104, CmdWriteChanges, 0,
              NewItem(" &Discard changes/read again", "Ctrl+R", 0x1304, CmdDiscardChanges, 0,
              NewLine(
              NewItem(" &Edit/read only mode", "Ctrl+E", 0x1204, CmdEditMode, 0, nullptr)))))))))),
      NewSubMenu(" &Goto ", 0,
          NewMenu(
              NewItem(" P&artitions Table", "Alt+A", 0x1E08, CmdGotoPartitionsTable, 0,
              NewItem(" &Boot Sector", "Alt+B", 0x3008, CmdGotoBootSector, 0,
              NewItem(" &Root Folder", "Alt+R", 0x1308, CmdGotoRootFolder, 0,
              NewItem(" MF&T", "Alt+1", 0x0208, CmdGotoMft, 0,
              NewItem(" MFT Mirror", "Alt+&2", 0x0308, CmdGotoMftMirror, 0,
              NewItem(" M&FT Record...", "Alt+F", 0x2108, CmdGotoMftRecord, 0,
              NewItem(" Volume &Cluster...", "Alt+C", 0x2E08, CmdGotoCluster, 0,
              NewItem(" Volume &Sector...", "Alt+S", 0x1F08, CmdGotoVolumeSector, 0,
              NewItem(" &Physical Sector...", "Alt+P", 0x1908, CmdGotoPhysicalSector, 0,
              NewLine(
              NewItem(" &Object Record...", "", 0, CmdGotoObjectRecord, 0, nullptr)))))))))))),
      NewSubMenu(" &Link ", 0,
          NewMenu(
              NewItem(" to &File data", "Ctrl+F", 0x2104, CmdLinkToFileData, 0,
              NewItem(" to &Dir", "Ctrl+D", 0x2004, CmdLinkToDir, 0,
              NewItem(" to MF&T", "Ctrl+T", 0x1404, CmdLinkToMft, 0, nullptr)))),
      NewSubMenu(" &View as ", 0,
          NewMenu(
              NewItem(" &Hexadecimal", "F2", 0x3C00, CmdViewHex, 0,
              NewItem(" &Text", "F3", 0x3D00, CmdViewText, 0,
              NewItem(" P&artitions", "F6", 0x4000, CmdViewPartitions, 0,
              NewItem(" FAT/FAT32/NTFS &Boot record", "F7", 0x4100, CmdViewBootRecord, 0,
              NewItem(" &NTFS directory", "Alt+F4", 0x3E08, CmdViewNtfsDirectory, 0,
              NewItem(" &MFT record", "Alt+F5", 0x3F08, CmdViewMftRecord, 0,
              NewLine(
              NewItem(" NT file data/Sectors data", "Ctrl+I", 0x1704, CmdToggleSectorMode, 0,
              NewLine(
              NewItem(" &Encoding...", "F8", 0x4200, CmdEncoding, 0, nullptr))))))))))),
      NewSubMenu(" &Tools ", 0,
          NewMenu(
              NewItem(" Recovery file...", "Ctrl+U", 0x1604, CmdRecoveryFile, 0,
              NewLine(
              NewItem(" &Search string in object...", "Ctrl+S", 0x1F04, CmdSearchString, 0,
              NewSubMenu(" Search special sector ", 0,
                  NewMenu(
                      NewItem(" Search boot signature", "", 0, CmdSearchBootSignature, 0,
                      NewItem(" Search boot sector", "", 0, CmdSearchBootSector, 0,
                      NewItem(" Search partition table sector", "", 0, CmdSearchPartitionTable, 0,
                      NewItem(" Search MFT record", "", 0, CmdSearchMftRecord, 0,
                      NewItem(" Search NTFS dir record", "", 0, CmdSearchNtfsDirRecord, 0,
                              nullptr)))))),
              NewItem(" Search a&gain", "Ctrl+G", 0x2204, CmdSearchAgain, 0,
              NewLine(
              NewItem(" &Edit/read only mode", "Ctrl+E", 0x1204, CmdEditMode, 0,
              NewLine(
              NewItem(" Write sectors to file...", "", 0, CmdWriteSectorsToFile, 0,
              NewItem(" Write file to sectors...", "", 0, CmdWriteFileToSectors, 0,
              NewItem(" Fill zero sectors...", "", 0, CmdFillZeroSectors, 0, nullptr)))))))))))),
      NewSubMenu(" &NTTools ", 0,
          NewMenu(
              NewItem(" Create NT file...", "", 0, CmdCreateNtFile, 0,
              NewItem(" Create NT folder...", "", 0, CmdCreateNtFolder, 0,
              NewItem(" Remove NT file...", "Del", 0x5300, CmdRemoveNtFile, 0,
              NewItem(" Repair NT folder...", "", 0, CmdRepairNtFolder, 0, nullptr))))),
      NewSubMenu(" &Help ", 0,
          NewMenu(NewItem(" &About...", "", 0, CmdAbout, 0, nullptr)),
      nullptr))))))))));
}
