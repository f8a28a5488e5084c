// InputBox: asks for one value in a small centred dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Shows data (dataSize bytes) through format in an input line of maxLen
// characters under label; reads it back unless the user cancels. Returns
// CmdOk or CmdCancel (also when the dialog cannot be built). With "%S" the
// caller's text must hold maxLen + 1 bytes; pass its capacity, as a maxLen
// of 0 is taken from the size of the reference (20 characters).
uint16_t InputBox(const char* title, const char* label, const char* format, uint16_t maxLen,
                  uint8_t dataSize, std::span<std::byte> data);

template <class T>
uint16_t InputBox(const char* title, const char* label, const char* format, uint16_t maxLen,
                  T& value) {
  static_assert(sizeof(T) <= 64);
  return InputBox(title, label, format, maxLen, uint8_t(sizeof(T)),
                  std::as_writable_bytes(std::span<T, 1>(&value, 1)));
}
