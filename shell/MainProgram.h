// The program's main block: start-up, the choice of a drive, the main loop
// with the two commands it handles itself (CmdQuit, CmdDrive), the idle
// work, and shut-down.
#pragma once

class DiskWindow;

// The window of the opened drive, nil while there is none; the main loop
// runs while it exists. The root view holds the window once inserted; this
// is a second reference. The program ends with the window in place.
extern DiskWindow* ActiveDiskWindow;

void MainProgram();
// Runs the drive dialog and, on a confirmed drive whose geometry passes the
// checks, replaces the window (the old one is asked to close first).
void SelectDrive();
// The idle procedure: the memory figure, the hint line, one step of an open
// detection scan and one of the file panel's listing.
void IdleHandler();
