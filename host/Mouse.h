// The mouse driver, int 33h functions 0 to 4, fed by terminal mouse reports
// (or a script). Positions are in pixels: cell x 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/Machine.h"

namespace host {

void Int33(Regs& regs);

// Whether a mouse is configured (fn 0 answers FFFFh); on by default.
void SetMousePresent(bool present);
// Back to the state before any reset: no reports, pointer at (0, 0).
void ResetMouseDriver();

// A report of the pointer's cell and button bits (bit 0 left, bit 1 right,
// bit 2 middle). Function 3 takes at most one report per call, so a press
// and its release are never seen as one reading.
void QueueMouseReport(int16_t column, int16_t row, uint8_t buttons);
std::size_t PendingMouseReports();

// The driver's state as the renderer draws its pointer overlay.
bool MousePointerVisible();
int16_t MouseColumn();
int16_t MouseRow();
uint8_t MouseButtons();

}  // namespace host
