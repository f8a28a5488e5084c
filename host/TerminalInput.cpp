#include "host/TerminalInput.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "host/Clock.h"
#include "host/CodePage866.h"
#include "host/Idle.h"
#include "host/Keyboard.h"
#include "host/Launcher.h"
#include "host/Machine.h"
#include "host/Mouse.h"
#include "host/Terminal.h"

namespace host {
namespace {

// Parameter bytes beyond this do not belong to any key or mouse report.
constexpr std::size_t kMaxSequence = 64;
// Bytes of a string the terminal sends about itself (OSC, DCS, APC).
constexpr std::size_t kMaxString = 4096;

// The byte classes of a control sequence: parameters, intermediates, final.
bool IsParameterByte(char c) { return uint8_t(c) >= 0x30 && uint8_t(c) <= 0x3F; }
bool IsIntermediateByte(char c) { return uint8_t(c) >= 0x20 && uint8_t(c) <= 0x2F; }
bool IsFinalByte(char c) { return uint8_t(c) >= 0x40 && uint8_t(c) <= 0x7E; }

InputAction KeyAction(uint8_t scan, bool extended, uint8_t mods) {
  InputAction a;
  a.kind = InputAction::Key;
  a.scan = scan;
  a.extended = extended;
  a.mods = mods;
  return a;
}

InputAction CharAction(uint8_t ch, uint8_t mods) {
  InputAction a;
  a.kind = InputAction::Char;
  a.ch = ch;
  a.mods = mods;
  return a;
}

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t ModsFromParam(int m) {
  if (m < 1) return 0;
  int bits = m - 1;
  uint8_t mods = 0;
  if (bits & 1) mods |= ModShift;
  if (bits & 2) mods |= ModAlt;
  if (bits & 4) mods |= ModCtrl;
  if (bits & 8) mods |= ModAlt;
  return mods;
}

// Control bytes as keys: the C0 codes of Ctrl+letter go by the letter.
bool ControlKey(uint8_t b, uint8_t mods, std::vector<InputAction>& out) {
  switch (b) {
    case 0x0D: out.push_back(KeyAction(0x1C, false, mods)); return true;
    case 0x0A: out.push_back(KeyAction(0x1C, false, uint8_t(mods | ModCtrl))); return true;  // Ctrl+J
    case 0x09: out.push_back(KeyAction(0x0F, false, mods)); return true;
    case 0x7F:
    case 0x08: out.push_back(KeyAction(0x0E, false, mods)); return true;
    case 0x00: out.push_back(KeyAction(0x39, false, uint8_t(mods | ModCtrl))); return true;
    case 0x1C: out.push_back(KeyAction(0x46, true, uint8_t(mods | ModCtrl))); return true;  // Ctrl+Break
    case 0x1D: out.push_back(KeyAction(0x1B, false, uint8_t(mods | ModCtrl))); return true;
    case 0x1E: out.push_back(KeyAction(0x07, false, uint8_t(mods | ModCtrl))); return true;
    case 0x1F: out.push_back(KeyAction(0x0C, false, uint8_t(mods | ModCtrl))); return true;
    default: break;
  }
  if (b >= 0x01 && b <= 0x1A) {
    out.push_back(CharAction(uint8_t('a' + b - 1), uint8_t(mods | ModCtrl)));
    return true;
  }
  return false;
}

struct TildeKey {
  int code;
  uint8_t scan;
  bool extended;
};
constexpr TildeKey kTildeKeys[] = {
    {1, 0x47, true},  {2, 0x52, true},  {3, 0x53, true},  {4, 0x4F, true},  {5, 0x49, true},
    {6, 0x51, true},  {7, 0x47, true},  {8, 0x4F, true},  {11, 0x3B, false}, {12, 0x3C, false},
    {13, 0x3D, false}, {14, 0x3E, false}, {15, 0x3F, false}, {17, 0x40, false}, {18, 0x41, false},
    {19, 0x42, false}, {20, 0x43, false}, {21, 0x44, false}, {23, 0x57, false}, {24, 0x58, false},
};

// The keys whose CSI and SS3 forms end in a letter: cursor keys, Home, End
// and F1 to F4.
bool LetterKey(char final, uint8_t mods, std::vector<InputAction>& out) {
  struct Letter {
    char final;
    uint8_t scan;
    bool extended;
  };
  static constexpr Letter kLetters[] = {
      {'A', 0x48, true}, {'B', 0x50, true},  {'C', 0x4D, true},  {'D', 0x4B, true},  {'H', 0x47, true},
      {'F', 0x4F, true}, {'P', 0x3B, false}, {'Q', 0x3C, false}, {'R', 0x3D, false}, {'S', 0x3E, false},
  };
  for (const Letter& l : kLetters)
    if (l.final == final) {
      out.push_back(KeyAction(l.scan, l.extended, mods));
      return true;
    }
  return false;
}

// Parameters of a CSI sequence: fields split by ';', sub-values by ':'.
struct Params {
  int field[4][3] = {};
  bool given[4][3] = {};
  int Get(int f, int sub, int def) const { return given[f][sub] ? field[f][sub] : def; }
};

Params ParseParams(std::string_view s) {
  Params p;
  int f = 0, sub = 0;
  for (char c : s) {
    if (c == ';') {
      if (++f > 3) break;
      sub = 0;
    } else if (c == ':') {
      if (++sub > 2) sub = 2;
    } else if (c >= '0' && c <= '9') {
      if (p.field[f][sub] < 1000000) p.field[f][sub] = p.field[f][sub] * 10 + (c - '0');
      p.given[f][sub] = true;
    }
  }
  return p;
}

// A key reported by its Unicode code point (kitty CSI u, modifyOtherKeys).
void CodePointKey(uint32_t cp, uint8_t mods, std::vector<InputAction>& out) {
  switch (cp) {
    case 27: out.push_back(KeyAction(0x01, false, mods)); return;
    case 13: out.push_back(KeyAction(0x1C, false, mods)); return;
    case 9: out.push_back(KeyAction(0x0F, false, mods)); return;
    case 127:
    case 8: out.push_back(KeyAction(0x0E, false, mods)); return;
    case 57362: out.push_back(KeyAction(0x46, true, uint8_t(mods | ModCtrl))); return;  // Pause
    default: break;
  }
  // Keypad keys by their own codes: digits and operators as the characters
  // they type, Enter and the navigation keys as the keypad's keys.
  static constexpr char kKeypadText[] = "0123456789./*-+";
  if (cp >= 57399 && cp <= 57413) cp = uint32_t(uint8_t(kKeypadText[cp - 57399]));
  if (cp == 57415) cp = '=';
  static constexpr uint8_t kKeypadKeys[] = {0x4B, 0x4D, 0x48, 0x50, 0x49, 0x51, 0x47, 0x4F, 0x52, 0x53};
  if (cp == 57414) {
    out.push_back(KeyAction(0x1C, true, mods));
    return;
  }
  if (cp >= 57417 && cp <= 57426) {
    out.push_back(KeyAction(kKeypadKeys[cp - 57417], false, mods));
    return;
  }
  if (cp < 0x20 || (cp >= 57344 && cp <= 63743)) return;  // other functional keys
  int c = UnicodeToCp866(char32_t(cp));
  if (c <= 0) return;
  if (!(mods & (ModCtrl | ModAlt)) && (mods & ModShift)) {
    // Shift with a text key: the shifted character, typed as text.
    if (c >= 'a' && c <= 'z') c -= 0x20;
    mods = 0;
  }
  out.push_back(CharAction(uint8_t(c), mods));
}

}  // namespace

void TerminalDecoder::Feed(std::string_view bytes, std::vector<InputAction>& out) {
  pending_.append(bytes);
  std::size_t at = 0;
  while (at < pending_.size()) {
    std::string_view s = std::string_view(pending_).substr(at);
    if (discard_ != Discard::None) {
      std::size_t used = SkipDiscarded(s);
      if (!used && discard_ != Discard::None) break;  // an ESC that may end the string
      at += used;
      continue;
    }
    std::size_t used = DecodeOne(s, out);
    if (!used) break;
    at += used;
  }
  pending_.erase(0, at);
}

void TerminalDecoder::Timeout(std::vector<InputAction>& out) {
  discard_ = Discard::None;
  if (pending_ == "\x1b")
    out.push_back(KeyAction(0x01, false, 0));
  else if (pending_ == "\x1b\x1b")
    out.push_back(KeyAction(0x01, false, ModAlt));
  else if (pending_.size() == 2 && pending_[0] == '\x1b' && uint8_t(pending_[1]) >= 0x20 && uint8_t(pending_[1]) < 0x7F)
    out.push_back(CharAction(uint8_t(pending_[1]), ModAlt));  // Alt+] or Alt+Shift+P alone
  pending_.clear();
}

std::size_t TerminalDecoder::DecodeOne(std::string_view s, std::vector<InputAction>& out) {
  uint8_t b = uint8_t(s[0]);
  if (b == 0x1B) {
    if (s.size() < 2) return 0;
    uint8_t c = uint8_t(s[1]);
    if (c == '[') return DecodeCsi(s, 2, 0, out);
    if (c == 'O') return DecodeSs3(s, 2, 0, out);
    if (c == ']' || c == 'P' || c == '_') {
      // A string the terminal sends about itself (OSC, DCS, APC) up to BEL
      // or ESC \ is no input; Alt+] and Alt+Shift+P are, when no report
      // follows.
      if (s.size() < 3) return 0;
      uint8_t d = uint8_t(s[2]);
      bool report = c == ']' ? (d >= '0' && d <= '9') : c == 'P' ? (d == '>' || d == '0' || d == '1' || d == '+') : d == 'G';
      if (report) return SkipString(s);
    }
    if (c == 0x1B) {
      // ESC before a function key: Alt+key; else Alt+Esc.
      if (s.size() < 3) return 0;
      if (s[2] == '[') return DecodeCsi(s, 3, ModAlt, out);
      if (s[2] == 'O') return DecodeSs3(s, 3, ModAlt, out);
      out.push_back(KeyAction(0x01, false, ModAlt));
      return 2;
    }
    // Alt+key as an ESC prefix.
    if (ControlKey(c, ModAlt, out)) return 2;
    if (c < 0x80) {
      out.push_back(CharAction(c, ModAlt));
      return 2;
    }
    std::vector<InputAction> inner;
    std::size_t n = DecodeOne(s.substr(1), inner);
    if (!n) return 0;
    for (InputAction a : inner) {
      a.mods |= ModAlt;
      out.push_back(a);
    }
    return 1 + n;
  }
  if (ControlKey(b, 0, out)) return 1;
  if (b < 0x80) {
    out.push_back(CharAction(b, 0));
    return 1;
  }
  // UTF-8 text.
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (len == 1 || b >= 0xF8) return 1;  // a stray continuation or bad lead byte
  uint32_t cp = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if (i == s.size()) return 0;
    uint8_t cont = uint8_t(s[i]);
    if ((cont & 0xC0) != 0x80) return i;  // broken: it ends before the byte that does not belong
    cp = cp << 6 | (cont & 0x3F);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp >= kLeast[len]) CodePoint(cp, 0, out);  // an overlong form is no character
  return len;
}

