// Small conversions between on-disk data and the screen: upper-casing in
// code page 866, fitting file names into a column, UTF-16 to code page 866
// and byte-range comparison. All work on the caller's buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The upper-case map of code page 866: Latin and Cyrillic small letters to
// their capitals, both forms of yo to capital ie, and FFh to 00h.
extern const std::array<uint8_t, 256> kUpperCaseTable;

// Replaces each of the count bytes by its upper-case form, in place.
void FoldCase(void* buffer, std::size_t count);

// name fitted to maxLen (at least 8) characters with "...", keeping an
// extension of up to five characters; dest holds maxLen + 1 bytes.
void ShortenFileName(char* dest, const char* name, uint16_t maxLen);

// count UTF-16 units to count bytes: a unit below 100h becomes its low
// byte, any other 80h + its index in table (the 128 characters of bytes
// 80h-FFh of the target code page, e.g. host::kCp866Unicode.data() + 128),
// or "." when the table lacks it.
void Utf16ToOem(const char16_t* source, uint8_t* dest, const char16_t* table, std::size_t count);

// 0 when the count bytes are equal; else, at the first difference compared
// as signed bytes, 1 when b's is greater and -1 when it is smaller.
int16_t CompareBytes(const void* a, const void* b, std::size_t count);
