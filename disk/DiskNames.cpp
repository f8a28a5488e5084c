// Texts of the BIOS disk errors and names of partition system ids.
#include "disk/PhysicalDisk.h"

#include <cstring>

// Turns disk status codes and partition system ids into fixed texts, and zero-fills a stretch of a
// transfer request. Both lookups are plain switches returning string literals, so the results are
// never freed or altered. They treat an unlisted value differently: a status gets a generic text,
// while an id gets nullptr, which the caller must test for before printing.
const char* DiskErrorText(DiskStatus status) {
  switch (status) {
    case 0x00: return "no error on last operation";
    case 0x01: return "bad command: invalid request to controller";
    case 0x02: return "bad address mark";
    case 0x03: return "write protect: attempted to write on write-protected diskette";
    case 0x04: return "sector ID bad or not found.";
    case 0x05: return "reset failed [AT]";
    case 0x06: return "door opened";
    case 0x08: return "DMA failure";
    case 0x09: return "DMA overrun: attempted to write across a 64K-byte boundary.";
    case 0x0B: return "bad track flag encountered [AT]";
    case 0x10: return "bad CRC: invalid CRC when data checked.";
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the A
    // of AT would be read as part of \xDD.
    case 0x11: return "data corrected: recoverable error found/corrected by ECC algorithm \xDD" "AT\xDE";
    case 0x20: return "controller failure";
    case 0x40: return "bad seek. requested track not found";
    case 0x80: return "time out. drive did not respond";
    case 0xAA: return "drive not ready [AT]";
    case 0xBB: return "undefined error [AT]";
    case 0xFF: return "sense operation failed [AT]";
    // This code and 0x7F00 do not fit the single status byte of int 13h, so DiskStatus has to stay
    // wider than a byte.
    case 0x200: return "Invalid sector number";
    case 0x7F00: return "Internal programm error";
    default: return "unknown disk error";
  }
}

const char* PartitionTypeName(uint8_t id) {
  switch (id) {
    case 0x01: case 0x11: case 0xC1: case 0xE1: return "FAT12";
    case 0x04: case 0x06: case 0x14: case 0x16: case 0x86: case 0xC4: case 0xE4: return "FAT16";
    case 0x05: return "DOSEXT";
    case 0x07: case 0x17: case 0x87: case 0xC7: return "NTFS";
    case 0x0B: case 0x1B: return "FAT32";
    case 0x0C: case 0x1C: return "FAT32x";
    case 0x0E: return "FAT16x";
    case 0x0F: return "EXTx";
    default: return nullptr;
  }
}

// Moves Buffer past the n cleared bytes, so a following transfer continues behind them; Count is
// left as it was. With n = 0 nothing is written.
int ZeroFill(IoRequest& request, uint32_t n) {
  if (n) std::memset(request.Buffer, 0, n);
  request.Buffer += n;
  return 0;
}
