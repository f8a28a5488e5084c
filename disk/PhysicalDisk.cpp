/*
 * Carries sectors between memory and a BIOS drive, by cylinder/head/sector calls or by extended
 * calls as AccessMode selects. Both transfer functions sit under ReadWriteSectors, which bounds
 * the range, splits long requests and turns failed reads into zeros. Above it lies a
 * recency-ordered array of one-sector slots: byte reads copy out of slots, while byte writes fill
 * slot 0, set WritePending and flush at once. Multi-sector reads and writes go past the slots, and
 * the write then updates or drops the copies it overlaps. CreateDisk must come first, since the
 * raw transfer rejects a disk without its check word.
 */
#include "disk/PhysicalDisk.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/MemBlock.h"
#include "disk/BiosDisk.h"
#include "core/MessageLine.h"
#include "host/Disk.h"
#include "host/Heap.h"

namespace {

constexpr int ReadOp = 2;
constexpr int WriteOp = 3;
// Sectors per BIOS call: what the classic calls can count in AL and what
// every extended BIOS accepts.
constexpr int32_t MaxSectorsPerCall = 127;

// Guards the raw transfer. The word is set as CreateDisk's last step and cleared by FreeDisk, so a
// null or unfinished disk raises run-time error 111.
void CheckDisk(const PhysicalDisk* disk) {
  if (disk == nullptr || disk->CheckWord != DiskCheckWord) host::RunTimeError(111);
}

bool Reset(uint8_t drive) {
  host::Regs r;
  r.setAh(0x00);
  r.setDl(drive);
  return CallBios(r);
}

// Packs the address into the int 13h registers; `sector` comes in 0-based and goes out 1-based. CL
// holds the sector in its low six bits and cylinder bits 8-9 in its top two: cylinder 600 (258h)
// with sector 4 gives CH = 58h and CL = 85h.
DiskStatus ClassicCall(int op, PhysicalDisk* disk, uint32_t cylinder, uint32_t head,
                       uint32_t sector, int32_t count, uint8_t* buffer) {
  host::Regs r;
  r.setAh(uint8_t(op));
  r.setAl(uint8_t(count));
  r.setCh(uint8_t(cylinder));
  r.setCl(uint8_t(((sector + 1) & 0x3F) | ((cylinder >> 2) & 0xC0)));
  r.setDh(uint8_t(head));
  r.setDl(disk->BiosDrive);
  r.buffer = buffer;
  r.bufferSize = std::size_t(count) * disk->SectorSize;
  return CallBios(r) ? 0 : r.ah();
}

// Converts with the BIOS geometry, not the logical one kept for display. With 255 heads and 63
// sectors, lba 20000 gives cylinder 1, rest 3935, head 62 and 0-based sector 29.
DiskStatus ClassicTransfer(int op, PhysicalDisk* disk, int32_t lba, int32_t count,
                           uint8_t* buffer) {
  uint32_t heads = disk->BiosGeometry.Heads;
  uint32_t sectors = disk->BiosGeometry.SectorsPerTrack;
  if (heads == 0 || sectors == 0) return DiskInvalidSector;
  uint32_t perCylinder = heads * sectors;
  uint32_t cylinder = uint32_t(lba) / perCylinder;
  uint32_t rest = uint32_t(lba) % perCylinder;
  uint32_t head = rest / sectors;
  uint32_t sector = rest - head * sectors;  // 0-based
  // The registers have ten bits for the cylinder and six for the 1-based sector, so larger values
  // would be cut and address another place on the disk.
  if (cylinder > 1023 || sector >= 63) return DiskInvalidSector;
  DiskStatus status = ClassicCall(op, disk, cylinder, head, sector, count, buffer);
  if (status == 0) return 0;
  // Only status 06h is tried again. The grouped codes return as they are; other failures reset the
  // drive but still report the first status.
  switch (status) {
    case 0x06:  // door opened: the medium may have changed; once more after a reset
      Reset(disk->BiosDrive);
      return ClassicCall(op, disk, cylinder, head, sector, count, buffer);
    case 0x01: case 0x08: case 0x09: case 0x11: case 0xAA:
      return status;
    default:
      Reset(disk->BiosDrive);
      return status;
  }
}

// Passes the sector number itself in a packet, so neither the geometry nor the 1023-cylinder limit
// applies here.
DiskStatus ExtendedTransfer(int op, PhysicalDisk* disk, int32_t lba, int32_t count,
                            uint8_t* buffer) {
  host::DiskAddressPacket packet;
  packet.count = uint16_t(count);
  packet.buffer = buffer;
  packet.lba = uint64_t(uint32_t(lba));
  host::Regs r;
  r.setAh(uint8_t(op == ReadOp ? 0x42 : 0x43));
  r.setAl(0);
  r.setDl(disk->BiosDrive);
  r.packet = &packet;
  r.bufferSize = std::size_t(count) * disk->SectorSize;
  return CallBios(r) ? 0 : r.ah();
}

// MoveToFront shifts slots with memmove, which is valid only while the type stays trivially
// copyable.
static_assert(std::is_trivially_copyable_v<CacheSlot>);

// Rotates one slot forward and keeps the order of the others: from 3 to 1, the slots at 1 and 2
// move to 2 and 3. Buffers travel with their slots, so a CacheSlot reference held across this call
// may then describe another sector.
void MoveToFront(PhysicalDisk* disk, int from, int to) {
  if (from <= to) return;
  CacheSlot slot = disk->Slots[std::size_t(from)];
  std::memmove(&disk->Slots[std::size_t(to) + 1], &disk->Slots[std::size_t(to)], std::size_t(from - to) * sizeof(CacheSlot));
  disk->Slots[std::size_t(to)] = slot;
}

}  // namespace

