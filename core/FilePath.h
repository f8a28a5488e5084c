// Path helpers of the file dialogs. Paths use this platform's separator "/".
#pragma once

#include <cstddef>

constexpr char PathSeparator = '/';
constexpr std::size_t PathBufferSize = 260;  // buffers AddBackslash may extend

// The part of path behind its last separator, or the whole path; the result
// points into path.
const char* ExtractFileName(const char* path);
char* ExtractFileName(char* path);
// The text behind the last "." of the file name (without the dot), or the
// empty text at the end of path when the file name has no ".".
const char* ExtractExtension(const char* path);
char* ExtractExtension(char* path);
// Appends the separator to a path held in a buffer of PathBufferSize bytes.
// False for nil and for a path of 259 characters or more (unchanged); true,
// unchanged, for an empty path or one that already ends in the separator.
bool AddBackslash(char* path);
