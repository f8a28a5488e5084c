// ScanText: reads the fields of an input text back through the same kind of
// format text FormatText uses, storing them into the argument block.
//
// Field: "%" [separator: blank ' , ?] ["-"] [width] [size: h l I] letter,
// letters d i u x S c #. Blanks, "*" and "?" in the format skip input.
#pragma once

#include <cstdint>

#include "core/FormatArgs.h"

// 0 when the whole format was used; otherwise the number of fields stored
// before the scan stopped, or -1 when none was stored. Values go to the
// block at the read position; an "S" slot holds the address of the
// destination text. A field that does not fit in the block stops the scan.
int16_t ScanText(const char* input, const char* format, ArgSpan args);
