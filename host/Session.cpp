/*
 * Starts a run on either a terminal or a script, chosen from environment variables. StartSession
 * installs the input devices, then either takes the headless path, which sets the text mode before
 * loading and starting the script, or opens the terminal and then its input. A failed step ends
 * the start with false.
 */
#include "host/Session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/Clock.h"
#include "host/Keyboard.h"
#include "host/Mouse.h"
#include "host/Script.h"
#include "host/Terminal.h"
#include "host/TerminalInput.h"

namespace host {
namespace {

// Static, since it must outlive the run started on it.
Script script;
std::string dumpPath;

void WriteDump(const std::string& text) {
  if (dumpPath.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  // Reopened in append mode for each dump, so earlier dumps stay in the file.
  std::ofstream out(dumpPath, std::ios::app);
  out << text;
}

bool StartHeadlessRun(const std::string& who) {
  int columns = 80, rows = 25;
  if (const char* size = std::getenv("HOST_SCREEN")) {
    // 132x50 passes; 0x25 and 300x50 are refused.
    if (std::sscanf(size, "%dx%d", &columns, &rows) != 2 || columns < 1 || rows < 1 || columns > 255 ||
        rows > 255) {
      std::fprintf(stderr, "%sHOST_SCREEN must look like 132x50\n", who.c_str());
      return false;
    }
  }
  StartHeadless(columns, rows);
  if (const char* dump = std::getenv("HOST_DUMP")) dumpPath = dump;
  std::string text;
  if (const char* path = std::getenv("HOST_SCRIPT")) {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "%scannot read the script %s\n", who.c_str(), path);
      return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::string error;
  // Without HOST_SCRIPT the text is empty and still goes through Load.
  if (!script.Load(text, error)) {
    std::fprintf(stderr, "%sscript: %s\n", who.c_str(), error.c_str());
    return false;
  }
  script.dumpSink = WriteDump;
  StartScript(script);
  return true;
}

}  // namespace

void InstallInputDevices() {
  InstallClock();
  InstallKeyboard();
  ResetMouseDriver();
}

void StartHeadlessSession(Script& run, int columns, int rows) {
  StartHeadless(columns, rows);
  InstallInputDevices();
  ResetKeyboard();
  StartScript(run);
}

bool StartSession(const char* programName) {
  InstallInputDevices();
  std::string who = programName ? std::string(programName) + ": " : std::string();
  const char* headless = std::getenv("HOST_HEADLESS");
  // An empty or "0" HOST_HEADLESS does not count, but HOST_SCRIPT counts once set, even to
  // nothing.
  if ((headless && *headless && std::string(headless) != "0") || std::getenv("HOST_SCRIPT"))
    return StartHeadlessRun(who);
  if (!StartTerminal(programName)) return false;
  StartTerminalInput();
  return true;
}

}  // namespace host
