/*
 * Turns elapsed time into timer ticks and hands them to the program one by one, raising the BIOS
 * tick count and calling the 1Ch handler for each. Time comes from the steady clock or from a
 * virtual count moved by hand; delivered records how far the program has caught up.
 */
#include "host/Clock.h"

#include <chrono>
#include <cmath>

#include "host/Machine.h"

namespace host {
namespace {

using SteadyClock = std::chrono::steady_clock;

bool virtualOn = false;
uint64_t virtualTicks = 0;
SteadyClock::time_point realStart = SteadyClock::now();
uint64_t delivered = 0;  // ticks handed to the program, counted in clock ticks
bool delivering = false;

uint64_t RealTicks() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ServiceTime() - realStart).count();
  return uint64_t(double(ns) * TicksPerSecond / 1e9);
}

}  // namespace

void InstallClock() {
  realStart = SteadyClock::now();
  virtualTicks = 0;
  delivered = 0;
  SetServiceProc(ServiceStep::Ticks, DeliverTicks);
}

void UseVirtualClock(bool on) {
  virtualOn = on;
  // The two clocks count separately; starting level avoids a burst or a stall after the switch.
  delivered = ClockTicks();
}

bool VirtualClockOn() { return virtualOn; }

void AdvanceVirtualClock(uint32_t ticks) { virtualTicks += ticks; }

uint64_t ClockTicks() { return virtualOn ? virtualTicks : RealTicks(); }

uint64_t DeliveredTicks() { return delivered; }

void DeliverTicks() {
  // A tick handler that opens a service window itself must not re-enter.
  if (delivering) return;
  delivering = true;
  uint64_t due = ClockTicks();
  // After a long pause the oldest ticks are dropped, and the BIOS count never sees them.
  if (due > delivered + MaxTickBurst) delivered = due - MaxTickBurst;
  while (delivered < due) {
    ++delivered;
    SetBdaDword(bda::TickCount, BdaDword(bda::TickCount) + 1);
    // Fetched anew for each tick, so a handler replaced during the loop takes effect at once.
    if (Vector handler = GetVector(0x1C)) handler();
  }
  delivering = false;
}

int MillisecondsToNextTick() { return MillisecondsToTick(delivered + 1); }

int MillisecondsToTick(uint64_t next) {
  // Virtual ticks do not come with real time, so there is no wait to give.
  if (virtualOn) return -1;
  if (ClockTicks() >= next) return 0;
  auto dueAt = realStart + std::chrono::nanoseconds(int64_t(std::ceil(double(next) * 1e9 / TicksPerSecond)));
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(dueAt - SteadyClock::now()).count();
  // The cast drops fractions: 4.7 ms left becomes 4, and adding 1 keeps the wait from ending
  // early.
  return left < 0 ? 0 : int(left) + 1;
}

}  // namespace host
