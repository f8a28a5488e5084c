// The kind of view that plain data are shown in: the one last chosen with
// F2 (Hex) or F3 (Text) in a hex/text view, Text at start. Shared by all
// views and the disk window for the whole run.
#pragma once

#include "viewer/ObjectDescriptor.h"

inline ViewKind DefaultViewKind = ViewKind::Text;
