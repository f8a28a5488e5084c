// brindemar-fat: sets up the emulated PC from the command line and runs the
// program's main block.
#include "fatui/FatShellEdition.h"
#include "host/Launcher.h"
#include "host/TerminalInput.h"
#include "shell/MainProgram.h"

int main(int argc, char** argv) {
  host::AddKeySubstituteHelp();
  InstallFatShellEdition();
  host::Launch(argc, argv, "brindemar-fat", MainProgram);
}
