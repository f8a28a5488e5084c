#include "host/Keyboard.h"

#include <deque>

namespace host {
namespace {

struct Item {
  enum Kind { Group, Raw, Key, Char } kind = Group;
  std::vector<uint8_t> bytes;  // Group, Raw
  bool release = false;        // Group: the breaks of a key whose makes went out
  bool ack = false;            // Raw: the keyboard's FAh after a command byte
  uint8_t scan = 0;            // Key
  bool extended = false;       // Key
  uint8_t ch = 0;              // Char
  uint8_t mods = 0;            // Key, Char
};

KeyboardProbe probe = nullptr;
std::deque<Item> items;
bool delivering = false;

// The physical modifier keys as the delivered bytes left them.
enum Modifier { LShift, RShift, LCtrl, RCtrl, LAlt, RAlt, ModifierCount };
bool held[ModifierCount] = {};
bool trackE0 = false;

uint8_t latch = 0;
uint8_t port61 = 0;
unsigned port61Writes = 0, port20Writes = 0;
bool acks = true;
bool awaitingLedByte = false;
uint8_t leds = 0;
std::vector<uint8_t> ledCommandBytes;

std::deque<uint16_t> biosBuffer;
constexpr std::size_t BiosBufferSize = 16;

constexpr uint8_t LayoutKeys = 0x39;
constexpr uint16_t Russian = 0x400;
constexpr uint8_t CapsLock = 0x40;

void Track(uint8_t b) {
  if (b == 0xE0) {
    trackE0 = true;
    return;
  }
  bool up = b & 0x80;
  int which = -1;
  switch (b & 0x7F) {
    case 0x2A: which = trackE0 ? -1 : LShift; break;
    case 0x36: which = trackE0 ? -1 : RShift; break;
    case 0x1D: which = trackE0 ? RCtrl : LCtrl; break;
    case 0x38: which = trackE0 ? RAlt : LAlt; break;
    default: break;
  }
  if (which >= 0) held[which] = !up;
  trackE0 = false;
}

void Deliver(const std::vector<uint8_t>& bytes) {
  Vector handler = GetVector(0x09);
  for (uint8_t b : bytes) {
    latch = b;
    Track(b);
    if (handler) handler();
  }
  NoteActivity();
}

// Make and break bytes of one modifier key.
std::vector<uint8_t> ModifierBytes(Modifier m, bool up) {
  static constexpr uint8_t scans[ModifierCount] = {0x2A, 0x36, 0x1D, 0x1D, 0x38, 0x38};
  std::vector<uint8_t> out;
  if (m == RCtrl || m == RAlt) out.push_back(0xE0);
  out.push_back(uint8_t(scans[m] | (up ? 0x80 : 0)));
  return out;
}

Modifier ModifierOf(uint8_t mod) {
  switch (mod) {
    case ModRightShift: return RShift;
    case ModCtrl: return LCtrl;
    case ModRightCtrl: return RCtrl;
    case ModAlt: return LAlt;
    case ModRightAlt: return RAlt;
    default: return LShift;
  }
}

// The two groups of a key: modifiers not yet down, then the key; the key's
// break, then those modifiers' breaks in reverse order. Shift goes first so
// that Ctrl and Shift together never switch the program's layout.
void ExpandKey(uint8_t scan, bool extended, uint8_t mods, std::vector<Item>& out) {
  std::vector<Modifier> made;
  auto want = [&](uint8_t any, uint8_t right, Modifier left, Modifier rightKey) {
    if (!(mods & (any | right))) return;
    Modifier m = (mods & right) ? rightKey : left;
    if (!held[left] && !held[rightKey]) made.push_back(m);
  };
  want(ModShift, ModRightShift, LShift, RShift);
  want(ModCtrl, ModRightCtrl, LCtrl, RCtrl);
  want(ModAlt, ModRightAlt, LAlt, RAlt);
  Item down, up;
  up.release = true;
  for (Modifier m : made)
    for (uint8_t b : ModifierBytes(m, false)) down.bytes.push_back(b);
  if (extended) down.bytes.push_back(0xE0), up.bytes.push_back(0xE0);
  down.bytes.push_back(scan & 0x7F);
  up.bytes.push_back(uint8_t(scan | 0x80));
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    for (uint8_t b : ModifierBytes(*it, true)) up.bytes.push_back(b);
  out.push_back(std::move(down));
  out.push_back(std::move(up));
}

// The table (0..3) and scan code of `ch`, searching the given tables in
// order; false when none has it.
bool FindChar(const uint8_t* layouts, std::initializer_list<int> tables, uint8_t ch, int& table,
              uint8_t& scan) {
  for (int t : tables)
    for (uint8_t s = 1; s <= LayoutKeys; ++s)
      if (layouts[t * LayoutKeys + s - 1] == ch) {
        table = t;
        scan = s;
        return true;
      }
  return false;
}

void ExpandChar(uint8_t ch, uint8_t mods, const KeyboardProbeState& state, std::vector<Item>& out) {
  if (!ch || !state.layouts) return;
  int table;
  uint8_t scan;
  if (mods & (ModCtrl | ModAlt | ModRightCtrl | ModRightAlt)) {
    // Ctrl and Alt combinations go by key position in any layout.
    if (!FindChar(state.layouts, {0, 1, 2, 3}, ch, table, scan)) return;
    ExpandKey(scan, false, uint8_t(mods | ((table & 1) ? ModShift : 0)), out);
    return;
  }
  int current = (state.keyFlags & Russian) ? 2 : 0;
  int other = 2 - current;
  if (!FindChar(state.layouts, {current, current + 1}, ch, table, scan)) {
    if (!FindChar(state.layouts, {other, other + 1}, ch, table, scan)) return;
    // The program's own switch: Ctrl+right Shift to Russian, Ctrl+left Shift
    // to Latin.
    bool toRussian = other == 2;
    Item down, up;
    up.release = true;
    down.bytes = {0x1D, uint8_t(toRussian ? 0x36 : 0x2A)};
    up.bytes = {uint8_t(toRussian ? 0xB6 : 0xAA), 0x9D};
    out.push_back(std::move(down));
    out.push_back(std::move(up));
  }
  bool shifted = table & 1;
  bool caps = state.shiftState & CapsLock;
  ExpandKey(scan, false, uint8_t(mods | (shifted != caps ? ModShift : 0)), out);
}

// Ctrl+Break's make is E0 46 (Scroll Lock alone is 46).
bool MakesBreak(const Item& item) {
  for (std::size_t i = 1; i < item.bytes.size(); ++i)
    if (item.bytes[i - 1] == 0xE0 && item.bytes[i] == 0x46) return true;
  return false;
}

bool BreakWaiting() {
  for (const Item& item : items)
    if ((item.kind == Item::Key && item.scan == 0x46 && item.extended) ||
        (item.kind == Item::Group && MakesBreak(item)))
      return true;
  return false;
}

uint8_t InLatch(uint16_t) { return latch; }
void OutData(uint16_t, uint8_t value) {
  ledCommandBytes.push_back(value);
  if (awaitingLedByte) {
    awaitingLedByte = false;
    leds = value & 0x07;
  } else if (value == 0xED) {
    awaitingLedByte = true;
  }
  if (acks) {
    Item ack{Item::Raw, {0xFA}};
    ack.ack = true;
    items.push_front(std::move(ack));
  }
}
uint8_t InControl(uint16_t) { return port61; }
void OutControl(uint16_t, uint8_t value) {
  port61 = value;
  ++port61Writes;
}
uint8_t InPic(uint16_t) { return 0; }
void OutPic(uint16_t, uint8_t) { ++port20Writes; }

}  // namespace

void SetKeyboardProbe(KeyboardProbe p) { probe = p; }

void InstallKeyboard() {
  RegisterPort(0x60, InLatch, OutData);
  RegisterPort(0x61, InControl, OutControl);
  RegisterPort(0x20, InPic, OutPic);
  SetServiceProc(ServiceStep::Keyboard, KeyboardStep);
}

void ResetKeyboard() {
  items.clear();
  for (bool& h : held) h = false;
  trackE0 = false;
  latch = 0;
  port61 = 0;
  port61Writes = port20Writes = 0;
  acks = true;
  awaitingLedByte = false;
  leds = 0;
  ledCommandBytes.clear();
  biosBuffer.clear();
}

void PressKey(uint8_t scan, bool extended, uint8_t mods) {
  Item item;
  item.kind = Item::Key;
  item.scan = scan;
  item.extended = extended;
  item.mods = mods;
  items.push_back(std::move(item));
}

void TypeChar(uint8_t ch, uint8_t mods) {
  Item item;
  item.kind = Item::Char;
  item.ch = ch;
  item.mods = mods;
  items.push_back(std::move(item));
}

void SendBytes(std::span<const uint8_t> bytes) {
  items.push_back(Item{Item::Raw, std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

void HoldModifier(uint8_t mod) {
  Modifier m = ModifierOf(mod);
  items.push_back(Item{Item::Group, ModifierBytes(m, false)});
}

void ReleaseModifier(uint8_t mod) {
  Modifier m = ModifierOf(mod);
  items.push_back(Item{Item::Group, ModifierBytes(m, true)});
}

std::size_t PendingKeyInput() { return items.size(); }

void KeyboardStep() {
  // No bytes before the program has its own handler and probe in place.
  if (delivering || !probe || !GetVector(0x09)) return;
  delivering = true;
  // Ctrl+Break is not held back by keys the program has not taken: a long
  // loop that watches only the break flag takes none. Everything typed up to
  // it goes at once, as a real keyboard's interrupts would deliver it, and
  // the program's driver empties its key queue on the break.
  bool rush = BreakWaiting();
  while (!items.empty()) {
    Item& front = items.front();
    if (front.kind == Item::Key || front.kind == Item::Char) {
      std::vector<Item> groups;
      if (front.kind == Item::Key)
        ExpandKey(front.scan, front.extended, front.mods, groups);
      else
        ExpandChar(front.ch, front.mods, probe(), groups);
      items.pop_front();
      items.insert(items.begin(), groups.begin(), groups.end());
      continue;
    }
    if (front.kind == Item::Group && probe().queued > 0 && !rush) break;
    Item item = std::move(front);
    items.pop_front();
    Deliver(item.bytes);
    if (!rush || MakesBreak(item)) break;
  }
  delivering = false;
}

void ReleaseKeysInHand() {
  if (delivering || !GetVector(0x09)) return;
  delivering = true;
  while (!items.empty() && items.front().kind == Item::Raw && items.front().ack) {
    Item item = std::move(items.front());
    items.pop_front();
    Deliver(item.bytes);
  }
  if (!items.empty() && items.front().kind == Item::Group && items.front().release) {
    Item item = std::move(items.front());
    items.pop_front();
    Deliver(item.bytes);
  }
  delivering = false;
}

void SetKeyboardAcks(bool on) { acks = on; }
std::vector<uint8_t> LedCommandBytes() { return ledCommandBytes; }
uint8_t KeyboardLeds() { return leds; }
unsigned Port61Writes() { return port61Writes; }
unsigned Port20Writes() { return port20Writes; }

bool PushBiosKey(uint16_t key) {
  if (biosBuffer.size() >= BiosBufferSize) return false;
  biosBuffer.push_back(key);
  return true;
}

void Int16(Regs& regs) {
  switch (regs.ah()) {
    case 0x00:
      if (biosBuffer.empty()) {
        regs.ax = 0;
      } else {
        regs.ax = biosBuffer.front();
        biosBuffer.pop_front();
      }
      break;
    case 0x01:
      regs.zero = biosBuffer.empty();
      if (!regs.zero) regs.ax = biosBuffer.front();
      break;
    default:
      break;
  }
}

}  // namespace host
