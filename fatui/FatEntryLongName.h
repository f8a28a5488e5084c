// The name of the directory entry at a place of an object that shows a
// folder (a folder stream, or the sectors of one in a sector range).
#pragma once

#include "fat/LongName.h"
#include "viewer/ObjectDescriptor.h"

// The long name of the short entry at object position `entry` (object
// sector, byte offset), from the long-name pieces in front of it, else its
// 8.3 name, by the rule of LongNameOfEntry; the slots are read through the
// descriptor (ReadObjectSector), back across sector boundaries, never
// before the object's start. Code page 866, at most 255 characters.
void GetEntryLongName(const ObjectDescriptor& descriptor, ObjectPosition entry, char (&text)[MaxLongName + 1]);
