// The transfer request of the file-system data calls: the callee moves or
// zero-fills bytes at `Buffer`, advancing it by the bytes handled, and says
// in `Count` how many bytes it transferred.
#pragma once

#include <cstdint>

struct IoRequest {
  uint8_t Write = 0;          // 0 read, 1 write
  uint8_t* Buffer = nullptr;  // caller's memory, advanced by the callee
  uint16_t Count = 0;         // in: bytes wanted; out: bytes transferred
};
