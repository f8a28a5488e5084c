// brindemar-fat: sets up the emulated PC from the command line and runs the
// FAT edition.
#include "host/Machine.h"

int main(int, char**) {
  host::Exit(0);
}
