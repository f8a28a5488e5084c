// The terminal the emulated PC shows its screen on: raw mode, the alternate
// screen, the renderer that turns the text video memory into escape
// sequences, and the exact restoration of the terminal on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/Renderer.h"

namespace host {

// Opens the controlling terminal (or, without one, standard input and
// output when they are a terminal), fixes the text mode from its size
// (columns = min(width, 132), rows = height; smaller than 80 x 25 is refused
// with a message on stderr and false), enters raw mode and the alternate
// screen, registers the restore step with the exit chain and the screen
// flush as the Screen service step. False also when there is no terminal.
// Messages start with `programName` when given.
// On SIGTSTP, SIGTTIN and SIGTTOU the terminal is restored exactly before
// the process stops; after SIGCONT the next service window takes it again
// (raw mode, the alternate screen, the input modes) and repaints it all.
bool StartTerminal(const char* programName = nullptr);
// Restores the terminal exactly as it was found; harmless when not started.
void RestoreTerminal();
// After a stop and SIGCONT: raw mode, the alternate screen and the input
// modes again, and a full repaint at the next flush. Harmless otherwise.
void ResumeTerminal();
bool TerminalActive();

// Headless run: a text mode of the given size and no terminal at all.
void StartHeadless(int columns = 80, int rows = 25);

// Sends the cell buffer to the terminal when it changed: with force at
// once (before blocking for input), otherwise at most every ~16 ms.
void FlushScreen(bool force);

// For the input side: the terminal's input fd (-1 when headless), a raw
// write of control sequences, and modes switched on now and again after a
// stop (`on`) with the sequences that undo them (`off`), sent on restore
// before the terminal leaves the alternate screen.
int TerminalInputFd();
void TerminalWrite(std::string_view bytes);
void AddTerminalModes(std::string_view on, std::string_view off);

// The mouse pointer, drawn only in the terminal output as an inverted cell.
void SetPointerCell(int x, int y, bool shown);

}  // namespace host
