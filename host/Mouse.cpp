/*
 * Answers a polling program from a queue of pointer reports. Reports wait in order until function
 * 3 takes the oldest and copies it into the shared position and buttons, which the getters expose.
 */
#include "host/Mouse.h"

#include <algorithm>
#include <deque>

namespace host {
namespace {

struct Report {
  int16_t column, row;
  uint8_t buttons;
};

bool present = true;
bool wasReset = false;
int showCounter = -1;
int16_t column = 0, row = 0;
uint8_t buttons = 0;
std::deque<Report> reports;

int Columns() {
  uint16_t c = BdaWord(bda::Columns);
  return c ? c : 80;
}
// The BIOS data holds the last row's index: 24 gives 25 rows, and 0 falls back to 25.
int Rows() { return BdaByte(bda::RowsMinusOne) ? BdaByte(bda::RowsMinusOne) + 1 : 25; }

void Clamp() {
  column = int16_t(std::clamp<int>(column, 0, Columns() - 1));
  row = int16_t(std::clamp<int>(row, 0, Rows() - 1));
}

}  // namespace

void SetMousePresent(bool on) { present = on; }

void ResetMouseDriver() {
  wasReset = false;
  showCounter = -1;
  column = row = 0;
  buttons = 0;
  reports.clear();
}

void QueueMouseReport(int16_t col, int16_t r, uint8_t b) {
  reports.push_back({col, r, b});
  NoteActivity();
}

std::size_t PendingMouseReports() { return reports.size(); }

bool MousePointerVisible() { return present && wasReset && showCounter >= 0; }
int16_t MouseColumn() { return column; }
int16_t MouseRow() { return row; }
uint8_t MouseButtons() { return buttons; }

void Int33(Regs& regs) {
  if (!present) {
    if (regs.ax == 0) regs.ax = 0;
    return;
  }
  switch (regs.ax) {
    case 0:  // reset
      wasReset = true;
      showCounter = -1;
      buttons = 0;
      regs.ax = 0xFFFF;
      regs.bx = 2;
      break;
    case 1:  // show
      // The counter stops at 0, so extra shows are not saved up: show, show, hide leaves -1,
      // hidden. Two hides from 0 need two shows.
      if (showCounter < 0) ++showCounter;
      break;
    case 2:  // hide
      --showCounter;
      break;
    case 3:  // state: one queued report at most
      if (!reports.empty()) {
        Report report = reports.front();
        reports.pop_front();
        column = report.column;
        row = report.row;
        buttons = report.buttons;
        // Clamped when taken, not when queued, so the limits are those of the current text mode.
        Clamp();
      }
      regs.bx = buttons;
      regs.cx = uint16_t(column * 8);
      regs.dx = uint16_t(row * 8);
      break;
    case 4:  // set position (pixels)
      // The division drops the place within the cell: 639 gives column 79, which function 3
      // returns as 632.
      column = int16_t(int16_t(regs.cx) / 8);
      row = int16_t(int16_t(regs.dx) / 8);
      Clamp();
      break;
    default:
      break;
  }
}

}  // namespace host
