// The recovery's first two steps in brindemar-fat: the object offered for
// copying out and the name proposed for it. Only a file (a stream that is
// not a folder) with a stored name is offered; the proposal is its long or
// 8.3 name, a deleted entry's first character E5h shown as "_", and made
// safe as the last part of a path. Its size is the file's, in whole
// sectors. The third step, the copy itself, is the shared one.
#pragma once

#include <span>

struct ObjectDescriptor;

// The proposal for `object` in `name` (NUL-terminated); false when the
// object offers no recovery.
bool FatRecoveryName(const ObjectDescriptor& object, std::span<char> name);

// Makes the recovery name FAT files so (brindemar-fat at start).
void InstallFatRecoveryName();
