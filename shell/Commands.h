// The program's own commands, numbered as their menu items.
#pragma once

#include <cstdint>

constexpr uint16_t CmdQuit = 1;
constexpr uint16_t CmdDrive = 31;
