/*
 * Checks a script's lines at load, then plays them from the program's idle wait. Load keeps each
 * line that passes Valid as text; Run splits and parses it again without looking at the results,
 * so the two must accept the same forms. StartScript installs ScriptIdleWait, which calls Step:
 * pending input drains first, then idle turns are spent, then commands run until one gives input
 * or time. When the script runs out or has failed, it is deactivated, and either the end callback
 * or Exit is called.
 */
#include "host/Script.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/Clock.h"
#include "host/CodePage866.h"
#include "host/Idle.h"
#include "host/Keyboard.h"
#include "host/Machine.h"
#include "host/Mouse.h"
#include "host/ScreenDump.h"
#include "host/Video.h"

namespace host {
namespace {

// Waiting turns with input the program does not take before the run is
// called stuck.
constexpr int kStallLimit = 10000;

struct NamedKey {
  const char* name;
  uint8_t scan;
  bool extended;
};
constexpr NamedKey kKeys[] = {
    {"Esc", 0x01, false},   {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},  {"Enter", 0x1C, false},
    {"Space", 0x39, false}, {"CapsLock", 0x3A, false},  {"NumLock", 0x45, false}, {"ScrollLock", 0x46, false},
    {"F1", 0x3B, false},    {"F2", 0x3C, false},        {"F3", 0x3D, false},   {"F4", 0x3E, false},
    {"F5", 0x3F, false},    {"F6", 0x40, false},        {"F7", 0x41, false},   {"F8", 0x42, false},
    {"F9", 0x43, false},    {"F10", 0x44, false},       {"F11", 0x57, false},  {"F12", 0x58, false},
    {"Home", 0x47, true},   {"Up", 0x48, true},         {"PgUp", 0x49, true},  {"Left", 0x4B, true},
    {"Right", 0x4D, true},  {"End", 0x4F, true},        {"Down", 0x50, true},  {"PgDn", 0x51, true},
    {"Ins", 0x52, true},    {"Del", 0x53, true},        {"Break", 0x46, true}, {"KeypadEnter", 0x1C, true},
};

// US key positions of the printable characters (unshifted and shifted).
using namespace std::string_view_literals;
// A character's index is its scan code: '1' is at 2 and 'a' at 30 (0x1E). The zeros fill keys that
// have no printable character here, so removing one shifts all codes after it. The literals are
// split where a following character could be read as part of the hex escape, and the sv suffix
// keeps the length despite the zeros.
constexpr std::string_view kRows[2] = {
    "\x00" "\x00" "1234567890-=\x00\x00qwertyuiop[]\x00\x00" "asdfghjkl;'`\x00\\zxcvbnm,./"sv,
    "\x00" "\x00" "!@#$%^&*()_+\x00\x00QWERTYUIOP{}\x00\x00" "ASDFGHJKL:\"~\x00|ZXCVBNM<>?"sv,
};

// Finds '!' at index 2 of the second row, giving scan 2 with shifted true. The test on c keeps a
// NUL from matching the filler zeros. The outputs are not touched when nothing matches.
bool CharKey(char c, uint8_t& scan, bool& shifted) {
  for (int s = 0; s < 2; ++s)
    for (std::size_t i = 0; i < kRows[s].size(); ++i)
      if (kRows[s][i] == c && c) {
        scan = uint8_t(i);
        shifted = s == 1;
        return true;
      }
  return false;
}

// Adds its bit to mods and keeps those already there, so that ParseKeyName can gather several; the
// caller clears mods first.
bool ParseModifier(std::string_view m, uint8_t& mods) {
  if (m == "Shift" || m == "LShift") mods |= ModShift;
  else if (m == "RShift") mods |= ModRightShift;
  else if (m == "Ctrl" || m == "LCtrl") mods |= ModCtrl;
  else if (m == "RCtrl") mods |= ModRightCtrl;
  else if (m == "Alt" || m == "LAlt") mods |= ModAlt;
  else if (m == "RAlt") mods |= ModRightAlt;
  else return false;
  return true;
}

// A quoted argument with its escapes, as UTF-8.
bool Unquote(std::string_view s, std::string& out) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  s = s.substr(1, s.size() - 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the quoted text has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\x1b'; break;
      // Covers \" and \\, and any other letter stands for itself: \n gives an n.
      default: out += s[i]; break;
    }
  }
  return true;
}

