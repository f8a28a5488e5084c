/*
 * Defines the shared clipboard block; clearing also resets it, so a second clear frees nothing.
 */
#include "viewer/Clipboard.h"

#include "core/MemBlock.h"

ClipboardBlock Clipboard;

void ClearClipboard() {
  if (Clipboard.Data) MemFree(Clipboard.Data);
  Clipboard = ClipboardBlock{};
}
