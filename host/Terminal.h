// The terminal the emulated PC shows its screen on: raw mode, the alternate
// screen, the renderer that turns the text video memory into escape
// sequences, and the exact restoration of the terminal on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/Renderer.h"

namespace host {

// Opens the controlling terminal, fixes the text mode from its size
// (columns = min(width, 132), rows = height; smaller than 80 x 25 is refused
// with a message on stderr and false), enters raw mode and the alternate
// screen, registers the restore step with the exit chain and the screen
// flush as the Screen service step. False also when there is no terminal.
bool StartTerminal();
// Restores the terminal exactly as it was found; harmless when not started.
void RestoreTerminal();
bool TerminalActive();

// Headless run: a text mode of the given size and no terminal at all.
void StartHeadless(int columns = 80, int rows = 25);

// Sends the cell buffer to the terminal when it changed: with force at
// once (before blocking for input), otherwise at most every ~16 ms.
void FlushScreen(bool force);

// For the input side: the terminal's fd (-1 when headless), a raw write of
// control sequences, and the sequences that undo them, sent on restore
// before the terminal leaves the alternate screen.
int TerminalInputFd();
void TerminalWrite(std::string_view bytes);
void AddTerminalRestoreText(std::string_view bytes);

// The mouse pointer, drawn only in the terminal output as an inverted cell.
void SetPointerCell(int x, int y, bool shown);

}  // namespace host
