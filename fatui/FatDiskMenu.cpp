/*
 * Builds the menu bar as a single expression of nested calls. Each entry takes the next one as its
 * last argument, so a list is made from its end backwards and a nullptr closes it. A finished list
 * goes to NewMenu, which a submenu then holds as its content. Nothing is stored or run here: an
 * entry carries just a label, a key text, a key code and the command that choosing it sends, so
 * the work behind the commands is done elsewhere.
 */
#include "fatui/FatDiskMenu.h"

#include "fatui/FatCommands.h"
#include "shell/Commands.h"
#include "ui/Menu.h"

// The key text and the key code are separate arguments and nothing ties them together, so a
// changed shortcut needs both. In this table the codes of the Ctrl entries end in 04, those of the
// Alt entries in 08 and those of the plain function keys in 00: Ctrl+D is 0x2004 and Alt+D is
// 0x2008. An entry without a shortcut has an empty text and code 0.
Menu* CreateFatDiskMenu() {
  // A new entry goes in front of its follower and adds one closing bracket at the end of its list.
  // After Quit's nullptr six brackets close: five for the entries of that menu, the line included,
  // and one for its NewMenu. The submenu calls stay open down to the last line, where eight of
  // them and the outer NewMenu close. The edit mode entry stands under both Edit and Tools, with
  // the same command and key, so a change to one belongs in the other too.
  return NewMenu(
      NewSubMenu(" &Open ", 0,
          NewMenu(
              NewItem(" &Drive...", "Alt+D", 0x2008, CmdDrive, 0,
              NewItem(" &Partitions...", "Ctrl+P", 0x1904, CmdPartitions, 0,
              NewItem(" Detected &FAT disks...", "", 0, CmdDetectedFatDisks, 0,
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
              NewItem(" FAT&1", "Alt+1", 0x0208, CmdGotoFat1, 0,
              NewItem(" FAT&2", "Alt+2", 0x0308, CmdGotoFat2, 0,
              NewItem(" Volume &Cluster...", "Alt+C", 0x2E08, CmdGotoCluster, 0,
              NewItem(" Volume &Sector...", "Alt+S", 0x1F08, CmdGotoVolumeSector, 0,
              NewItem(" &Physical Sector...", "Alt+P", 0x1908, CmdGotoPhysicalSector, 0,
              NewLine(
              NewItem(" Clusters &Map", "Alt+M", 0x3208, CmdGotoClustersMap, 0,
              NewLine(
              NewItem(" &Object Record...", "", 0, CmdGotoObjectRecord, 0, nullptr))))))))))))),
      NewSubMenu(" &Link ", 0,
          NewMenu(
              NewItem(" to &File data", "Ctrl+F", 0x2104, CmdLinkToFileData, 0,
              NewItem(" to &Dir", "Ctrl+D", 0x2004, CmdLinkToDir, 0,
              NewItem(" to FA&T1", "Ctrl+T", 0x1404, CmdLinkToFat1, 0,
              NewItem(" to Clusters &Map", "Ctrl+M", 0x3204, CmdLinkToClustersMap, 0, nullptr))))),
      NewSubMenu(" &View as ", 0,
          NewMenu(
              NewItem(" &Hexadecimal", "F2", 0x3C00, CmdViewHex, 0,
              NewItem(" &Text", "F3", 0x3D00, CmdViewText, 0,
              NewItem(" &FAT directory", "F4", 0x3E00, CmdViewFatDirectory, 0,
              NewItem(" FA&T12/FAT16/FAT32", "F5", 0x3F00, CmdViewFatTable, 0,
              NewItem(" P&artitions", "F6", 0x4000, CmdViewPartitions, 0,
              NewItem(" FAT/FAT32/NTFS &Boot record", "F7", 0x4100, CmdViewBootRecord, 0,
              NewLine(
              NewItem(" &Encoding...", "F8", 0x4200, CmdEncoding, 0, nullptr))))))))),
      NewSubMenu(" &Tools ", 0,
          NewMenu(
              NewItem(" Recovery file...", "Ctrl+U", 0x1604, CmdRecoveryFile, 0,
              NewItem(" Link Clusters", "", 0, CmdLinkClusters, 0,
              NewLine(
              NewItem(" &Search string in object...", "Ctrl+S", 0x1F04, CmdSearchString, 0,
              NewSubMenu(" Search special sector ", 0,
                  NewMenu(
                      NewItem(" Search boot signature", "", 0, CmdSearchBootSignature, 0,
                      NewItem(" Search boot sector", "", 0, CmdSearchBootSector, 0,
                      NewItem(" Search partition table sector", "", 0, CmdSearchPartitionTable, 0,
                      NewItem(" Search FAT16 table sector", "", 0, CmdSearchFat16Table, 0,
                      NewItem(" Search FAT32 table sector", "", 0, CmdSearchFat32Table, 0,
                      NewItem(" Search FAT directory", "", 0, CmdSearchFatDirectory, 0,
                              nullptr))))))),
              NewItem(" Search a&gain", "Ctrl+G", 0x2204, CmdSearchAgain, 0,
              NewLine(
              NewItem(" &Edit/read only mode", "Ctrl+E", 0x1204, CmdEditMode, 0,
              NewLine(
              NewItem(" Write sectors to file...", "", 0, CmdWriteSectorsToFile, 0,
              NewItem(" Write file to sectors...", "", 0, CmdWriteFileToSectors, 0,
              NewItem(" Fill zero sectors...", "", 0, CmdFillZeroSectors, 0, nullptr))))))))))))),
      NewSubMenu(" &Help ", 0,
          NewMenu(NewItem(" &About...", "", 0, CmdAbout, 0, nullptr)),
      nullptr)))))))));
}
