#include "host/Idle.h"

#include "host/Disk.h"

namespace host {
namespace {
IdleWaitProc idleWait = nullptr;
}

void SetIdleWait(IdleWaitProc proc) { idleWait = proc; }

void IdleWait() {
  // What the disks read ahead is not kept across a pause: a read after it
  // sees the disk as it is then.
  DropDiskReadAhead();
  if (idleWait) idleWait();
}

}  // namespace host
