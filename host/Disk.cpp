#include "host/Disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "host/Dos.h"

namespace host {
namespace {

struct FaultState {
  DiskFault fault;
  uint32_t matched = 0;  // calls that touched the fault's range so far
};

struct Drive {
  std::string path;
  int fd = -1;
  bool blockDevice = false;
  bool writable = false;  // fd open read-write after a confirmed write
  DriveOptions options;
  uint64_t sectors = 0;
  uint32_t sectorSize = 512;
  uint32_t cylinders = 0, heads = 0, sectorsPerTrack = 0;  // function 08h geometry
  dev_t device = 0;
  ino_t inode = 0;
  dev_t rdev = 0;
  bool dirty = false;
  std::vector<FaultState> faults;

  ~Drive() {
    if (fd >= 0) {
      if (dirty) ::fdatasync(fd);
      ::close(fd);
    }
  }
};

std::array<std::unique_ptr<Drive>, 256> drives;
std::vector<DiskCall> callLog;
DiskCall pendingCall;
constexpr size_t CallLogLimit = 1 << 16;  // a long run must not grow the log without end
uint32_t guardRefusals = 0;

constexpr uint8_t StatusBadCommand = 0x01;
constexpr uint8_t StatusWriteProtect = 0x03;
constexpr uint8_t StatusNotFound = 0x04;
constexpr uint8_t StatusCorrected = 0x11;
constexpr uint8_t StatusBadCrc = 0x10;
constexpr uint8_t StatusNotReady = 0xAA;
constexpr uint8_t StatusUndefined = 0xBB;

uint8_t StatusFromErrno(int error, bool write) {
  switch (error) {
    case EIO: return StatusBadCrc;
    case ENOMEDIUM:
    case ENXIO: return StatusNotReady;
    case EROFS:
    case EACCES:
    case EPERM: return write ? StatusWriteProtect : StatusUndefined;
    default: return StatusUndefined;
  }
}

// Standard floppy geometries by image size.
struct FloppyFormat {
  uint64_t bytes;
  uint32_t cylinders, heads, sectors;
};
constexpr FloppyFormat FloppyFormats[] = {
    {1474560, 80, 2, 18}, {1228800, 80, 2, 15}, {737280, 80, 2, 9},
    {368640, 40, 2, 9},   {2949120, 80, 2, 36},
};

void ChooseGeometry(Drive& d, uint8_t number) {
  if (d.options.cylinders) {
    d.cylinders = d.options.cylinders;
    d.heads = d.options.heads;
    d.sectorsPerTrack = d.options.sectorsPerTrack;
    return;
  }
  if (number < 0x80) {
    uint64_t bytes = d.sectors * d.sectorSize;
    for (const FloppyFormat& f : FloppyFormats) {
      if (f.bytes == bytes) {
        d.cylinders = f.cylinders;
        d.heads = f.heads;
        d.sectorsPerTrack = f.sectors;
        return;
      }
    }
    d.heads = 2;
    d.sectorsPerTrack = 18;
    d.cylinders = uint32_t(std::clamp<uint64_t>(d.sectors / 36, 1, 256));
    return;
  }
  // LBA-assist translation: 63 sectors per track, heads by size, at most
  // 1024 cylinders; a maximum head of FEh (255 heads) at most.
  uint64_t n = d.sectors;
  uint32_t heads = 255;
  for (uint32_t h : {16u, 32u, 64u, 128u}) {
    if (n <= uint64_t(1024) * h * 63) {
      heads = h;
      break;
    }
  }
  uint32_t spt = 63;
  if (n < uint64_t(heads) * spt) {  // less than one cylinder: shrink the track
    heads = uint32_t(std::max<uint64_t>(1, n / spt));
    if (n < spt) spt = uint32_t(n);
  }
  d.heads = heads;
  d.sectorsPerTrack = spt;
  d.cylinders = uint32_t(std::clamp<uint64_t>(n / (uint64_t(heads) * spt), 1, 1024));
}

// Every call goes through Log on entry and then exactly one of Fail and
// Succeed, which put it into the call log with its status.
void Log(const Regs& r, uint64_t lba, uint16_t cyl, uint8_t head, uint8_t sector, uint32_t count) {
  pendingCall = {r.ah(), r.dl(), lba, cyl, head, sector, count, 0};
}

void Record(uint8_t status) {
  pendingCall.status = status;
  if (callLog.size() < CallLogLimit) callLog.push_back(pendingCall);
}

void Fail(Regs& r, uint8_t status) {
  r.carry = true;
  r.setAh(status);
  Record(status);
}

void Succeed(Regs& r, uint8_t status = 0) {
  r.carry = false;
  r.setAh(status);
  Record(status);
}

// The first injected fault that hits [lba, lba + count) for `op`, counting
// the call against every fault whose range it touches. Sets `faultLba` to the
// first sector of the range hit.
uint8_t InjectedStatus(Drive& d, FaultOp op, uint64_t lba, uint64_t count, uint64_t& faultLba) {
  uint8_t status = 0;
  for (FaultState& s : d.faults) {
    const DiskFault& f = s.fault;
    if ((uint8_t(f.op) & uint8_t(op)) == 0) continue;
    bool ranged = op != FaultOp::Reset && op != FaultOp::Parameters;
    if (ranged && (lba > f.lastLba || lba + count <= f.firstLba)) continue;
    uint32_t seen = s.matched++;
    bool fails = f.when == FaultWhen::Always ||
                 (f.when == FaultWhen::FirstTries && seen < f.n) ||
                 (f.when == FaultWhen::AfterCalls && seen >= f.n);
    if (fails && status == 0) {
      status = f.status;
      faultLba = std::max(lba, f.firstLba);
    }
  }
  return status;
}

// Moves whole sectors; returns the status and the sectors done.
uint8_t Transfer(Drive& d, bool write, uint64_t lba, uint32_t count, uint8_t* buffer,
                 uint32_t& done) {
  done = 0;
  if (write && (d.options.readOnly || !d.writable)) return StatusWriteProtect;
  uint8_t status = 0;
  uint64_t end = lba + count;
  if (end > d.sectors) {
    status = StatusNotFound;
    end = std::max(lba, d.sectors);
  }
  uint64_t faultLba = 0;
  uint8_t injected = InjectedStatus(d, write ? FaultOp::Write : FaultOp::Read, lba, count, faultLba);
  if (injected && !(injected == StatusCorrected && !write)) {
    status = injected;
    end = std::min(end, faultLba);
  }
  uint64_t bytes = (end - lba) * d.sectorSize;
  uint64_t moved = 0;
  off_t offset = off_t(lba * d.sectorSize);
  while (moved < bytes) {
    ssize_t n = write ? ::pwrite(d.fd, buffer + moved, bytes - moved, offset + off_t(moved))
                      : ::pread(d.fd, buffer + moved, bytes - moved, offset + off_t(moved));
    if (n < 0) {
      if (errno == EINTR) continue;
      done = uint32_t(moved / d.sectorSize);
      return StatusFromErrno(errno, write);
    }
    if (n == 0) {  // the file shrank under us
      done = uint32_t(moved / d.sectorSize);
      return write ? StatusUndefined : StatusNotFound;
    }
    moved += uint64_t(n);
  }
  if (write && bytes) d.dirty = true;
  done = uint32_t(end - lba);
  if (status == 0 && injected == StatusCorrected) status = StatusCorrected;
  return status;
}

bool GuardBuffer(const Regs& r, const void* buffer, uint64_t bytes) {
  if (bytes == 0) return true;
  if (buffer == nullptr || r.bufferSize < bytes) {
    ++guardRefusals;
    return false;
  }
  return true;
}

void ClassicTransfer(Regs& r, Drive& d, bool write) {
  uint32_t count = r.al();
  uint16_t cyl = uint16_t(r.ch() | ((r.cl() & 0xC0) << 2));
  uint8_t sector = r.cl() & 0x3F;
  uint8_t head = r.dh();
  uint64_t lba = (uint64_t(cyl) * d.heads + head) * d.sectorsPerTrack + (sector ? sector - 1 : 0);
  Log(r, lba, cyl, head, sector, count);
  r.setAl(0);
  if (count == 0) return Fail(r, StatusBadCommand);
  if (sector == 0 || sector > d.sectorsPerTrack || head >= d.heads || cyl >= d.cylinders)
    return Fail(r, StatusNotFound);
  if (!GuardBuffer(r, r.buffer, uint64_t(count) * d.sectorSize)) return Fail(r, StatusBadCommand);
  uint32_t done = 0;
  uint8_t status = Transfer(d, write, lba, count, static_cast<uint8_t*>(r.buffer), done);
  r.setAl(uint8_t(done));
  if (status == 0) return Succeed(r);
  Fail(r, status);
}

void ExtendedTransfer(Regs& r, Drive& d, bool write) {
  auto* packet = static_cast<DiskAddressPacket*>(r.packet);
  if (packet == nullptr) {
    Log(r, 0, 0, 0, 0, 0);
    return Fail(r, StatusBadCommand);
  }
  uint32_t count = packet->count;
  Log(r, packet->lba, 0, 0, 0, count);
  packet->count = 0;
  if (packet->size < 16 || d.options.noExt) return Fail(r, StatusBadCommand);
  if (count == 0) return Succeed(r);
  if (!GuardBuffer(r, packet->buffer, uint64_t(count) * d.sectorSize))
    return Fail(r, StatusBadCommand);
  if (packet->lba >= d.sectors) return Fail(r, StatusNotFound);
  uint32_t done = 0;
  uint8_t status = Transfer(d, write, packet->lba, count, static_cast<uint8_t*>(packet->buffer), done);
  packet->count = uint16_t(done);
  if (status == 0) return Succeed(r);
  Fail(r, status);
}

void PutLe(uint8_t* p, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

void ExtendedParameters(Regs& r, Drive& d) {
  Log(r, 0, 0, 0, 0, 0);
  auto* out = static_cast<uint8_t*>(r.packet);
  if (r.dl() < 0x80 || d.options.noExt) return Fail(r, StatusBadCommand);
  if (!GuardBuffer(r, out, edd::ResultSize)) return Fail(r, StatusBadCommand);
  uint16_t size = uint16_t(out[0] | (out[1] << 8));
  if (size < edd::ResultSize) return Fail(r, StatusBadCommand);
  // C/H/S fields are never zero: callers take their presence as the sign
  // that the extended parameters are usable. Their product never exceeds
  // the sectors there are (callers take the larger of it and the total), so
  // a disk smaller than one 16 x 63 cylinder gets fewer heads and sectors.
  uint64_t spt = std::min<uint64_t>(63, d.sectors);
  uint64_t heads = std::clamp<uint64_t>(d.sectors / spt, 1, 16);
  uint64_t cyl = std::clamp<uint64_t>(d.sectors / (heads * spt), 1, 16383);
  std::memset(out, 0, edd::ResultSize);
  PutLe(out + edd::Size, edd::ResultSize, 2);
  PutLe(out + edd::Flags, d.sectors <= uint64_t(16383) * 16 * 63 ? 0x0002 : 0, 2);
  PutLe(out + edd::Cylinders, cyl, 4);
  PutLe(out + edd::Heads, heads, 4);
  PutLe(out + edd::SectorsPerTrack, spt, 4);
  PutLe(out + edd::TotalSectors, d.sectors, 8);
  PutLe(out + edd::BytesPerSector, d.sectorSize, 2);
  Succeed(r);
}

void Parameters(Regs& r, Drive& d) {
  Log(r, 0, 0, 0, 0, 0);
  uint64_t unused = 0;
  if (uint8_t status = InjectedStatus(d, FaultOp::Parameters, 0, 0, unused)) return Fail(r, status);
  uint32_t maxCyl = d.cylinders - 1;
  r.setCh(uint8_t(maxCyl));
  r.setCl(uint8_t((d.sectorsPerTrack & 0x3F) | ((maxCyl >> 2) & 0xC0)));
  r.setDh(uint8_t(d.heads - 1));
  uint8_t same = 0;
  for (unsigned i = 0; i < drives.size(); ++i)
    if (drives[i] && (i >= 0x80) == (r.dl() >= 0x80)) ++same;
  r.setDl(same);
  r.setBl(r.dl() < 0x80 ? 0x04 : 0);
  Succeed(r);
}

bool ParseNumber(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

void Int13(Regs& r) {
  NoteActivity();
  Drive* d = drives[r.dl()].get();
  uint8_t function = r.ah();
  if (d == nullptr) {
    Log(r, 0, 0, 0, 0, 0);
    return Fail(r, StatusBadCommand);
  }
  switch (function) {
    case 0x00: {
      Log(r, 0, 0, 0, 0, 0);
      uint64_t unused = 0;
      uint8_t status = InjectedStatus(*d, FaultOp::Reset, 0, 0, unused);
      return status ? Fail(r, status) : Succeed(r);
    }
    case 0x02: return ClassicTransfer(r, *d, false);
    case 0x03: return ClassicTransfer(r, *d, true);
    case 0x08: return Parameters(r, *d);
    case 0x41:
      Log(r, 0, 0, 0, 0, 0);
      if (r.dl() < 0x80 || d->options.noExt || r.bx != 0x55AA) return Fail(r, StatusBadCommand);
      r.bx = 0xAA55;
      r.cx = 0x0005;  // packet access and extended parameters
      return Succeed(r, 0x30);
    case 0x42: return ExtendedTransfer(r, *d, false);
    case 0x43: return ExtendedTransfer(r, *d, true);
    case 0x48: return ExtendedParameters(r, *d);
    default:
      Log(r, 0, 0, 0, 0, 0);
      return Fail(r, StatusBadCommand);
  }
}

bool ConfirmDiskWrite(uint8_t number) {
  Drive* d = drives[number].get();
  if (d == nullptr || d->options.readOnly) return false;
  if (d->writable) return true;
  int flags = O_RDWR | O_CLOEXEC | (d->blockDevice ? O_DSYNC | O_EXCL : 0);
  int fd = ::open(d->path.c_str(), flags);
  if (fd < 0) return false;
  // Reopened by name: it must still be the same file or device.
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && st.st_dev == d->device && st.st_ino == d->inode &&
              (!d->blockDevice || st.st_rdev == d->rdev);
  if (!same) {
    ::close(fd);
    return false;
  }
  ::close(d->fd);
  d->fd = fd;
  d->writable = true;
  return true;
}

bool ParseDriveOptions(std::string_view text, DriveOptions& o, std::string& error) {
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item == "ro") {
      o.readOnly = true;
    } else if (item == "noext") {
      o.noExt = true;
    } else if (item.starts_with("chs=")) {
      std::string_view v = item.substr(4);
      size_t s1 = v.find('/');
      size_t s2 = s1 == std::string_view::npos ? s1 : v.find('/', s1 + 1);
      uint32_t c = 0, h = 0, s = 0;
      if (s2 == std::string_view::npos || !ParseNumber(v.substr(0, s1), c) ||
          !ParseNumber(v.substr(s1 + 1, s2 - s1 - 1), h) || !ParseNumber(v.substr(s2 + 1), s)) {
        error = "chs= wants C/H/S, for example chs=1024/255/63";
        return false;
      }
      if (c < 1 || c > 1024 || h < 1 || h > 255 || s < 1 || s > 63) {
        error = "chs= out of range: cylinders 1-1024, heads 1-255, sectors 1-63";
        return false;
      }
      o.cylinders = c;
      o.heads = h;
      o.sectorsPerTrack = s;
    } else if (item.starts_with("ss=")) {
      uint32_t n = 0;
      if (!ParseNumber(item.substr(3), n) || n < 128 || n > 4096 || (n & (n - 1))) {
        error = "ss= wants a power of two from 128 to 4096";
        return false;
      }
      o.sectorSize = n;
    } else {
      error = "unknown drive option \"" + std::string(item) + "\" (known: ro, noext, chs=C/H/S, ss=N)";
      return false;
    }
  }
  return true;
}

bool AttachDisk(uint8_t number, const std::string& path, const DriveOptions& options,
                std::string& error) {
  auto d = std::make_unique<Drive>();
  d->path = path;
  d->options = options;
  d->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (d->fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(d->fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  d->device = st.st_dev;
  d->inode = st.st_ino;
  d->rdev = st.st_rdev;
  if (S_ISBLK(st.st_mode)) {
    if (options.sectorSize) {
      error = path + ": ss= applies to image files only";
      return false;
    }
    uint64_t bytes = 0;
    int ss = 0;
    if (::ioctl(d->fd, BLKGETSIZE64, &bytes) != 0 || ::ioctl(d->fd, BLKSSZGET, &ss) != 0 || ss <= 0) {
      error = path + ": cannot read the device's size: " + std::strerror(errno);
      return false;
    }
    d->blockDevice = true;
    d->sectorSize = uint32_t(ss);
    d->sectors = bytes / d->sectorSize;
  } else if (S_ISREG(st.st_mode)) {
    d->sectorSize = options.sectorSize ? options.sectorSize : 512;
    d->sectors = uint64_t(st.st_size) / d->sectorSize;  // a trailing partial sector is dropped
  } else {
    error = path + ": not an image file or a block device";
    return false;
  }
  if (d->sectors == 0) {
    error = path + ": smaller than one sector";
    return false;
  }
  ChooseGeometry(*d, number);
  ProtectFileIdentity(uint64_t(st.st_dev), uint64_t(st.st_ino));
  drives[number] = std::move(d);
  return true;
}

void DetachDisk(uint8_t number) { drives[number].reset(); }

void DetachAllDisks() {
  for (auto& d : drives) d.reset();
}

std::vector<AttachedDrive> AttachedDrives() {
  std::vector<AttachedDrive> list;
  for (unsigned i = 0; i < drives.size(); ++i) {
    if (const Drive* d = drives[i].get()) {
      list.push_back({uint8_t(i), d->path, d->sectors, d->sectorSize, d->blockDevice,
                      d->options.readOnly, d->writable, d->options.noExt, d->cylinders, d->heads,
                      d->sectorsPerTrack});
    }
  }
  return list;
}

void SyncDisks() {
  for (auto& d : drives) {
    if (d && d->dirty && d->fd >= 0) {
      ::fdatasync(d->fd);
      d->dirty = false;
    }
  }
}

void AddDiskFault(uint8_t number, const DiskFault& fault) {
  if (Drive* d = drives[number].get()) d->faults.push_back({fault, 0});
}

void ClearDiskFaults(uint8_t number) {
  if (Drive* d = drives[number].get()) d->faults.clear();
}

const std::vector<DiskCall>& DiskCallLog() { return callLog; }
void ClearDiskCallLog() { callLog.clear(); }
uint32_t DiskGuardRefusals() { return guardRefusals; }

}  // namespace host
