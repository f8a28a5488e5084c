// The keyboard controller and the BIOS keyboard service. Keys reach the
// program as set-1 scan-code bytes: the host latches a byte at port 60h and
// calls vector 9. A logical key with modifiers goes as two groups of bytes:
// the makes of the modifiers not yet down and the key's make, later the
// key's break and those modifiers' breaks. The next group is delivered only
// while the program's key queue is empty, because views test the live shift
// state while they handle a key. Ctrl+Break alone is never held back: when
// one waits, everything typed up to its make goes in one step, whatever the
// queue holds, so that a loop taking no events still sees the break flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/Machine.h"

namespace host {

// What the program's keyboard driver tells the host, through a probe that
// the driver registers when it installs its handler.
struct KeyboardProbeState {
  int queued = 0;              // events in the program's key queue
  uint8_t shiftState = 0;      // the program's shift and lock state
  uint16_t keyFlags = 0;       // bit 0x400: the Russian layout is active
  const uint8_t* layouts = nullptr;  // 4 tables x 57 characters, scan 01h..39h
};
using KeyboardProbe = KeyboardProbeState (*)();
void SetKeyboardProbe(KeyboardProbe probe);  // nullptr removes it

// Ports 60h, 61h, 20h and the Keyboard service step.
void InstallKeyboard();
// Drops pending input, held keys and the records below (for tests).
void ResetKeyboard();

// Modifier bits of a logical key.
constexpr uint8_t ModShift = 0x01;
constexpr uint8_t ModCtrl = 0x02;
constexpr uint8_t ModAlt = 0x04;
constexpr uint8_t ModRightShift = 0x08;  // the right Shift key instead of the left
constexpr uint8_t ModRightCtrl = 0x10;
constexpr uint8_t ModRightAlt = 0x20;

// A key by its set-1 make code; `extended` adds the E0 prefix (grey keys,
// right Ctrl and Alt).
void PressKey(uint8_t scan, bool extended, uint8_t mods = 0);
// A code page 866 character: pressed as the key that yields it in the
// program's current layout, with Shift as the Caps Lock state requires and
// the program's own layout switch first when only the other layout has it.
// With Ctrl or Alt the key goes by position, whatever the layout.
void TypeChar(uint8_t ch, uint8_t mods = 0);
// Raw bytes delivered in one go, whatever the key queue holds.
void SendBytes(std::span<const uint8_t> bytes);
// Holds or releases one modifier key (ModShift, ModCtrl, ... one bit).
void HoldModifier(uint8_t mod);
void ReleaseModifier(uint8_t mod);

// Logical input not yet delivered, in groups or keys.
std::size_t PendingKeyInput();
// The Keyboard service step: delivers at most one group.
void KeyboardStep();
// A terminal key is pressed and released at once: when the program stops
// taking keys between the two groups (it ends on Alt+X), the breaks still
// due are delivered now, whatever the key queue holds, so that no modifier
// stays down in the shift state the program leaves behind. Keys not yet
// begun stay pending.
void ReleaseKeysInHand();

// Records of the controller.
void SetKeyboardAcks(bool on);  // FAh after each LED command byte (on)
std::vector<uint8_t> LedCommandBytes();  // every byte written to port 60h
uint8_t KeyboardLeds();  // bit 0 Scroll, 1 Num, 2 Caps Lock
unsigned Port61Writes();
unsigned Port20Writes();

// int 16h functions 00h and 01h over a 16-entry BIOS key buffer that only
// tests fill (scan << 8 | ASCII).
void Int16(Regs& regs);
bool PushBiosKey(uint16_t key);

}  // namespace host
