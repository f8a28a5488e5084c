// Objects whose view this program does not have: an opener names the view
// that shows its object best (a folder's entries in the directory view, an
// attribute list in the attribute-list view); until the program has that
// view the object is shown as data instead, so that the user still lands
// on it: a folder entry with the cursor on the entry's first byte in its
// node, anything else where the opener put the cursor.
#pragma once

struct ObjectDescriptor;

// Leaves a filled slot whose ViewKind has a view alone; otherwise makes it
// DefaultViewKind with the cursor as above.
void SettleViewKind(ObjectDescriptor& slot);
