// The scan form of a field's format: the format that the text of a field
// being edited is shown with and read back with (ScanText). The display
// width goes (a number is typed without its padding), a trailing literal
// goes ("%hxh" is typed without the "h"), and a raw-byte field keeps its
// width ("%-8c" stays a field of eight bytes).
#pragma once

#include <span>

// Copies `format` into `out` reduced: after its first "%", a "-" and the
// digits after it stay; otherwise the digits directly after "%" are
// removed; a size letter (I, b, h, l) followed by one of b d i o u x stays
// with that letter; the text ends right after the conversion letter. False,
// with `out` empty, when the format is nil or does not fit in `out`.
bool ReduceScanFormat(const char* format, std::span<char> out);
