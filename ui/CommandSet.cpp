/*
 * Switches commands on and off in one global bit set, singly or by whole sets.
 */
#include "ui/CommandSet.h"

CommandBits CommandSet;

void EnableCommands(const CommandBits& set) { CommandSet |= set; }

void DisableCommands(const CommandBits& set) { CommandSet &= ~set; }

void EnableCommand(uint16_t command, bool enable) {
  if (command == 0 || command >= 256) return;
  CommandSet.set(command, enable);
}

bool CommandEnabled(uint16_t command) {
  // Tested first because bitset::test throws for positions from 256 up.
  if (command == 0 || command >= 256) return true;
  return CommandSet.test(command);
}
