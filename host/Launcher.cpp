#include "host/Launcher.h"

#include "host/Machine.h"

namespace host {

[[noreturn]] void Launch(int, char**, const char*, ProgramMain programMain) {
  programMain();
  Exit(0);
}

}  // namespace host