void TerminalDecoder::CodePoint(uint32_t cp, uint8_t mods, std::vector<InputAction>& out) {
  int c = UnicodeToCp866(char32_t(cp));
  if (c >= 0x20) out.push_back(CharAction(uint8_t(c), mods));
}

std::size_t TerminalDecoder::DecodeCsi(std::string_view s, std::size_t prefix, uint8_t extraMods,
                                       std::vector<InputAction>& out) {
  std::string_view body = s.substr(prefix);
  std::size_t i = 0;
  while (i < body.size() && i < kMaxSequence && IsParameterByte(body[i])) ++i;
  std::string_view params = body.substr(0, i);
  while (i < body.size() && i < kMaxSequence && IsIntermediateByte(body[i])) ++i;
  bool intermediates = i > params.size();
  if (i >= kMaxSequence) {  // no key is this long: skip the rest as it comes
    discard_ = Discard::Csi;
    return prefix + i;
  }
  if (i == body.size()) return 0;
  uint8_t final = uint8_t(body[i]);
  if (!IsFinalByte(body[i])) {
    // Malformed: the sequence ends before the byte that cannot belong to it.
    // ESC [ alone before it is Alt+[ typed just before the next key.
    if (i == 0) out.push_back(CharAction('[', uint8_t(ModAlt | extraMods)));
    return prefix + i;
  }
  std::size_t used = prefix + i + 1;
  if (intermediates) return used;  // no key has intermediate bytes
  if (!params.empty() && (params[0] == '<' || params[0] == '?' || params[0] == '>' || params[0] == '=')) {
    if (params[0] == '<' && (final == 'M' || final == 'm')) {
      Params p = ParseParams(params.substr(1));
      MouseReport(p.Get(0, 0, 0), p.Get(1, 0, 1), p.Get(2, 0, 1), final == 'm', out);
    } else if (params[0] == '?' && final == 'u') {
      InputAction a;
      a.kind = InputAction::KittyAnswer;
      out.push_back(a);
    }
    return used;  // other reports of the terminal are not input
  }
  Params p = ParseParams(params);
  uint8_t mods = uint8_t(ModsFromParam(p.Get(1, 0, 1)) | extraMods);
  if (p.Get(1, 1, 1) == 3) return used;  // a kitty release: releases are made here anyway
  if (LetterKey(char(final), mods, out)) return used;
  switch (final) {
    case 'Z': out.push_back(KeyAction(0x0F, false, uint8_t(mods | ModShift))); break;
    case 'u': CodePointKey(uint32_t(p.Get(0, 0, 0)), mods, out); break;
    case '~': {
      int code = p.Get(0, 0, 0);
      if (code == 27) {
        CodePointKey(uint32_t(p.Get(2, 0, 0)), mods, out);
        break;
      }
      for (const TildeKey& k : kTildeKeys)
        if (k.code == code) out.push_back(KeyAction(k.scan, k.extended, mods));
      break;
    }
    default: break;
  }
  return used;
}

