#include "host/Launcher.h"

#include "host/Machine.h"
#include "host/Terminal.h"

namespace host {

[[noreturn]] void Launch(int, char**, const char*, ProgramMain programMain) {
  if (!StartTerminal()) Exit(1);
  programMain();
  Exit(0);
}

}  // namespace host
