/*
 * Turns the bytes of the keyboard controller into key events. KeyboardHandler reads a byte, lets
 * UpdateShiftState bring the shift, lock, layout and prefix state up to date and then calls
 * EnqueueKey, which relies on the pending key code noted by that update. GetKeyEvent hands out the
 * queued events, or asks the BIOS while the queue is empty. Break and Ctrl+Alt+Del just set flags
 * in the handler; BreakPressed and EmergencyExitPending report them later.
 */
#include "core/Keyboard.h"

#include "host/Machine.h"

uint8_t ShiftState = 0;
uint16_t KeyFlags = 0;
KeyQueueState KeyQueue;

// The rows must keep the order of LayoutTableIndex, each shifted row right behind its plain one,
// because LayoutChar adds 1 to reach it. The column is the scan code less 1.
const uint8_t KeyLayoutTable[4][LayoutKeys] = {
    {// Latin
        0x1B, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x2D,
        0x3D, 0x08, 0x09, 0x71, 0x77, 0x65, 0x72, 0x74, 0x79, 0x75, 0x69, 0x6F,
        0x70, 0x5B, 0x5D, 0x0D, 0x00, 0x61, 0x73, 0x64, 0x66, 0x67, 0x68, 0x6A,
        0x6B, 0x6C, 0x3B, 0x27, 0x60, 0x00, 0x5C, 0x7A, 0x78, 0x63, 0x76, 0x62,
        0x6E, 0x6D, 0x2C, 0x2E, 0x2F, 0x00, 0x00, 0x00, 0x20,
    },
    {// Latin shifted
        0x1B, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x29, 0x5F,
        0x2B, 0x08, 0x09, 0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F,
        0x50, 0x7B, 0x7D, 0x0D, 0x00, 0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A,
        0x4B, 0x4C, 0x3A, 0x22, 0x7E, 0x00, 0x7C, 0x5A, 0x58, 0x43, 0x56, 0x42,
        0x4E, 0x4D, 0x3C, 0x3E, 0x3F, 0x00, 0x00, 0x00, 0x20,
    },
    {// Russian
        0x1B, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x2D,
        0x3D, 0x08, 0x09, 0xA9, 0xE6, 0xE3, 0xAA, 0xA5, 0xAD, 0xA3, 0xE8, 0xE9,
        0xA7, 0xE5, 0xEA, 0x0D, 0x00, 0xE4, 0xEB, 0xA2, 0xA0, 0xAF, 0xE0, 0xAE,
        0xAB, 0xA4, 0xA6, 0xED, 0xF1, 0x00, 0x5C, 0xEF, 0xE7, 0xE1, 0xAC, 0xA8,
        0xE2, 0xEC, 0xA1, 0xEE, 0x2E, 0x00, 0x00, 0x00, 0x20,
    },
    {// Russian shifted
        0x1B, 0x21, 0x22, 0xFC, 0x3B, 0x25, 0x3A, 0x3F, 0x2A, 0x28, 0x29, 0x5F,
        0x2B, 0x08, 0x09, 0x89, 0x96, 0x93, 0x8A, 0x85, 0x8D, 0x83, 0x98, 0x99,
        0x87, 0x95, 0x9A, 0x0D, 0x00, 0x94, 0x9B, 0x82, 0x80, 0x8F, 0x90, 0x8E,
        0x8B, 0x84, 0x86, 0x9D, 0xF0, 0x00, 0x2F, 0x9F, 0x97, 0x91, 0x8C, 0x88,
        0x92, 0x9C, 0x81, 0x9E, 0x2C, 0x00, 0x00, 0x00, 0x20,
    },
};

namespace {

bool prefixE0 = false;      // the previous byte was E0h
int pauseBytesLeft = 0;     // bytes of the Pause sequence after E1h
// Holds the shift state from before the current byte; UpdateShiftState writes it and EnqueueKey
// reads it.
KeyCode pendingKeyCode = 0;
bool emergencyMarked = false;
bool breakFlag = false;

void ToggleLock(uint16_t downBit, uint8_t lockBit) {
  if (KeyFlags & downBit) return;  // typematic repeat of a held lock key
  KeyFlags |= downBit;
  ShiftState ^= lockBit;
  SetKeyboardLeds();
}

}  // namespace