std::size_t TerminalDecoder::DecodeSs3(std::string_view s, std::size_t prefix, uint8_t extraMods,
                                       std::vector<InputAction>& out) {
  std::string_view body = s.substr(prefix);
  std::size_t i = 0;
  int m = 0;
  while (i < body.size() && i < kMaxSequence && body[i] >= '0' && body[i] <= '9')
    m = std::min(m * 10 + (body[i++] - '0'), 1000);
  if (i >= kMaxSequence) {
    discard_ = Discard::Ss3;
    return prefix + i;
  }
  if (i == body.size()) return 0;
  if (!IsFinalByte(body[i])) {
    // Malformed, as for CSI; ESC O alone is Alt+Shift+O.
    if (i == 0) out.push_back(CharAction('O', uint8_t(ModAlt | extraMods)));
    return prefix + i;
  }
  uint8_t mods = uint8_t(ModsFromParam(m ? m : 1) | extraMods);
  if (!LetterKey(body[i], mods, out) && body[i] == 'M') out.push_back(KeyAction(0x1C, true, mods));  // keypad Enter
  return prefix + i + 1;
}

std::size_t TerminalDecoder::SkipString(std::string_view s) {
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (i >= kMaxString) {  // longer than any report: skip the rest as it comes
      discard_ = Discard::String;
      return i;
    }
    uint8_t x = uint8_t(s[i]);
    if (x == 0x07) return i + 1;
    if (x == 0x1B) {
      if (i + 1 == s.size()) return 0;
      return s[i + 1] == '\\' ? i + 2 : i;
    }
    if (x < 0x20 || x > 0x7E) return i;  // malformed: it ends before this byte
  }
  return 0;
}

