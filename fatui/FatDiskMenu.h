// The disk window's menu bar of brindemar-fat: the shared Open, View, Edit
// and Help menus around the FAT program's Goto, Link, View as and Tools
// entries (the FAT copies, the clusters map, the FAT views and searches,
// cluster linking), and no NTTools.
#pragma once

struct Menu;

// The whole bar, or nil when memory is short (nothing is kept then).
Menu* CreateFatDiskMenu();