bool EmergencyExitPending() { return emergencyMarked; }

bool BreakPressed() {
  host::ServiceWindow();
  // A loop that watches only this flag is a safe point too: Ctrl+Alt+Del
  // ends the program here as it does at the next event poll.
  if (emergencyMarked) host::Exit(200);
  // The flag stays set until ClearBreakPressed, so asking does not use it up.
  return breakFlag;
}

void ClearBreakPressed() { breakFlag = false; }

void ResetKeyboardDriver() {
  ShiftState = 0;
  KeyFlags = 0;
  KeyQueue = KeyQueueState{};
  prefixE0 = false;
  pauseBytesLeft = 0;
  pendingKeyCode = 0;
  emergencyMarked = false;
  breakFlag = false;
}

void UpdateShiftState(uint8_t b) {
  pendingKeyCode = KeyCode(b << 8 | (ShiftState & 0x0F));
  // ShiftState does not yet include this byte, so Ctrl and Alt must already be down when Del
  // arrives.
  if (b == 0x53 && (ShiftState & (SsCtrl | SsAlt)) == (SsCtrl | SsAlt)) emergencyMarked = true;
  // E0 46 is the code of Ctrl+Break; keys still waiting in the queue are thrown away with it.
  if (!breakFlag && prefixE0 && b == 0x46) {
    breakFlag = true;
    KeyQueue.count = 0;
  }

  // The Pause key sends E1 1D 45 E1 9D C5: the bytes after E1h are no Ctrl
  // or Num Lock of their own.
  bool pauseByte = pauseBytesLeft > 0;
  if (pauseByte) --pauseBytesLeft;
  if (b == 0xE1) pauseBytesLeft = 2;

  if (!pauseByte) {
    switch (b) {
      case 0x46: ToggleLock(KfScrollDown, SsScrollLock); break;
      case 0x45: ToggleLock(KfNumDown, SsNumLock); break;
      case 0x3A: ToggleLock(KfCapsDown, SsCapsLock); break;
      case 0xC6: KeyFlags &= uint16_t(~KfScrollDown); break;
      case 0xC5: KeyFlags &= uint16_t(~KfNumDown); break;
      case 0xBA: KeyFlags &= uint16_t(~KfCapsDown); break;
      default: break;
    }
    // Shift codes behind E0h are extras that keyboards send around the grey keys, not presses of a
    // Shift key. Real ones also pick the layout while Ctrl is held: left for Latin, right for
    // Russian.
    if (!prefixE0) {
      switch (b) {
        case 0x2A:
          if (ShiftState & SsCtrl) KeyFlags &= uint16_t(~KfRussian);
          ShiftState |= SsLeftShift;
          break;
        case 0xAA: ShiftState &= uint8_t(~SsLeftShift); break;
        case 0x36:
          if (ShiftState & SsCtrl) KeyFlags |= KfRussian;
          ShiftState |= SsRightShift;
          break;
        case 0xB6: ShiftState &= uint8_t(~SsRightShift); break;
        default: break;
      }
    }
    uint16_t ctrlBit = prefixE0 ? KfRightCtrl : KfLeftCtrl;
    uint16_t altBit = prefixE0 ? KfRightAlt : KfLeftAlt;
    switch (b) {
      case 0x1D: KeyFlags |= ctrlBit; break;
      case 0x9D: KeyFlags &= uint16_t(~ctrlBit); break;
      case 0x38: KeyFlags |= altBit; break;
      case 0xB8: KeyFlags &= uint16_t(~altBit); break;
      default: break;
    }
  }

  // Ctrl and Alt are derived anew from the flags of the left and right keys, so releasing one Ctrl
  // while the other is held keeps SsCtrl set.
  ShiftState = uint8_t(ShiftState & ~(SsCtrl | SsAlt));
  if (KeyFlags & (KfLeftCtrl | KfRightCtrl)) ShiftState |= SsCtrl;
  if (KeyFlags & (KfLeftAlt | KfRightAlt)) ShiftState |= SsAlt;
  // Set last, because the tests above need to know whether the previous byte was E0h.
  prefixE0 = b == 0xE0;
}

