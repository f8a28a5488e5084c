// The idle wait: the program's wait loop calls IdleWait after a turn in
// which nothing happened, saying how soon it needs the clock again. In a
// terminal the wait blocks until input or that tick; a headless script runs
// its next command instead.
#pragma once

#include <cstdint>

namespace host {

// Ticks an idle wait may last: 1 while something runs on every tick (a held
// mouse button repeating, idle work), n for a timer due in n ticks, or
// NoTickDeadline when only input can change anything.
constexpr uint32_t NoTickDeadline = 0;
// A wait without a deadline still ends after this many ticks, so that the
// ticks delivered in a burst on waking stay below the clock's burst limit.
constexpr uint32_t MaxIdleTicks = 500;

using IdleWaitProc = void (*)();
void SetIdleWait(IdleWaitProc proc);
void IdleWait(uint32_t ticks = 1);

// For the wait procedures: the ticks the current wait may last (at most
// MaxIdleTicks), and how long it may block, in
// milliseconds, from the ticks it may last and the clock (with the virtual
// clock, which stands still, `virtualMs`).
uint32_t IdleWaitTicks();
int IdleWaitMilliseconds(int virtualMs);

}  // namespace host
