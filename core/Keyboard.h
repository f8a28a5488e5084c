// The program's own keyboard driver: the int 9 handler keeps the shift,
// lock and layout state and turns every byte from the keyboard controller
// into a key event in the key queue.
#pragma once

#include <array>
#include <cstdint>

#include "core/Events.h"

// Characters by scan code 01h..39h: Latin, Latin shifted, Russian, Russian
// shifted (code page 866).
constexpr int LayoutKeys = 0x39;
enum LayoutTableIndex { LayoutLatin = 0, LayoutLatinShifted = 1, LayoutRussian = 2, LayoutRussianShifted = 3 };
extern const uint8_t KeyLayoutTable[4][LayoutKeys];

constexpr int KeyQueueSize = 32;
struct KeyQueueState {
  std::array<Event, KeyQueueSize> events{};
  int count = 0;
};
extern KeyQueueState KeyQueue;

// The interrupt 9 handler and its steps.
void KeyboardHandler();
void UpdateShiftState(uint8_t byte);
void SetKeyboardLeds();
void EnqueueKey(uint8_t byte);

// The next key event: the BIOS buffer first while the key queue is empty,
// else the oldest queued event; an all-zero event when none.
void GetKeyEvent(Event& event);

// Ctrl+Alt+Del was seen; the program ends at the next event poll.
bool EmergencyExitPending();

// The character a scan code yields in the current layout and shift state.
uint8_t LayoutChar(uint8_t scan);

// Back to the state before InitEvents (for tests).
void ResetKeyboardDriver();
