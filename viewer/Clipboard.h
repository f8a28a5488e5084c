// The program's one clipboard, shared by every view: the bytes of the last
// Copy, nil when empty. It survives views, objects and disks; only a volume
// detection empties it (ClearClipboard).
#pragma once

#include <cstdint>

struct ClipboardBlock {
  uint16_t Size = 0;
  uint8_t* Data = nullptr;  // MemAlloc block
};

extern ClipboardBlock Clipboard;

// Frees the clipboard's bytes; it is empty afterwards.
void ClearClipboard();