// The code points of UTF-8 text; bad bytes are skipped.
std::vector<char32_t> CodePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    uint8_t b = uint8_t(s[i]);
    // A continuation byte gives length 0 and is skipped alone, as is a lead byte whose sequence
    // would pass the end; decoding then tries the next byte.
    std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (!len || i + len > s.size()) {
      ++i;
      continue;
    }
    // The mask removes the length bits from the lead byte. For C3 A9, C3 & 1F is 3, and 3 << 6 |
    // 29h gives E9h.
    char32_t cp = len == 1 ? b : char32_t(b & (0x7F >> len));
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (uint8_t(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// A quoted argument stays one word even with blanks in it, and keeps its quotes and escapes for
// Unquote to resolve.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
      // Stepping over an escape can pass the end, and a missing closing quote stops at it, so the
      // position is limited to the line's size.
      i = std::min(i + 1, line.size());
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool Number(const std::string& s, long& value, long lo, long hi) {
  char* end = nullptr;
  // Base 0 takes decimal, 0x hex and a leading 0 as octal, so "010" is 8. Trailing characters fail
  // the check on end, and value is written even when the result is false.
  value = std::strtol(s.c_str(), &end, 0);
  return !s.empty() && *end == 0 && value >= lo && value <= hi;
}

// Whether a line is a valid command (checked at load, run later).
bool Valid(const std::vector<std::string>& w) {
  if (w.empty()) return true;
  const std::string& c = w[0];
  long n;
  std::string text;
  uint8_t scan, mods;
  bool ext;
  if (c == "key") return w.size() == 2 && ParseKeyName(w[1], scan, ext, mods);
  if (c == "type") return w.size() == 2 && Unquote(w[1], text);
  if (c == "press" || c == "release") {
    uint8_t m = 0;
    return w.size() == 2 && ParseModifier(w[1], m);
  }
  if (c == "bytes") {
    if (w.size() < 2) return false;
    // Putting 0x in front makes each word hexadecimal: E0 is read as 224.
    for (std::size_t i = 1; i < w.size(); ++i)
      if (!Number("0x" + w[i], n, 0, 255)) return false;
    return true;
  }
  if (c == "mouse")
    return (w.size() == 4 || w.size() == 5) && (w[1] == "move" || w[1] == "down" || w[1] == "up") &&
           Number(w[2], n, 0, 1000) && Number(w[3], n, 0, 1000) &&
           (w.size() == 4 || w[4] == "left" || w[4] == "right" || w[4] == "middle");
  if (c == "tick" || c == "idle") return w.size() == 2 && Number(w[1], n, 0, 100000000);
  if (c == "dump") return w.size() == 1 || (w.size() == 2 && w[1] == "attributes");
  if (c == "expect") return w.size() == 4 && w[1] == "row" && Number(w[2], n, 0, 1000) && Unquote(w[3], text);
  return false;
}

}  // namespace

bool ParseKeyName(std::string_view name, uint8_t& scan, bool& extended, uint8_t& mods) {
  mods = 0;
  extended = false;
  // Every part before the last '+' is a modifier; "Ctrl++" is Ctrl and '+'.
  std::size_t cut = name.size() > 1 ? name.rfind('+', name.size() - 2) : std::string_view::npos;
  // The search for '+' leaves out the last character: in "Ctrl++" it finds index 4, so the key is
  // "+" and the modifiers are "Ctrl". A lone "+" is not searched at all.
  std::string_view key = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (cut != std::string_view::npos) {
    std::string_view m = name.substr(0, cut);
    while (!m.empty()) {
      std::size_t plus = m.find('+');
      // mods may already hold some bits here, so the outputs count only when the result is true.
      if (!ParseModifier(m.substr(0, plus), mods)) return false;
      m = plus == std::string_view::npos ? std::string_view() : m.substr(plus + 1);
    }
  }
  for (const NamedKey& k : kKeys)
    if (key == k.name) {
      scan = k.scan;
      extended = k.extended;
      // A PC keyboard sends E0 46 with Ctrl down, so the name alone brings Ctrl with it.
      if (key == "Break") mods |= ModCtrl;
      return true;
    }
  bool shifted;
  if (key.size() == 1 && CharKey(key[0], scan, shifted)) {
    // A shifted character names its key with Shift, except letters, whose
    // capital names the key ("Alt+X").
    if (shifted && !(key[0] >= 'A' && key[0] <= 'Z')) mods |= ModShift;
    return true;
  }
  return false;
}

bool Script::Load(std::string_view text, std::string& error) {
  lines_.clear();
  next_ = 0;
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t hash = line.find('#');
    // A '#' starts a comment only when no quote comes before it, so type "a#b" keeps its '#'.
    if (hash != std::string::npos && line.find('"') > hash) line.erase(hash);
    auto words = Words(line);
    if (words.empty()) continue;
    if (!Valid(words)) {
      error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    // Blank and comment lines are left out, so Run can rely on at least one word, and next_ counts
    // commands rather than lines of the text.
    lines_.push_back(line);
  }
  return true;
}

// True ends the current idle wait, because the program now has something to do; false lets Step go
// straight on to the next command.
bool Script::Run(const std::string& line) {
  auto w = Words(line);
  const std::string& c = w[0];
  long n = 0;
  if (c == "key") {
    uint8_t scan, mods;
    bool ext;
    ParseKeyName(w[1], scan, ext, mods);
    PressKey(scan, ext, mods);
  } else if (c == "type") {
    std::string text;
    Unquote(w[1], text);
    for (char32_t cp : CodePoints(text)) {
      switch (cp) {
        case '\r': PressKey(0x1C, false); break;
        case '\t': PressKey(0x0F, false); break;
        case 0x1B: PressKey(0x01, false); break;
        default:
          // Enter, Tab and Esc went out as keys above; a character whose code comes out below 0x20
          // types nothing.
          if (int ch = UnicodeToCp866(cp); ch >= 0x20) TypeChar(uint8_t(ch));
          break;
      }
    }
  } else if (c == "press" || c == "release") {
    uint8_t m = 0;
    ParseModifier(w[1], m);
    if (c == "press")
      HoldModifier(m);
    else
      ReleaseModifier(m);
  } else if (c == "bytes") {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 1; i < w.size(); ++i) {
      Number("0x" + w[i], n, 0, 255);
      bytes.push_back(uint8_t(n));
    }
    SendBytes(bytes);
  } else if (c == "mouse") {
    long x = 0, y = 0;
    Number(w[2], x, 0, 1000);
    Number(w[3], y, 0, 1000);
    // Buttons add up across commands: down left gives 1, down right then 3, up left leaves 2. A
    // move reports whatever is still held, and an unnamed button is the left one.
    uint8_t bit = 1;
    if (w.size() == 5) bit = w[4] == "right" ? 2 : w[4] == "middle" ? 4 : 1;
    if (w[1] == "down") mouseButtons_ |= bit;
    if (w[1] == "up") mouseButtons_ &= uint8_t(~bit);
    QueueMouseReport(int16_t(x), int16_t(y), mouseButtons_);
  } else if (c == "tick") {
    Number(w[1], n, 0, 100000000);
    AdvanceVirtualClock(uint32_t(n));
  } else if (c == "idle") {
    // This wait is the first of the n idle turns.
    Number(w[1], n, 0, 100000000);
    // With no turns to spend, the next command follows in the same wait.
    if (n == 0) return false;
    // For idle 3 this leaves 2, which Step counts down in later waits that have no input pending.
    idleLeft_ = int(n - 1);
  } else if (c == "dump") {
    if (dumpSink) dumpSink(ScriptDump(w.size() == 2));
    return false;  // no input: the next command follows at once
  } else if (c == "expect") {
    Number(w[2], n, 0, 1000);
    std::string text;
    Unquote(w[3], text);
    // The row comes without its trailing blanks, so expected text that reaches into them is not
    // found. A row off the screen is empty.
    std::string row = DumpRow(int(n));
    // Only the first failure is kept, so the message names the earliest expectation that did not
    // hold.
    if (row.find(text) == std::string::npos && failure_.empty())
      failure_ = "expect row " + std::to_string(n) + " \"" + text + "\": the row is \"" + row + "\"";
    return false;
  }
  return true;
}