std::size_t TerminalDecoder::SkipDiscarded(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    uint8_t x = uint8_t(s[i]);
    bool belongs = false, ends = false;
    switch (discard_) {
      case Discard::Csi:
        belongs = IsParameterByte(s[i]) || IsIntermediateByte(s[i]);
        ends = IsFinalByte(s[i]);
        break;
      case Discard::Ss3:
        belongs = x >= '0' && x <= '9';
        ends = IsFinalByte(s[i]);
        break;
      case Discard::String:
        if (x == 0x1B) {
          if (i + 1 == s.size()) return i;  // ESC \ may follow
          if (s[i + 1] == '\\') {
            discard_ = Discard::None;
            return i + 2;
          }
        }
        belongs = x >= 0x20 && x <= 0x7E;
        ends = x == 0x07;
        break;
      case Discard::None: return i;
    }
    if (belongs) continue;
    discard_ = Discard::None;
    return ends ? i + 1 : i;
  }
  return s.size();
}

void TerminalDecoder::MouseReport(int code, int x, int y, bool release, std::vector<InputAction>& out) {
  // The wheel (64 up) and the extra buttons 8 to 11 (128 up) are no buttons
  // of the PC's mouse.
  if (code & (64 | 128)) return;
  static constexpr uint8_t bits[4] = {0x01, 0x04, 0x02, 0x00};
  uint8_t bit = bits[code & 3];
  uint8_t before = mouseButtons_;
  if (release)
    mouseButtons_ = bit ? uint8_t(mouseButtons_ & ~bit) : 0;
  else if (!(code & 32))
    mouseButtons_ |= bit;
  else if ((code & 3) == 3)
    mouseButtons_ = 0;  // motion with no button down
  InputAction a;
  a.kind = InputAction::Mouse;
  a.column = int16_t(x - 1);
  a.row = int16_t(y - 1);
  // A press or release reported somewhere the pointer has not been seen
  // (tmux send-keys, a terminal without motion reports) moves the pointer
  // first, so the button change happens where the report says.
  if (mouseButtons_ != before && (a.column != mouseColumn_ || a.row != mouseRow_)) {
    InputAction move = a;
    move.buttons = before;
    out.push_back(move);
  }
  a.buttons = mouseButtons_;
  mouseColumn_ = a.column;
  mouseRow_ = a.row;
  out.push_back(a);
}

