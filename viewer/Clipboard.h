// The program's one clipboard, shared by every view: the bytes of the last
// Copy, nil when empty.
#pragma once

#include <cstdint>

struct ClipboardBlock {
  uint16_t Size = 0;
  uint8_t* Data = nullptr;  // MemAlloc block
};

extern ClipboardBlock Clipboard;