// Adds the offset within the 64 KB page to the size, in 64 bits so the sum cannot wrap. A buffer
// ending exactly on the boundary counts too: FE00h + 200h = 10000h is true, FC00h + 200h is false.
bool CrossesDma64k(uint32_t physicalAddress, uint32_t size) {
  return (physicalAddress & 0xFFFF) + uint64_t(size) >= 0x10000;
}

PhysicalDisk* CreateDisk(const DriveInfo& info) {
  // Refuses early when memory is short: with 512-byte sectors more than 20480 bytes must be free.
  if (int64_t(MemAvail()) <= 32 * int64_t(info.SectorSize) + 4096) return nullptr;
  void* block = MemAlloc(int32_t(sizeof(PhysicalDisk)));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(PhysicalDisk));
  auto* disk = new (block) PhysicalDisk;
  disk->Cylinders = info.Cylinders;
  disk->Heads = info.Heads;
  disk->SectorsPerTrack = info.SectorsPerTrack;
  disk->SectorSize = info.SectorSize;
  disk->TotalSectors = info.TotalSectors;
  disk->BiosDrive = info.BiosDrive;
  disk->AccessMode = info.AccessMode;
  disk->BiosGeometry = info.BiosGeometry;
  disk->EddParams = info.EddParams;
  disk->IsHardDisk = info.IsHardDisk;
  // Needs SectorSize set already, because it sizes the buffers. It may deliver fewer slots than
  // asked for, hence the check that follows.
  SetCacheSize(disk, InitialCacheSlots);
  // A disk is never used with fewer slots than the cache's design minimum.
  if (disk->SlotCount < MinCacheSlots) {
    FreeDisk(disk);
    return nullptr;
  }
  disk->CheckWord = DiskCheckWord;
  return disk;
}

// Does nothing while a partition list is still attached, so the list must be detached first or the
// disk stays allocated. CreateDisk also uses this to undo a disk with too few slots.
void FreeDisk(PhysicalDisk* disk) {
  if (disk == nullptr || disk->DiskPartitions != nullptr) return;
  for (int i = 0; i < disk->SlotCount; ++i) {
    if (disk->Slots[std::size_t(i)].Buffer) MemFree(disk->Slots[std::size_t(i)].Buffer);
  }
  disk->SlotCount = 0;
  disk->CheckWord = 0;
  disk->~PhysicalDisk();
  MemBlock block = disk;
  MemFree(block);
}

