/*
 * Issues int 13h and keeps its status until the next call overwrites it.
 */
#include "disk/BiosDisk.h"

#include "disk/PhysicalDisk.h"
#include "host/Disk.h"

DiskStatus LastBiosStatus = 0;

bool CallBios(host::Regs& regs) {
  host::Int13(regs);
  LastBiosStatus = 0;
  if (!regs.carry) return true;
  LastBiosStatus = regs.ah();
  return false;
}
