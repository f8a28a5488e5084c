#include "host/Idle.h"

#include <algorithm>

#include "host/Clock.h"
#include "host/Disk.h"

namespace host {
namespace {
IdleWaitProc idleWait = nullptr;
uint32_t waitTicks = 1;
}  // namespace

void SetIdleWait(IdleWaitProc proc) { idleWait = proc; }

void IdleWait(uint32_t ticks) {
  // What the disks read ahead is not kept across a pause: a read after it
  // sees the disk as it is then.
  DropDiskReadAhead();
  waitTicks = ticks == NoTickDeadline ? MaxIdleTicks : std::min(ticks, MaxIdleTicks);
  if (idleWait) idleWait();
  waitTicks = 1;
}

uint32_t IdleWaitTicks() { return waitTicks; }

int IdleWaitMilliseconds(int virtualMs) {
  int ms = MillisecondsToTick(DeliveredTicks() + waitTicks);
  return ms < 0 ? virtualMs : ms;
}

}  // namespace host
