// The program's small modal forms: the NTFS mount parameters, a sector
// range, a file name (with or without a note), a file to open and the search
// text. Each returns CmdOk or CmdCancel (CmdCancel also when the form cannot
// be built, with nothing shown), writes the values back only on CmdOk, and is
// gone when it returns.
#pragma once

#include <cstdint>
#include <span>

#include "ntfs/NtfsVolumeParams.h"

// The longest file name the name forms take.
constexpr uint16_t MaxNameText = 259;

// The eight mount parameters, one line each; with `corrected` a line says
// that the values were corrected. The focus starts on "&OK".
uint16_t RunMountNtfsDialog(NtfsVolumeParams& params, bool corrected);

// First sector and sector count; the focus starts on the count.
uint16_t RunSelectSectorsDialog(int32_t& first, int32_t& count);

// Text forms. `text` is the caller's NUL-terminated text and its whole
// buffer: at most min(MaxNameText, text.size() - 1) characters are taken
// (the buffer's last byte is always made a NUL). The focus starts on the
// line.
uint16_t StringInputBox(const char* title, const char* prompt, std::span<char> text);
uint16_t StringInputBoxWithNote(const char* title, const char* prompt, const char* note,
                                std::span<char> text);
uint16_t RunOpenFileDialog(std::span<char> name);
// At most maxLen characters (and no more than the buffer holds); the
// check box "Case &sensitive" starts as caseSensitive and is stored back
// (1 or 0) on CmdOk.
uint16_t RunSearchStringDialog(std::span<char> text, uint16_t maxLen, uint8_t& caseSensitive);
