// The set of enabled commands: one bit for each command 0 to 255. Commands 1
// to 255 count as enabled while their bit is set; command 0 and every command
// from 256 up are always enabled. Only the menus' look depends on it.
#pragma once

#include <bitset>
#include <cstdint>

using CommandBits = std::bitset<256>;

// The global set; empty after InitToolkit. Whoever opens a popup menu may
// save the whole set and restore it afterwards.
extern CommandBits CommandSet;

void EnableCommands(const CommandBits& set);
void DisableCommands(const CommandBits& set);
// Commands 0 and >= 256 are ignored.
void EnableCommand(uint16_t command, bool enable);
bool CommandEnabled(uint16_t command);