// Grows or shrinks the slot array to n, held within 2 to 128. Growing can stop short of n when
// memory runs out, so callers must look at SlotCount for the result.
void SetCacheSize(PhysicalDisk* disk, int n) {
  n = std::clamp(n, MinCacheSlots, MaxCacheSlots);
  int used = disk->SlotCount;
  if (n > used) {
    int end = used;
    int good = used;
    // `end` counts buffers allocated and `good` those the DMA can use. Growth stops before free
    // memory would fall below 16384 bytes after the next buffer.
    while (good < n && end < MaxCacheSlots &&
           int64_t(MemAvail()) >= int64_t(disk->SectorSize) + 16384) {
      auto* buffer = static_cast<uint8_t*>(MemAlloc(disk->SectorSize));
      if (buffer == nullptr) break;
      disk->Slots[std::size_t(end++)] = {-1, buffer, 0, 0};
      if (!CrossesDma64k(host::PhysicalAddress(buffer), disk->SectorSize)) ++good;
    }
    // Buffers the DMA cannot use were held only so that the allocation moved
    // past them; free them now and close the used slots up.
    int kept = used;
    for (int i = used; i < end; ++i) {
      CacheSlot& slot = disk->Slots[std::size_t(i)];
      if (CrossesDma64k(host::PhysicalAddress(slot.Buffer), disk->SectorSize)) {
        MemFree(slot.Buffer);
        slot = CacheSlot{};
      } else {
        // If the new buffers are usable, crossing, usable from slot 0 on, the third moves to slot
        // 1 and its old place is cleared, so that no buffer has two owners.
        disk->Slots[std::size_t(kept++)] = slot;
        if (kept - 1 != i) slot = CacheSlot{};
      }
    }
    disk->SlotCount = int16_t(kept);
  } else if (n < used) {
    // Drops the least recently used slots. Slot 0, the one a pending write would occupy, survives
    // because n is at least 2.
    for (int i = n; i < used; ++i) {
      CacheSlot& slot = disk->Slots[std::size_t(i)];
      if (slot.Buffer) MemFree(slot.Buffer);
      slot = CacheSlot{};
    }
    disk->SlotCount = int16_t(n);
  }
}

DiskStatus ReadWriteSectors(int op, PhysicalDisk* disk, int32_t lba, int32_t count, void* buffer) {
  CheckDisk(disk);
  auto* bytes = static_cast<uint8_t*>(buffer);
  // A failed read leaves zeros in every sector asked for, and a read cut at
  // the disk's end zeros where the disk ends. Zeroed after the transfers,
  // only where they did not fill the buffer.
  const std::size_t asked = op == ReadOp && count > 0 ? std::size_t(count) * disk->SectorSize : 0;
  if (lba < 0 || lba >= disk->TotalSectors) {
    if (asked) std::memset(bytes, 0, asked);
    return DiskInvalidSector;
  }
  if (count <= 0) return 0;
  // With 1000 sectors, a request for 20 at 990 becomes 10. A write is shortened the same way and
  // reports only on the part that was sent.
  if (int64_t(lba) + count > disk->TotalSectors) count = disk->TotalSectors - lba;
  const std::size_t filled = std::size_t(count) * disk->SectorSize;
  if (asked > filled) std::memset(bytes + filled, 0, asked - filled);
  uint8_t* const start = bytes;
  DiskStatus status = 0;
  // 300 sectors go out as 127, 127 and 46. The first failing call ends the loop, and a read then
  // zeroes the whole buffer, including sectors that had already arrived.
  while (count > 0 && status == 0) {
    int32_t n = std::min(count, MaxSectorsPerCall);
    switch (disk->AccessMode) {
      case 0: status = ClassicTransfer(op, disk, lba, n, bytes); break;
      case 1: status = ExtendedTransfer(op, disk, lba, n, bytes); break;
      default: status = DiskInternalError; break;
    }
    lba += n;
    count -= n;
    bytes += std::size_t(n) * disk->SectorSize;
  }
  if (status != 0) {
    if (asked) std::memset(start, 0, asked);
    ShowMessageLine(DiskErrorText(status));
  }
  return status;
}

// Returns the slot's index after moving it forward, or -1 without slots. A hit may be a sector
// whose read failed: its zeros and Status are handed back without asking the disk again.
int LookupCacheSlot(PhysicalDisk* disk, int32_t lba, bool load) {
  int count = disk->SlotCount;
  if (count <= 0) return -1;
  int index = -1;
  // Empty slots carry Lba -1, so a negative lba must not be searched for or it would match one.
  if (lba >= 0) {
    for (int i = 0; i < count; ++i) {
      if (disk->Slots[std::size_t(i)].Lba == lba) {
        index = i;
        break;
      }
    }
  }
  bool hit = index >= 0;
  if (!hit) index = count - 1;
  // While a write is pending, slot 0 must stay where FlushCache expects it, so other sectors go no
  // further than slot 1.
  int front = disk->WritePending && index != 0 ? 1 : 0;
  MoveToFront(disk, index, front);
  if (!hit) {
    CacheSlot& slot = disk->Slots[std::size_t(front)];
    slot.Failed = 0;
    slot.Status = 0;
    // Without `load` the recycled slot is left marked empty, and the caller must set Lba itself
    // once it fills the buffer.
    slot.Lba = load ? lba : -1;
    if (load) ReadCacheSlot(disk, front);
  }
  return front;
}

