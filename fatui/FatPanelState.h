// What the FAT file panel lists and where it stands, kept by the volume
// document so that a panel built again continues in the same folder: the
// items of the listing, the focused line, the folder listed (its start
// cluster; -1 the top level, 0 the root folder), the deleted view, the
// path of folders walked (130 levels at most) and its text (259
// characters at most).
#pragma once

#include <cstdint>

#include "fatui/FatPanelItems.h"

// One level of the folder path.
struct FatNavEntry {
  int32_t Folder = 0;      // start cluster of the folder (0: the root)
  uint8_t NameLength = 0;  // characters that entering it appended to the path
  uint8_t Deleted = 0;     // the deleted view was on at this level
};

inline constexpr int FatMaxNavDepth = 130;
inline constexpr int FatPanelPathBytes = 260;

struct FatPanelState {
  FatPanelItems Items;
  int32_t FocusedLine = -1;
  int32_t CurrentFolder = 0;  // start cluster; -1 at the top level, 0 the root
  uint8_t DeletedView = 0;
  FatNavEntry NavStack[FatMaxNavDepth] = {};
  int16_t NavDepth = 0;
  char Path[FatPanelPathBytes] = {};

  // The position after a mount: depth 1 in the root folder, path "\\".
  void StartAtRoot();
};