bool Script::Step() {
  // Input the program has not taken yet: let it run.
  if (PendingKeyInput() || PendingMouseReports()) {
    // Counts waits in a row with input still pending; one wait without any starts it again at 0.
    // The 9999th still returns true, the 10000th ends the run.
    if (++stalled_ < kStallLimit) return true;
    if (failure_.empty()) failure_ = "the program takes no more input";
    return false;
  }
  stalled_ = 0;
  if (idleLeft_ > 0) {
    --idleLeft_;
    return true;
  }
  while (next_ < lines_.size()) {
    // next_ moves on before the command runs, so none is repeated. Several dump and expect
    // commands can pass in one wait, and if they are the last ones, the script ends in that wait.
    if (Run(lines_[next_++])) return true;
  }
  return false;
}

std::string ScriptDump(bool attributes) {
  uint16_t pos = VideoCursorPos();
  char header[80];
  // The column is in the low byte and the row in the high one: 0x0A05 prints as 5,10.
  std::snprintf(header, sizeof header, "screen %dx%d cursor %d,%d%s\n", VideoColumns(), VideoRows(), pos & 0xFF,
                pos >> 8, VideoCursorVisible() ? "" : " hidden");
  return header + DumpScreen(attributes ? DumpAttributes : DumpTrimmed);
}

namespace {

Script* activeScript = nullptr;
std::function<void()> endOfScript;

void ScriptIdleWait() {
  if (!activeScript) return;
  // The failure is checked as well because Step returns true when a command after a failed expect
  // gives input.
  if (activeScript->Step() && activeScript->Failure().empty()) return;
  Script* script = activeScript;
  // Cleared before the callback or Exit, so a further idle wait returns at once and the ending is
  // not run twice.
  activeScript = nullptr;
  if (endOfScript) {
    // With a callback, no message, final dump or exit follows here; it has to look at Failure()
    // itself.
    endOfScript();
    return;
  }
  if (!script->Failure().empty()) std::fprintf(stderr, "script: %s\n", script->Failure().c_str());
  else std::fprintf(stderr, "script: ran out while the program waits for input\n");
  if (script->dumpSink) script->dumpSink(ScriptDump());
  Exit(script->Failure().empty() ? ScriptRanOutStatus : ScriptFailedStatus);
}

}  // namespace

void StartScript(Script& script, std::function<void()> onEnd) {
  UseVirtualClock(true);
  activeScript = &script;
  endOfScript = std::move(onEnd);
  // No command runs yet: the first one waits for the program's first idle wait.
  SetIdleWait(ScriptIdleWait);
}

}  // namespace host
