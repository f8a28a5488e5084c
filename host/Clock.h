// The machine's timer: 18.2065 ticks per second from a steady clock, or a
// virtual clock that tests advance by hand. Ticks reach the program in the
// Ticks step of every service window: BIOS tick count + 1, then vector 1Ch,
// once per tick.
#pragma once

#include <cstdint>

namespace host {

constexpr double TicksPerSecond = 1193182.0 / 65536.0;  // 18.2065
// A burst of due ticks larger than this is cut: a program that was stopped
// for minutes does not replay every tick it missed.
constexpr uint32_t MaxTickBurst = 1000;

// Registers the Ticks service step; the clock starts at 0 ticks.
void InstallClock();

// Switches between the real steady clock (the default) and the virtual one.
// Either switch restarts the count of due ticks from the current reading.
void UseVirtualClock(bool on);
bool VirtualClockOn();
// Moves the virtual clock on; the ticks are delivered at the next window.
void AdvanceVirtualClock(uint32_t ticks);

// Ticks the clock has reached and ticks delivered so far.
uint64_t ClockTicks();
uint64_t DeliveredTicks();

// The Ticks service step: delivers every tick that has come due.
void DeliverTicks();

// Milliseconds until the next tick comes due (0 when one is due now); with
// the virtual clock time stands still, so -1 (no deadline).
int MillisecondsToNextTick();
// The same for the clock reaching `tick` (counted as ClockTicks counts).
int MillisecondsToTick(uint64_t tick);

}  // namespace host
