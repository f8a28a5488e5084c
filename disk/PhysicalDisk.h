// One opened BIOS drive: its geometry, the int 13h access mode, a
// most-recently-used cache of one-sector buffers, and the partition list
// hung on it. Every byte the program reads from or writes to a disk passes
// through here.
#pragma once

#include <array>
#include <cstdint>

#include "disk/DriveTable.h"
#include "disk/IoRequest.h"

struct PartitionList;

// Result of the transfers: 0 success, 1..FFh the BIOS status byte, or one of
// the program's own codes below.
using DiskStatus = uint16_t;
constexpr DiskStatus DiskOk = 0;
constexpr DiskStatus DiskInvalidSector = 0x200;    // outside the disk or not addressable
constexpr DiskStatus DiskInternalError = 0x7F00;   // access mode other than 0 or 1
constexpr DiskStatus DiskSlotWriteFailed = 0x8100; // writing a cache slot failed
constexpr DiskStatus DiskNoWriteSlot = 0x8200;     // no slot 0 for a write

// LastError: (status << 16) | one of these.
constexpr uint32_t DiskReadFailed = 1;
constexpr uint32_t DiskWriteFailed = 2;

constexpr uint16_t DiskCheckWord = 0xAA55;
constexpr int MaxCacheSlots = 128;
constexpr int MinCacheSlots = 2;
constexpr int InitialCacheSlots = 32;

struct CacheSlot {
  int32_t Lba = -1;            // sector held, -1 when empty
  uint8_t* Buffer = nullptr;   // SectorSize bytes, owned by the slot
  uint8_t Failed = 0;          // the last read into this slot failed (buffer holds zeros)
  DiskStatus Status = 0;       // status of the last read into this slot
};

struct PhysicalDisk {
  uint32_t Cylinders = 0;
  uint16_t Heads = 0;            // logical geometry, for showing C/H/S
  uint16_t SectorsPerTrack = 0;
  uint16_t SectorSize = 0;
  int32_t TotalSectors = 0;      // bounds every transfer
  uint8_t BiosDrive = 0;
  uint8_t AccessMode = 0;
  BiosDriveGeometry BiosGeometry; // the classic calls convert sector numbers with this
  EddBuffer EddParams;
  uint8_t IsHardDisk = 0;
  std::array<CacheSlot, MaxCacheSlots> Slots{};  // first SlotCount used, most recent first
  int16_t SlotCount = 0;
  uint8_t WritePending = 0;      // slot 0 holds a sector about to be written
  uint32_t LastError = 0;
  uint16_t CheckWord = 0;
  PartitionList* DiskPartitions = nullptr;  // owned by the partition model
};

// Status of the last int 13h call that the program made.
extern DiskStatus LastBiosStatus;

PhysicalDisk* CreateDisk(const DriveInfo& info);
void FreeDisk(PhysicalDisk* disk);
void SetCacheSize(PhysicalDisk* disk, int n);

// Raw, uncached transfer of `count` sectors (op 2 read, 3 write). `buffer`
// must hold count * SectorSize bytes. A read that fails leaves zeros in all
// of them, one cut at the disk's end zeros past it.
DiskStatus ReadWriteSectors(int op, PhysicalDisk* disk, int32_t lba, int32_t count, void* buffer);

// Cached read of `count` bytes that start `byteOffset` bytes after the start
// of sector `lba`. Failed sectors and sectors beyond the end read as zeros;
// the result is the status of the last failed sector touched.
DiskStatus ReadDiskBytes(PhysicalDisk* disk, int32_t lba, uint32_t byteOffset, void* dest,
                         uint16_t count);
// Whole sectors as ReadDiskBytes reads them, for a long read: straight from
// the disk in calls of up to 127 sectors, past the sector cache (which a
// long read would only flush). A call that fails, and a part beyond the
// disk's end, are read again sector by sector through the cache, so a
// failed sector reads as zeros with its status there too; the result is
// ReadDiskBytes's.
DiskStatus ReadDiskSectors(PhysicalDisk* disk, int32_t lba, int32_t count, void* dest);

// Cached write of the same form; each touched sector is written at once.
// A drive takes writes only once the user has confirmed a write to it
// (host::ConfirmDiskWrite); until then they fail with status 03h.
DiskStatus WriteDiskBytes(PhysicalDisk* disk, int32_t lba, uint32_t byteOffset, const void* src,
                          uint16_t count);
// Writes one whole sector (SectorSize bytes from `buffer`) through the cache.
bool WriteDiskSector(PhysicalDisk* disk, int32_t lba, const void* buffer);
// Writes `count` whole sectors from `src` in as few calls as the BIOS takes
// (one up to 127 sectors), so that a structure spanning sectors, such as an
// MFT record guarded by its update sequence, reaches the disk in one
// transfer; cached copies of those sectors follow (or are dropped when the
// write fails).
DiskStatus WriteDiskSectors(PhysicalDisk* disk, int32_t lba, int32_t count, const void* src);
// Drops the cached copy of a sector and reads it again.
DiskStatus RereadDiskSector(PhysicalDisk* disk, int32_t lba);

// The cache's inner operations.
int LookupCacheSlot(PhysicalDisk* disk, int32_t lba, bool load);
bool ReadCacheSlot(PhysicalDisk* disk, int index);
DiskStatus FlushCache(PhysicalDisk* disk);

// True when a buffer at `physicalAddress` of `size` bytes reaches or crosses a
// 64 KB boundary, so that the BIOS's DMA cannot use it.
bool CrossesDma64k(uint32_t physicalAddress, uint32_t size);

// The logical cylinder/head/sector (sector from 1) of `lba`.
void LbaToChs(const PhysicalDisk* disk, int32_t lba, uint32_t& cylinder, uint8_t& head,
              uint8_t& sector);

const char* DiskErrorText(DiskStatus status);
// Name of a partition system id, or nullptr when it has none.
const char* PartitionTypeName(uint8_t systemId);

// Writes n zero bytes at the request's buffer and advances it; returns 0.
int ZeroFill(IoRequest& request, uint32_t n);
