#include "disk/DriveTable.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/FormatArgs.h"
#include "disk/BiosDisk.h"
#include "core/MessageLine.h"
#include "host/Disk.h"

namespace {

uint64_t GetLe(const std::array<uint8_t, 26>& b, std::size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + std::size_t(i)];
  return v;
}

constexpr int64_t MaxSectors = 0x7FFFFFFF;

// The total of sectors as a signed 32-bit count; a larger drive is reached
// only up to that many sectors, and says so.
int32_t ClampTotal(uint64_t total, uint8_t drive) {
  if (total <= uint64_t(MaxSectors)) return int32_t(total);
  ShowMessageLineF("Drive 0x%02x: only the first 2147483647 sectors can be reached",
                   FormatArgs().Push16(drive));
  return int32_t(MaxSectors);
}

}  // namespace

uint16_t EddBuffer::Flags() const { return uint16_t(GetLe(Bytes, host::edd::Flags, 2)); }
uint32_t EddBuffer::Cylinders() const { return uint32_t(GetLe(Bytes, host::edd::Cylinders, 4)); }
uint32_t EddBuffer::Heads() const { return uint32_t(GetLe(Bytes, host::edd::Heads, 4)); }
uint32_t EddBuffer::SectorsPerTrack() const {
  return uint32_t(GetLe(Bytes, host::edd::SectorsPerTrack, 4));
}
uint64_t EddBuffer::TotalSectors() const { return GetLe(Bytes, host::edd::TotalSectors, 8); }
uint16_t EddBuffer::BytesPerSector() const {
  return uint16_t(GetLe(Bytes, host::edd::BytesPerSector, 2));
}

void ComputeLogicalGeometry(DriveInfo& info) {
  if (info.AccessMode == 1) {
    const EddBuffer& e = info.EddParams;
    uint64_t chs = uint64_t(e.Cylinders()) * e.Heads() * e.SectorsPerTrack();
    int32_t total = ClampTotal(std::max(chs, e.TotalSectors()), info.BiosDrive);
    uint32_t heads = 16;
    while (heads < 255 && int64_t(heads) * 1024 * 63 <= total)
      heads = heads < 128 ? heads * 2 : heads == 128 ? 240 : 255;
    info.TotalSectors = total;
    info.Heads = uint16_t(heads);
    info.SectorsPerTrack = 63;
    info.Cylinders = uint32_t(total / int32_t(heads * 63));
    uint16_t size = e.BytesPerSector();
    info.SectorSize = size == 0 ? 512 : std::min<uint16_t>(size, 2048);
    return;
  }
  const BiosDriveGeometry& b = info.BiosGeometry;
  uint64_t total = uint64_t(b.Cylinders) * b.Heads * b.SectorsPerTrack;
  info.TotalSectors = ClampTotal(total, info.BiosDrive);
  info.Cylinders = b.Cylinders;
  info.Heads = b.Heads ? b.Heads : 255;
  info.SectorsPerTrack = b.SectorsPerTrack >= 1 && b.SectorsPerTrack <= 63 ? b.SectorsPerTrack : 63;
  if (info.Heads != b.Heads || info.SectorsPerTrack != b.SectorsPerTrack)
    info.Cylinders = uint32_t(uint64_t(info.TotalSectors) / (uint32_t(info.Heads) * info.SectorsPerTrack));
  info.SectorSize = 512;
}