// Reads the sector that slot.Lba names, so Lba must be set first. Failure leaves Lba in place,
// which keeps the zeroed sector cached together with its status. LastError packs both parts:
// status 10h becomes 00100001h.
bool ReadCacheSlot(PhysicalDisk* disk, int index) {
  CacheSlot& slot = disk->Slots[std::size_t(index)];
  DiskStatus status = ReadWriteSectors(ReadOp, disk, slot.Lba, 1, slot.Buffer);
  slot.Status = status;
  if (status != 0) {
    slot.Failed = 1;
    disk->LastError = (uint32_t(status) << 16) | DiskReadFailed;
    return false;
  }
  slot.Failed = 0;
  disk->LastError = 0;
  return true;
}

// Writes slot 0 if a write is pending. A failure returns the general DiskSlotWriteFailed; the BIOS
// status is found in the upper half of LastError.
DiskStatus FlushCache(PhysicalDisk* disk) {
  disk->LastError = 0;
  if (!disk->WritePending) return 0;
  CacheSlot& slot = disk->Slots[0];
  if (slot.Lba == -1) {
    disk->WritePending = 0;
    return DiskNoWriteSlot;
  }
  DiskStatus status = ReadWriteSectors(WriteOp, disk, slot.Lba, 1, slot.Buffer);
  if (status != 0) {
    disk->LastError = (uint32_t(status) << 16) | DiskWriteFailed;
    slot.Status = 0;
  }
  // Written data is not kept: the next read of the sector asks the disk.
  slot.Lba = -1;
  slot.Failed = 0;
  disk->WritePending = 0;
  return status ? DiskSlotWriteFailed : 0;
}

bool WriteDiskSector(PhysicalDisk* disk, int32_t lba, const void* buffer) {
  if (lba < 0) return false;
  // No load is needed because the whole sector is replaced. An index other than 0 means there are
  // no slots or another write is pending.
  int index = LookupCacheSlot(disk, lba, false);
  if (index != 0) return false;
  CacheSlot& slot = disk->Slots[0];
  slot.Lba = lba;
  std::memcpy(slot.Buffer, buffer, disk->SectorSize);
  disk->WritePending = 1;
  return FlushCache(disk) == 0;
}

DiskStatus WriteDiskSectors(PhysicalDisk* disk, int32_t lba, int32_t count, const void* src) {
  // A range past the end is refused here, before ReadWriteSectors could shorten it.
  if (lba < 0 || count <= 0 || int64_t(lba) + count > disk->TotalSectors) return DiskInvalidSector;
  const DiskStatus status = ReadWriteSectors(WriteOp, disk, lba, count, const_cast<void*>(src));
  if (status != 0) disk->LastError = (uint32_t(status) << 16) | DiskWriteFailed;
  for (int i = 0; i < disk->SlotCount; ++i) {
    CacheSlot& slot = disk->Slots[std::size_t(i)];
    // Empty slots drop out here as well, since -1 is below any accepted lba.
    if (slot.Lba < lba || slot.Lba - int64_t(lba) >= count) continue;
    if (status == 0) {
      std::memcpy(slot.Buffer, static_cast<const uint8_t*>(src) + std::size_t(slot.Lba - lba) * disk->SectorSize,
                  disk->SectorSize);
      slot.Failed = 0;
      slot.Status = 0;
    } else {
      slot.Lba = -1;  // what the disk holds there is not known
    }
  }
  return status;
}

DiskStatus RereadDiskSector(PhysicalDisk* disk, int32_t lba) {
  if (lba < 0) return DiskInvalidSector;
  // Found without loading, so the disk is asked exactly once below, whether or not the sector was
  // cached.
  int index = LookupCacheSlot(disk, lba, false);
  if (index < 0) return DiskInternalError;
  disk->Slots[std::size_t(index)].Lba = lba;
  if (ReadCacheSlot(disk, index)) return 0;
  return DiskStatus(disk->LastError >> 16);
}

// Walks the span sector by sector and goes on after a failure. With 512-byte sectors, 1000 bytes
// from lba 10 at offset 700 start in sector 11 at byte 188 and come as 324, 512 and 164 bytes.
DiskStatus ReadDiskBytes(PhysicalDisk* disk, int32_t lba, uint32_t byteOffset, void* dest,
                         uint16_t count) {
  auto* out = static_cast<uint8_t*>(dest);
  if (lba < 0 || disk->SectorSize == 0) {
    if (count) std::memset(out, 0, count);
    return DiskInvalidSector;
  }
  int64_t sector = int64_t(lba) + byteOffset / disk->SectorSize;
  uint32_t offset = byteOffset % disk->SectorSize;
  DiskStatus result = 0;
  while (count > 0) {
    uint16_t piece = uint16_t(std::min<uint32_t>(disk->SectorSize - offset, count));
    int index = sector <= INT32_MAX ? LookupCacheSlot(disk, int32_t(sector), true) : -1;
    if (index >= 0) {
      const CacheSlot& slot = disk->Slots[std::size_t(index)];
      std::memcpy(out, slot.Buffer + offset, piece);
      if (slot.Status != 0) result = slot.Status;
    } else {
      std::memset(out, 0, piece);
      result = sector > INT32_MAX ? DiskInvalidSector : DiskInternalError;
    }
    out += piece;
    count = uint16_t(count - piece);
    ++sector;
    offset = 0;
  }
  return result;
}

