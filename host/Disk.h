// The emulated PC's fixed-disk services (int 13h) over image files and block
// devices. The program reaches them through `Int13` with the BIOS register
// conventions; the machine's set-up (the launcher, tests) attaches drives,
// injects faults and reads the call log through the rest of this header.
//
// Every drive is opened read-only. A write is only carried out on a drive
// whose writes the user confirmed (`ConfirmDiskWrite`); until then, and on a
// drive attached with `ro`, writes fail with status 03h (write-protected).
//
// Reads go through a read-ahead window per drive: once the reads run on
// from where the last one ended, the controller reads ahead in large pieces
// and serves the following calls from memory. Each call still gets its own
// status and log entry; injected faults act on the calls as before; a write
// drops what the window holds of its sectors; a read error met while reading
// ahead is not reported for the call, which then reads its own sectors alone,
// so that a one-sector call fails only on a failing sector. The window is dropped whenever
// the program waits idle, so a read after a pause sees the disk as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/DiskCallRing.h"
#include "host/Machine.h"

namespace host {

// The 16-byte disk address packet of functions 42h/43h, with the transfer
// buffer as a host pointer. The size of that buffer goes in Regs::bufferSize.
struct DiskAddressPacket {
  uint8_t size = 16;
  uint8_t reserved = 0;
  uint16_t count = 0;       // in: sectors wanted; out: sectors transferred
  void* buffer = nullptr;
  uint64_t lba = 0;
};

// Offsets in the result buffer of function 48h (passed in Regs::packet; its
// first word holds the buffer's size and must be at least 26).
namespace edd {
constexpr std::size_t Size = 0;            // word
constexpr std::size_t Flags = 2;           // word
constexpr std::size_t Cylinders = 4;       // dword
constexpr std::size_t Heads = 8;           // dword
constexpr std::size_t SectorsPerTrack = 12;  // dword
constexpr std::size_t TotalSectors = 16;   // qword
constexpr std::size_t BytesPerSector = 24; // word
constexpr std::size_t ResultSize = 26;
}  // namespace edd

// int 13h: functions 00h, 02h, 03h, 08h, 41h, 42h, 43h, 48h. DL is the drive.
// Failure sets Regs::carry with the status in AH.
void Int13(Regs& regs);

// The user confirmed a write to `drive`: from now on its writes are carried
// out (the drive is reopened read-write; a block device exclusively, so that
// a disk with a mounted file system is not written under it). False when the
// drive is absent, attached `ro`, or the system refuses write access; writes
// then keep failing with status 03h.
bool ConfirmDiskWrite(uint8_t drive);

// Per-drive options, as given after "DISK:" on the command line
// ("ro,noext,chs=C/H/S,ss=N").
struct DriveOptions {
  bool readOnly = false;        // ro: writes always fail with 03h
  bool noExt = false;           // noext: no extensions, classic calls only
  uint32_t cylinders = 0;       // chs=C/H/S: the geometry function 08h reports
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t sectorSize = 0;      // ss=N: bytes per sector of an image (0: 512)
};

// The largest sectors the program's disk layer reads: ss= takes no more,
// and a block device with larger sectors is not attached.
inline constexpr uint32_t MaxProgramSectorSize = 2048;

// Parses "ro,noext,chs=C/H/S,ss=N" (any subset, comma-separated). On failure
// returns false and says why in `error`.
bool ParseDriveOptions(std::string_view text, DriveOptions& options, std::string& error);

// Attaches an image file or block device as BIOS drive `drive` (00h/01h
// floppies, 80h upwards hard disks). Replaces what was attached there. On
// failure returns false and says why in `error`.
bool AttachDisk(uint8_t drive, const std::string& path, const DriveOptions& options,
                std::string& error);
void DetachDisk(uint8_t drive);
void DetachAllDisks();

// What is attached, for the launcher's drive map.
struct AttachedDrive {
  uint8_t drive = 0;
  std::string path;
  uint64_t sectors = 0;
  uint32_t sectorSize = 0;
  bool blockDevice = false;
  bool readOnly = false;       // attached ro
  bool writable = false;       // writes confirmed and allowed
  bool noExt = false;
  uint32_t cylinders = 0, heads = 0, sectorsPerTrack = 0;  // as function 08h reports
  uint32_t tailBytes = 0;      // an image's bytes after its last whole sector
};
std::vector<AttachedDrive> AttachedDrives();

// Flushes written data of every drive to stable storage.
void SyncDisks();

// Forgets what the read-ahead windows hold (called by the idle wait).
void DropDiskReadAhead();

// ---- For tests ----

// Reset and Parameters faults (functions 00h and 08h) ignore the range.
enum class FaultOp : uint8_t { Read = 1, Write = 2, ReadWrite = 3, Reset = 4, Parameters = 8 };
enum class FaultWhen : uint8_t {
  Always,      // every matching call fails
  FirstTries,  // the first `n` matching calls fail, later ones succeed
  AfterCalls,  // the first `n` matching calls succeed, later ones fail
};
// A fault on the sectors firstLba..lastLba (inclusive) of one drive. Status
// 11h (data corrected) delivers the data and still reports the status.
struct DiskFault {
  uint64_t firstLba = 0;
  uint64_t lastLba = UINT64_MAX;
  FaultOp op = FaultOp::Read;
  uint8_t status = 0x10;
  FaultWhen when = FaultWhen::Always;
  uint32_t n = 0;
};
void AddDiskFault(uint8_t drive, const DiskFault& fault);
void ClearDiskFaults(uint8_t drive);

// Sectors that the medium under a drive cannot read: every read that the
// controller makes of the image and that reaches one of them fails whole
// with EIO, as a disk's request over a bad block does. Unlike DiskFault
// this acts below the controller and its read-ahead.
void AddUnreadableSectors(uint8_t drive, uint64_t firstLba, uint64_t lastLba);

// Read-ahead on (the default) or off, for every drive.
void SetDiskReadAhead(bool on);

// The last calls, oldest first; DiskCallLog().dropped() counts the calls
// that the ring no longer holds.
const DiskCallRing& DiskCallLog();
void ClearDiskCallLog();
// Number of transfers refused because the caller's buffer was too small.
uint32_t DiskGuardRefusals();

}  // namespace host
