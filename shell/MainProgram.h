#pragma once

// The program's main block: start-up, the main loop and shut-down.
void MainProgram();
