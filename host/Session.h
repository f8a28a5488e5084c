// A run of the program on this machine: the clock, keyboard and mouse, and
// either the terminal (its screen and its input) or a headless run.
//
// Headless runs are chosen by the environment, never by the program's
// command line: HOST_HEADLESS=1 or HOST_SCRIPT=FILE (the script player's
// input), HOST_SCREEN=COLSxROWS (default 80x25), HOST_DUMP=FILE (where
// `dump` and the final dump go; default standard output).
#pragma once

namespace host {

// The devices every run has: clock, keyboard controller, int 16h, mouse.
void InstallInputDevices();

class Script;

// In-process headless run for tests: a text mode of columns x rows with no
// terminal, the input devices reset, the virtual clock, and `script` as the
// input (see StartScript: its end is a failed run). The script must outlive the run.
void StartHeadlessSession(Script& script, int columns = 80, int rows = 25);

// Starts the run's input and screen; false (with a message on stderr, led by
// `programName` when given) when neither a terminal nor a valid headless
// set-up is available.
bool StartSession(const char* programName = nullptr);

}  // namespace host
