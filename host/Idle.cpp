#include "host/Idle.h"

namespace host {
namespace {
IdleWaitProc idleWait = nullptr;
}

void SetIdleWait(IdleWaitProc proc) { idleWait = proc; }

void IdleWait() {
  if (idleWait) idleWait();
}

}  // namespace host
