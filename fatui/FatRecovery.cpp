#include "fatui/FatRecovery.h"

#include "shell/Recovery.h"
#include "viewer/ObjectDescriptor.h"

bool FatRecoveryName(const ObjectDescriptor&, std::span<char> name) {
  if (!name.empty()) name[0] = '\0';
  return false;
}

void InstallFatRecoveryName() { RecoveryNameOf = FatRecoveryName; }
