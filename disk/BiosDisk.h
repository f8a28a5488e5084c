// The program's one road to int 13h.
#pragma once

#include "host/Machine.h"

// Calls int 13h with `regs`; true on success (carry clear). LastBiosStatus
// becomes 0, or AH of a failed call.
bool CallBios(host::Regs& regs);
