// The headless screen: the text video memory dumped as UTF-8 rows (code page
// 866 through the program's one table), optionally with attribute runs.
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum DumpFlags : unsigned {
  DumpTrimmed = 0,         // trailing blanks of each row dropped
  DumpAttributes = 1,      // after each row a line "@ 1F*10 07*70": attribute*count runs
  DumpKeepTrailing = 2,    // rows keep their full width
};

// All rows, each ended by "\n".
std::string DumpScreen(unsigned flags = DumpTrimmed);
// One row's text; empty when y is off the screen.
std::string DumpRow(int y, bool keepTrailing = false);
// One row's attribute runs as "1F*10 07*70" (hex attribute, decimal count).
std::string DumpRowAttributes(int y);
// The cell at (x, y); 0 off the screen.
uint16_t ScreenCell(int x, int y);

}  // namespace host
