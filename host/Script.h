// The headless script player: scripted keys, text, mouse and time for a run
// without a terminal. The script advances whenever the program waits with
// nothing to do; an input watchdog ends a run whose script ran out while the
// program still waits.
//
// Commands, one a line ('#' starts a comment):
//   key Alt+X            a key with modifiers (Shift, LShift, RShift, Ctrl,
//                        RCtrl, Alt, RAlt; keys by name or character)
//   type "text"          UTF-8 text through the program's layout (\r Enter,
//                        \t Tab, \e Esc, \" and \\)
//   press LShift         hold or release one modifier key
//   release LShift
//   bytes E0 48 E0 C8    raw set-1 bytes, delivered at once
//   mouse move|down|up X Y [left|right|middle]
//   tick N               the virtual clock moves on N ticks
//   idle N               the program runs N idle turns with no input
//   dump [attributes]    the screen as text to the dump output
//   expect row R "text"  row R must contain text, else the run fails
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Exit statuses of a headless run that did not end by itself.
constexpr int ScriptRanOutStatus = 3;
constexpr int ScriptFailedStatus = 4;

class Script {
 public:
  // Parses a script; false with a message naming the line on an error.
  bool Load(std::string_view text, std::string& error);

  // One idle wait of the program: runs commands up to the next one that
  // gives the program input or time. False when the script has run out.
  bool Step();
  bool Finished() const { return next_ >= lines_.size() && idleLeft_ == 0; }
  // The failure of an `expect` (empty while all held).
  const std::string& Failure() const { return failure_; }

  // Where `dump` writes (a file, stdout, or a test's collector).
  std::function<void(const std::string&)> dumpSink;

 private:
  bool Run(const std::string& line);

  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  int idleLeft_ = 0;
  int stalled_ = 0;
  uint8_t mouseButtons_ = 0;
  std::string failure_;
};

// The screen dump: a header with the size and cursor, then the rows (with
// their attribute runs when asked).
std::string ScriptDump(bool attributes = false);

// Makes `script` the machine's input: the virtual clock, its steps in the
// idle wait, and at its end `onEnd` (by default: the dump, the exit chain,
// exit status 3; 4 when an expectation failed). The script must outlive the
// run.
void StartScript(Script& script, std::function<void()> onEnd = {});

// Parses one key name such as "Alt+X", "Ctrl+Shift+F5", "Enter", "Up":
// set-1 scan code, E0 flag and modifier bits. False for an unknown name.
bool ParseKeyName(std::string_view name, uint8_t& scan, bool& extended, uint8_t& mods);

}  // namespace host
