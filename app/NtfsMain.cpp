// brindemar-ntfs: sets up the emulated PC from the command line and runs the
// program's main block.
#include "host/Launcher.h"
#include "host/TerminalInput.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsRecoveryName.h"
#include "ntfsui/NtfsShellEdition.h"
#include "shell/MainProgram.h"

int main(int argc, char** argv) {
  host::AddKeySubstituteHelp();
  InstallNtfsRecordRefOpener();
  InstallNtfsRecoveryName();
  InstallNtfsShellEdition();
  host::Launch(argc, argv, "brindemar-ntfs", MainProgram);
}
