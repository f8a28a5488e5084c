#include "shell/MainProgram.h"

void MainProgram() {}