void SetKeyboardLeds() {
  // The emulated controller takes the LED byte at once, so the busy delay a
  // real keyboard needs between the two bytes is left out.
  PortOut(0x60, 0xED);
  // Bits 4 to 6 of ShiftState become bits 0 to 2 of the LED byte: 0x40 turns into 4, the Caps Lock
  // light.
  PortOut(0x60, uint8_t((ShiftState & 0x70) >> 4));
}

uint8_t LayoutChar(uint8_t scan) {
  if (scan < 0x01 || scan > LayoutKeys) return 0;
  // Caps Lock and Shift cancel each other out.
  bool shifted = ((ShiftState & SsCapsLock) != 0) != ((ShiftState & KbShiftBits) != 0);
  int table = (KeyFlags & KfRussian ? LayoutRussian : LayoutLatin) + (shifted ? 1 : 0);
  return KeyLayoutTable[table][scan - 1];
}

void EnqueueKey(uint8_t b) {
  // Ctrl+Alt+Del ends the program at the next event poll, a safe point,
  // never inside this interrupt (a file or disk write may be under way).
  if (emergencyMarked) return;
  KeyCode code = pendingKeyCode;
  // Either Shift key sets all of KbShiftBits, so the key code is the same whichever one was held.
  if (code & KbShiftBits) code |= KbShiftBits;
  // A full queue drops the new key and keeps the older ones.
  if (KeyQueue.count >= KeyQueueSize) return;
  uint8_t scan = b & 0x7F;
  if (b == 0x2A || b == 0x36) return;
  Event& event = KeyQueue.events[size_t(KeyQueue.count++)];
  event = Event{};
  event.what = b & 0x80 ? EvKeyUp : EvKeyDown;
  event.keyCode = KeyCode(scan << 8 | (code & 0x0F));
  event.charCode = LayoutChar(scan);
}

void KeyboardHandler() {
  uint8_t b = PortIn(0x60);
  UpdateShiftState(b);
  uint8_t control = PortIn(0x61);
  // Flipping bit 7 of port 61h and putting it back acknowledges the byte to the keyboard; 20h to
  // port 20h then ends the interrupt at its controller.
  PortOut(0x61, uint8_t(control ^ 0x80));
  PortOut(0x61, control);
  PortOut(0x20, 0x20);
  EnqueueKey(b);
}

void GetKeyEvent(Event& event) {
  event = Event{};
  uint16_t key = 0;
  if (KeyQueue.count == 0 && BiosReadKey(key)) {
    // Must come before LayoutChar below, which picks its table by ShiftState.
    ShiftState = BiosShiftState();
    uint8_t scan = uint8_t(key >> 8);
    KeyCode shift = ShiftState & 0x0F;
    if (shift & KbShiftBits) shift |= KbShiftBits;
    event.what = EvKeyDown;
    event.keyCode = KeyCode(scan << 8 | shift);
    event.charCode = uint8_t(key) ? uint8_t(key) : LayoutChar(scan);
    // A BIOS key arrives as a press alone, so its release is made up here and queued for a later
    // call. The queue is empty at this point, so slot 0 is free.
    Event up = event;
    up.what = EvKeyUp;
    KeyQueue.events[0] = up;
    KeyQueue.count = 1;
    host::NoteActivity();
    return;
  }
  if (KeyQueue.count > 0) {
    event = KeyQueue.events[0];
    for (int i = 1; i < KeyQueue.count; ++i) KeyQueue.events[size_t(i - 1)] = KeyQueue.events[size_t(i)];
    --KeyQueue.count;
    host::NoteActivity();
  }
}