DiskStatus ReadDiskSectors(PhysicalDisk* disk, int32_t lba, int32_t count, void* dest) {
  auto* out = static_cast<uint8_t*>(dest);
  const uint32_t size = disk->SectorSize;
  DiskStatus result = 0;
  for (int32_t done = 0; done < count;) {
    const int32_t piece = std::min(count - done, MaxSectorsPerCall);
    const int64_t at = int64_t(lba) + done;
    uint8_t* const into = out + std::size_t(done) * size;
    // A piece that is only partly on the disk goes the slow way as a whole, because
    // ReadWriteSectors would shorten it and still return 0.
    const bool onDisk = at >= 0 && at + piece <= disk->TotalSectors;
    if (!onDisk || ReadWriteSectors(ReadOp, disk, int32_t(at), piece, into) != 0) {
      // Sector by sector, as the cache reads them.
      for (int32_t s = 0; s < piece; ++s) {
        uint8_t* const one = into + std::size_t(s) * size;
        const DiskStatus status = at + s >= 0 && at + s <= INT32_MAX
                                      ? ReadDiskBytes(disk, int32_t(at + s), 0, one, uint16_t(size))
                                      : (std::memset(one, 0, size), DiskInvalidSector);
        if (status != 0) result = status;
      }
    }
    done += piece;
  }
  return result;
}

// Stops at the first failure, and sectors written before it stay written.
DiskStatus WriteDiskBytes(PhysicalDisk* disk, int32_t lba, uint32_t byteOffset, const void* src,
                          uint16_t count) {
  auto* in = static_cast<const uint8_t*>(src);
  if (lba < 0 || disk->SectorSize == 0) return DiskInvalidSector;
  int64_t sector = int64_t(lba) + byteOffset / disk->SectorSize;
  uint32_t offset = byteOffset % disk->SectorSize;
  while (count > 0) {
    if (sector > INT32_MAX) return DiskInvalidSector;
    uint16_t piece = uint16_t(std::min<uint32_t>(disk->SectorSize - offset, count));
    bool whole = piece == disk->SectorSize;
    // Only a partial sector has to be read first. Slot 0 is required because that is the one
    // FlushCache writes.
    int index = LookupCacheSlot(disk, int32_t(sector), !whole);
    if (index != 0) return DiskNoWriteSlot;
    CacheSlot& slot = disk->Slots[0];
    // A partial sector is merged into what the disk holds; when that could
    // not be read, writing the merge would wipe the rest of the sector.
    if (!whole && slot.Status != 0) return slot.Status;
    // After a lookup without load the slot is still marked empty, and FlushCache would refuse it.
    slot.Lba = int32_t(sector);
    std::memcpy(slot.Buffer + offset, in, piece);
    disk->WritePending = 1;
    DiskStatus status = FlushCache(disk);
    if (status != 0) return status;
    in += piece;
    count = uint16_t(count - piece);
    ++sector;
    offset = 0;
  }
  return 0;
}

// Uses the logical geometry. With 63 sectors per track, lba 63 is cylinder 0, head 1, sector 1; a
// result of sector 0 marks a negative lba or a missing geometry.
void LbaToChs(const PhysicalDisk* disk, int32_t lba, uint32_t& cylinder, uint8_t& head,
              uint8_t& sector) {
  uint64_t perCylinder = uint64_t(disk->Heads) * disk->SectorsPerTrack;
  if (perCylinder == 0 || lba < 0) {
    cylinder = 0;
    head = 0;
    sector = 0;
    return;
  }
  uint64_t rest = uint64_t(lba) % perCylinder;
  cylinder = uint32_t(uint64_t(lba) / perCylinder);
  uint32_t h = uint32_t(rest / disk->SectorsPerTrack);
  head = uint8_t(h);
  sector = uint8_t(rest - uint64_t(h) * disk->SectorsPerTrack + 1);
}
