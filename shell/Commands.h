// The program's own commands, numbered as their menu items.
#pragma once

#include <cstdint>

#include "viewer/ViewCommands.h"

constexpr uint16_t CmdQuit = 1;
constexpr uint16_t CmdDrive = 31;

// The recovery's later steps, each posted by the one before it (info = the
// window's descriptor slot); the first, CmdRecoverObject, is in
// viewer/ViewCommands.h.
constexpr uint16_t CmdRecoverPrepare = 0x3006;
constexpr uint16_t CmdRecoverWrite = 0x3007;