void ApplyInput(const std::vector<InputAction>& actions) {
  for (const InputAction& a : actions) {
    switch (a.kind) {
      case InputAction::Key: PressKey(a.scan, a.extended, a.mods); break;
      case InputAction::Char: TypeChar(a.ch, a.mods); break;
      case InputAction::Mouse: QueueMouseReport(a.column, a.row, a.buttons); break;
      case InputAction::KittyAnswer: break;
    }
  }
}

const char* const KeySubstituteHelp[] = {
    "Ctrl+J stands for Ctrl+Enter where the terminal sends no Ctrl+Enter.",
    "Alt+key: Esc followed at once by the key, where Alt does not reach the program.",
    "Ctrl+I, Ctrl+M and Ctrl+H differ from Tab, Enter and Backspace only in terminals",
    "  with modifyOtherKeys or the kitty keyboard protocol (xterm, kitty, tmux).",
    "Ctrl+Alt+Del (exit status 200): Ctrl+Alt+Delete where the terminal passes it on.",
    "Terminals and window managers often keep F10, F11, Alt+F4, Shift+Ins,",
    "  Shift+PgUp/PgDn and Ctrl+PgUp/PgDn.",
    nullptr,
};

void AddKeySubstituteHelp() {
  for (const char* const* line = KeySubstituteHelp; *line; ++line) AddHelpText(*line);
}

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kEscTimeout = std::chrono::milliseconds(40);
constexpr int kMaxIdleMs = 55;

// A program that polls for keys in a tight loop (a copy asks after every
// sector) asks the terminal at most this often; a key waits that much longer
// at most.
constexpr auto kIntakeInterval = std::chrono::microseconds(1000);

TerminalDecoder decoder;
bool modesOn = false;
bool inputClosed = false;
SteadyClock::time_point lastByte;
SteadyClock::time_point lastIntake;
bool intakeDue = true;  // the idle wait saw input coming, or nothing asked yet

void EnableModes() {
  modesOn = true;
  // modifyOtherKeys 2, mouse buttons and motion in SGR form, and a query
  // for the kitty keyboard protocol (answered only where it exists).
  AddTerminalModes("\x1b[>4;2m\x1b[?1002h\x1b[?1003h\x1b[?1006h", "\x1b[>4;0m\x1b[?1006l\x1b[?1003l\x1b[?1002l");
  TerminalWrite("\x1b[?u");
}

void Intake() {
  ResumeTerminal();
  int fd = TerminalInputFd();
  if (fd < 0 || inputClosed) return;
  const SteadyClock::time_point now = ServiceTime();
  if (!intakeDue && now - lastIntake < kIntakeInterval) return;
  intakeDue = false;
  lastIntake = now;
  if (!modesOn) EnableModes();
  std::vector<InputAction> actions;
  for (int round = 0; round < 4; ++round) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) break;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputClosed = true;
      break;
    }
    lastByte = SteadyClock::now();
    decoder.Feed(std::string_view(buf, size_t(n)), actions);
  }
  if (decoder.Pending() && ServiceTime() - lastByte >= kEscTimeout) decoder.Timeout(actions);
  for (const InputAction& a : actions) {
    if (a.kind == InputAction::KittyAnswer) {
      // Disambiguated keys: Ctrl+I apart from Tab, Esc without a timeout.
      AddTerminalModes("\x1b[>1u", "\x1b[<u");
    }
  }
  ApplyInput(actions);
  SetPointerCell(MouseColumn(), MouseRow(), MousePointerVisible());
}

void TerminalKeyboardStep() {
  Intake();
  KeyboardStep();
}

void TerminalIdleWait() {
  SetPointerCell(MouseColumn(), MouseRow(), MousePointerVisible());
  FlushScreen(true);
  int timeout = IdleWaitMilliseconds(kMaxIdleMs);
  if (decoder.Pending()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kEscTimeout - (SteadyClock::now() - lastByte)).count();
    if (left < timeout) timeout = left < 0 ? 0 : int(left);
  }
  int fd = TerminalInputFd();
  if (fd >= 0 && !inputClosed) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, timeout);
    intakeDue = true;  // what woke the wait is taken at once
  } else {
    ::poll(nullptr, 0, timeout);
  }
}

}  // namespace

void StartTerminalInput() {
  SetServiceProc(ServiceStep::Keyboard, TerminalKeyboardStep);
  SetIdleWait(TerminalIdleWait);
}

}  // namespace host
