// Names of recovery files: the proposal made from a file's $FILE_NAME, and
// the names of the continuation files that take over when the target disk
// fills up (NAME, NAME.001, NAME.002, ...). Names are paths of this
// platform (core/FilePath.h) of at most 259 characters, held in buffers of
// PathBufferSize bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The file name of a $FILE_NAME value (`value` is the bytes of it that were
// read), converted to code page 866 and made safe to use as the last part
// of a path: characters that no file name may hold (path separators, ":",
// control codes and "*?\"<>|") become "_", and so does a name made of dots
// only. The length byte is believed only as far as the bytes read hold
// characters. False, with name empty, when no character remains; name gets
// at most name.size() - 1 characters and a NUL.
bool RecoveryNameFromFileName(std::span<const uint8_t> value, std::span<char> name);

// Writes the digits of continuation file n (n >= 1: 001, 002, ... 999,
// 1000, ...) into name, in place:
//  - n = 1: NAME becomes NAME.001 (no extension and a name of at most 8
//    characters); AB.TXT becomes AB.001 (a name of at most 9 characters
//    with an extension of at most 3); otherwise the digits are appended
//    (LONGNAME.TEXT becomes LONGNAME.TEXT001) while the path stays under
//    248 characters, and replace its last three characters beyond that.
//  - n >= 2: the number of file n - 1 at the end of the name is replaced
//    (NAME.001 becomes NAME.002, NAME.999 NAME.1000, NAME.1000 NAME.1001);
//    a name that does not end in it (the user typed another) has its last
//    three characters replaced.
// A name part of fewer than three characters is replaced from its start.
// The result never exceeds 259 characters.
void FormContinuationName(char* name, int32_t n);

// The next continuation name after the file `name` filled up: n is
// advanced and its name formed in place; a number whose name would be that
// of the full file or of the recovery's first file (firstName) is passed
// over, so that no earlier part is overwritten by its successor (a first
// file named X.001 continues in X.002).
void NextContinuationName(char* name, int32_t& n, const char* firstName);
