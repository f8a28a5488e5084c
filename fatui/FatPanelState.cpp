/*
 * Resets the panel's navigation to the root, leaving Items and FocusedLine alone.
 */
#include "fatui/FatPanelState.h"

#include <cstring>

void FatPanelState::StartAtRoot() {
  NavStack[0] = FatNavEntry{0, 0, 0};
  std::strcpy(Path, "\\\\");
  NavDepth = 1;
  CurrentFolder = 0;
  DeletedView = 0;
}