void EnumerateDrives(DriveTable& table, int) {
  table.Count = 0;
  for (int d = 0; d < 256; ++d) {
    DriveInfo info{};
    host::Regs r;
    r.setAh(0x08);
    r.setDl(uint8_t(d));
    bool classic = CallBios(r) && (r.cl() & 0x3F) != 0;
    if (classic) {
      info.BiosGeometry.Cylinders = uint16_t((r.ch() | ((r.cl() & 0xC0) << 2)) + 1);
      info.BiosGeometry.Heads = uint16_t(r.dh() + 1);  // FFh: 256 heads
      info.BiosGeometry.SectorsPerTrack = r.cl() & 0x3F;
    }
    bool extended = false;
    if (d >= 0x80) {
      host::Regs x;
      x.setAh(0x41);
      x.setDl(uint8_t(d));
      x.bx = 0x55AA;
      if (CallBios(x) && x.bx == 0xAA55 && (x.cx & 1)) {
        std::array<uint8_t, 66> area{};
        area[0] = 26;
        host::Regs p;
        p.setAh(0x48);
        p.setDl(uint8_t(d));
        p.packet = area.data();
        p.bufferSize = area.size();
        if (CallBios(p)) {
          std::copy_n(area.begin(), info.EddParams.Bytes.size(), info.EddParams.Bytes.begin());
          extended = true;
        }
      }
    }
    if (!classic && !extended) continue;
    info.AccessMode = extended ? 1 : 0;
    info.BiosDrive = uint8_t(d);
    info.IsHardDisk = d >= 0x80;
    ComputeLogicalGeometry(info);
    table.Drives[table.Count++] = info;
  }
}

namespace {

// The classic calls report no sector size. One sector is read into a buffer
// larger than any sector, filled first with 00h and then with FFh: every
// byte the read wrote differs from one of the two fills, so the last such
// byte ends the sector. 0 when the read fails.
uint16_t ReadSectorSize(const DriveInfo& info) {
  if (info.BiosGeometry.SectorsPerTrack == 0) return 0;
  std::array<uint8_t, 8192> buffer;
  std::size_t written = 0;
  for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
    buffer.fill(fill);
    host::Regs r;
    r.setAh(0x02);
    r.setAl(1);
    r.setCh(0);
    r.setCl(1);
    r.setDh(0);
    r.setDl(info.BiosDrive);
    r.buffer = buffer.data();
    r.bufferSize = buffer.size();
    if (!CallBios(r)) return 0;
    for (std::size_t i = buffer.size(); i > written; --i) {
      if (buffer[i - 1] != fill) {
        written = i;
        break;
      }
    }
  }
  return uint16_t(std::bit_ceil(written));
}

}  // namespace

uint16_t NativeSectorSize(const DriveInfo& info) {
  uint16_t size = info.EddParams.BytesPerSector();
  if (size == 0 && info.AccessMode == 0) size = ReadSectorSize(info);
  return size ? size : 512;
}

bool ValidateGeometry(const DriveInfo& info) {
  switch (info.SectorSize) {
    case 64: case 128: case 256: case 512: case 1024: case 2048: break;
    default: return false;
  }
  // Transfers move whole sectors of the drive's own size: any other size
  // would overrun the sector buffers on reads and write heap bytes on writes.
  uint16_t native = NativeSectorSize(info);
  if (info.SectorSize != native) {
    ShowMessageLineF("Sector size must be %u, the size of the drive's own sectors",
                     FormatArgs().Push16(native));
    return false;
  }
  if (info.TotalSectors <= 0 || info.Heads == 0 || info.SectorsPerTrack == 0) return false;
  // Partition tables hold a sector in six bits, and no head count above 255
  // is in use: a geometry typed beyond them is refused as the launcher's
  // chs= is. (A classic BIOS may report 256 heads; that stays the drive's.)
  const bool biosHeads = info.AccessMode == 0 && info.Heads == info.BiosGeometry.Heads;
  if ((info.Heads > 255 && !biosHeads) || info.SectorsPerTrack > 63) {
    ShowMessageLine("Geometry out of range: heads 1-255, sectors per track 1-63");
    return false;
  }
  if (info.AccessMode == 0) {
    int64_t limit = int64_t(info.BiosGeometry.Heads) * 1023 * info.BiosGeometry.SectorsPerTrack;
    if (info.TotalSectors > limit) {
      ShowMessageLineF("with Int13 can not access more than %ld sectors",
                       FormatArgs().Push32(uint32_t(limit)));
      return false;
    }
  }
  if (uint64_t(info.Cylinders) * info.Heads * info.SectorsPerTrack > uint64_t(info.TotalSectors)) {
    ShowMessageLine("(Size in sec) can't be less than (Cyls number)*(Headers num)*(Sectors num)");
    return false;
  }
  return true;
}
