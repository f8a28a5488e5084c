// Terminal input: xterm/VT key sequences (with modifier parameters),
// modifyOtherKeys and kitty keyboard reports, Alt as an ESC prefix, UTF-8
// text and SGR mouse reports, turned into keys for the emulated keyboard and
// reports for the mouse driver. Also the idle wait that blocks in poll() on
// the terminal until input or the next tick.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One thing the user did, as the emulated PC is to see it.
struct InputAction {
  enum Kind : uint8_t { Key, Char, Mouse, KittyAnswer } kind = Key;
  uint8_t scan = 0;        // Key: set-1 make code
  bool extended = false;   // Key: E0 prefix
  uint8_t mods = 0;        // Key, Char: ModShift, ModCtrl, ModAlt
  uint8_t ch = 0;          // Char: code page 866
  int16_t column = 0, row = 0;  // Mouse: cell
  uint8_t buttons = 0;     // Mouse: bit 0 left, bit 1 right, bit 2 middle
  friend bool operator==(const InputAction&, const InputAction&) = default;
};

class TerminalDecoder {
 public:
  // Decodes what the terminal sent; a sequence cut at the end of `bytes`
  // waits for the next call. A malformed sequence ends before the first byte
  // that cannot belong to it, and that byte decodes as usual, so the result
  // never depends on how the bytes were split into calls.
  void Feed(std::string_view bytes, std::vector<InputAction>& out);
  // No byte came for the Esc timeout: a lone ESC is the Esc key, and an
  // unfinished sequence is dropped.
  void Timeout(std::vector<InputAction>& out);
  // An unfinished sequence is under way (its bytes wait, or the rest of an
  // overlong one is being skipped): the Esc timeout applies.
  bool Pending() const { return !pending_.empty() || discard_ != Discard::None; }

 private:
  // A sequence that grew past any key or report is skipped as its bytes
  // arrive, up to its final byte or the first byte that cannot belong to it.
  enum class Discard : uint8_t { None, Csi, Ss3, String };

  // Decodes one item at the start of `s`; returns the bytes used, 0 when
  // the item is not complete yet.
  std::size_t DecodeOne(std::string_view s, std::vector<InputAction>& out);
  // CSI and SS3 sequences after an introducer of `prefix` bytes (ESC [, or
  // ESC ESC [ for Alt); the bytes used from the start of `s`, 0: incomplete.
  std::size_t DecodeCsi(std::string_view s, std::size_t prefix, uint8_t extraMods,
                        std::vector<InputAction>& out);
  std::size_t DecodeSs3(std::string_view s, std::size_t prefix, uint8_t extraMods,
                        std::vector<InputAction>& out);
  // An OSC, DCS or APC string at the start of `s` (its ESC and type first).
  std::size_t SkipString(std::string_view s);
  // The rest of an overlong sequence; clears `discard_` where it ends.
  std::size_t SkipDiscarded(std::string_view s);
  void CodePoint(uint32_t cp, uint8_t mods, std::vector<InputAction>& out);
  void MouseReport(int code, int x, int y, bool release, std::vector<InputAction>& out);

  std::string pending_;
  Discard discard_ = Discard::None;
  uint8_t mouseButtons_ = 0;
  int16_t mouseColumn_ = 0, mouseRow_ = 0;  // where the last report put the pointer
};

// Applies decoded actions to the emulated keyboard and mouse.
void ApplyInput(const std::vector<InputAction>& actions);

// Keys a terminal cannot send and what stands for them (nullptr ends the
// list); AddKeySubstituteHelp puts them into the launcher's --help.
extern const char* const KeySubstituteHelp[];
void AddKeySubstituteHelp();

// The terminal side of the machine's input: reads and decodes terminal
// input in the keyboard step of every service window and blocks in poll()
// in the idle wait. Enables the terminal's mouse and key reporting on first
// use and registers their undoing with the terminal's restore.
void StartTerminalInput();

}  // namespace host
