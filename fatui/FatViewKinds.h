// Objects whose view this program does not have yet: the FAT tables and
// the clusters map come with pieces of their own. Until a view of the kind
// is in the program, a FAT copy opens as data with the cursor on the byte
// of its entry, so that the user still lands on it.
#pragma once

struct ObjectDescriptor;

// Leaves a filled slot whose ViewKind has a view alone; otherwise makes it
// DefaultViewKind (the cursor where the opener put it).
void SettleFatViewKind(ObjectDescriptor& slot);
// Whether the program has a view for the clusters map.
bool HaveClustersMapView();
