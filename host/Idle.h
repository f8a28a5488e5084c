// The idle wait: the program's wait loop calls IdleWait after a turn in
// which nothing happened. In a terminal it blocks until input or the next
// tick; a headless script runs its next command instead.
#pragma once

namespace host {

using IdleWaitProc = void (*)();
void SetIdleWait(IdleWaitProc proc);
void IdleWait();

}  // namespace host
