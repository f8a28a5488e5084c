// The program's own commands, numbered as their menu items.
#pragma once

#include <cstdint>

constexpr uint16_t CmdQuit = 1;
constexpr uint16_t CmdDrive = 31;

// The recovery's steps, each posted by the one before it (info = the
// window's descriptor slot).
constexpr uint16_t CmdRecoverObject = 0x3005;
constexpr uint16_t CmdRecoverPrepare = 0x3006;
constexpr uint16_t CmdRecoverWrite = 0x3007;
