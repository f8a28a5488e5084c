#include "host/Disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/Dos.h"

namespace host {
namespace {

struct FaultState {
  DiskFault fault;
  uint32_t matched = 0;  // calls that touched the fault's range so far
};

struct FreeWindow {
  void operator()(uint8_t* p) const { std::free(p); }
};

// What the read-ahead of one drive holds.
struct ReadAhead {
  // MaxWindowBytes, taken at the first fill. Page-aligned like the page
  // cache it is copied from, which keeps the kernel's copy at full speed.
  std::unique_ptr<uint8_t[], FreeWindow> buffer;
  uint64_t first = 0;                 // first sector held
  uint64_t count = 0;                 // sectors held; 0: empty
  uint64_t next = UINT64_MAX;         // where a read that goes on sequentially starts
  uint64_t fillBytes = 0;             // size of the next fill; 0: the smallest
};

// A read-ahead starts at 64 KiB and doubles with every fill of a run of
// sequential reads, up to 256 KiB, which stays in the processor's cache
// between the system's copy into it and the calls' copies out of it (a
// larger window is evicted before it is read and costs more than the calls
// it saves); a read of at least 32 KiB goes straight into the caller's
// buffer.
constexpr uint64_t MinWindowBytes = uint64_t(64) << 10;
constexpr uint64_t MaxWindowBytes = uint64_t(256) << 10;
constexpr uint64_t DirectReadBytes = uint64_t(32) << 10;

struct Unreadable {
  uint64_t first, last;
};

struct Drive {
  std::string path;
  int fd = -1;
  bool blockDevice = false;
  bool writable = false;  // fd open read-write after a confirmed write
  DriveOptions options;
  uint64_t sectors = 0;
  uint32_t sectorSize = 512;
  uint32_t tailBytes = 0;  // an image's bytes after its last whole sector, never reached
  uint32_t cylinders = 0, heads = 0, sectorsPerTrack = 0;  // function 08h geometry
  dev_t device = 0;
  ino_t inode = 0;
  dev_t rdev = 0;
  bool dirty = false;
  std::vector<FaultState> faults;
  std::vector<Unreadable> unreadable;
  ReadAhead readAhead;

  ~Drive() {
    if (fd >= 0) {
      if (dirty) ::fdatasync(fd);
      ::close(fd);
    }
  }
};

std::array<std::unique_ptr<Drive>, 256> drives;
DiskCallRing callLog;
DiskCall pendingCall;
uint32_t guardRefusals = 0;
bool readAheadOn = true;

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

// The standard floppy formats, by their count of 512-byte sectors.
struct FloppyFormat {
  uint64_t sectors;
  uint32_t cylinders, heads, sectorsPerTrack;
};
constexpr FloppyFormat FloppyFormats[] = {
    {2880, 80, 2, 18}, {2400, 80, 2, 15}, {1440, 80, 2, 9}, {720, 40, 2, 9}, {5760, 80, 2, 36},
};

// A floppy image of no standard format gets a geometry that covers it
// exactly: two heads where that fits, else one, else the fewest; the most
// sectors per track. False when no C/H/S within the BIOS's reach does.
bool ExactFloppyGeometry(uint64_t sectors, uint32_t& cylinders, uint32_t& heads, uint32_t& spt) {
  auto fits = [&](uint32_t h) {
    for (uint32_t s = 63; s >= 1; --s) {
      uint64_t track = uint64_t(h) * s;
      if (sectors % track != 0 || sectors / track > 1024) continue;
      cylinders = uint32_t(sectors / track), heads = h, spt = s;
      return true;
    }
    return false;
  };
  if (fits(2) || fits(1)) return true;
  for (uint32_t h = 3; h <= 255; ++h)
    if (fits(h)) return true;
  return false;
}

bool ChooseGeometry(Drive& d, uint8_t number, std::string& error) {
  if (d.options.cylinders) {
    d.cylinders = d.options.cylinders;
    d.heads = d.options.heads;
    d.sectorsPerTrack = d.options.sectorsPerTrack;
    return true;
  }
  if (number < 0x80) {
    if (d.sectorSize == 512) {
      for (const FloppyFormat& f : FloppyFormats) {
        if (f.sectors == d.sectors) {
          d.cylinders = f.cylinders;
          d.heads = f.heads;
          d.sectorsPerTrack = f.sectorsPerTrack;
          return true;
        }
      }
    }
    if (ExactFloppyGeometry(d.sectors, d.cylinders, d.heads, d.sectorsPerTrack)) return true;
    error = d.path + ": no floppy geometry covers its " + std::to_string(d.sectors) +
            " sectors exactly (at most 1024 cylinders, 255 heads, 63 sectors a track); give one with chs=C/H/S";
    return false;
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
  return true;
}

// Every call goes through Log on entry and then exactly one of Fail and
// Succeed, which put it into the call log with its status.
void Log(const Regs& r, uint64_t lba, uint16_t cyl, uint8_t head, uint8_t sector, uint32_t count) {
  pendingCall = {r.ah(), r.dl(), lba, cyl, head, sector, count, 0};
}

void Record(uint8_t status) {
  pendingCall.status = status;
  callLog.Push(pendingCall);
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

// One read of the image at `offset` into the pieces `iov`, as the medium
// gives it: a read that reaches a sector made unreadable for a test fails
// whole, as a disk's request over a bad block does.
ssize_t ReadImage(const Drive& d, iovec* iov, int pieces, uint64_t offset) {
  uint64_t bytes = 0;
  for (int i = 0; i < pieces; ++i) bytes += iov[i].iov_len;
  for (const Unreadable& u : d.unreadable) {
    if (u.first * d.sectorSize < offset + bytes && (u.last + 1) * d.sectorSize > offset) {
      errno = EIO;
      return -1;
    }
  }
  ssize_t n;
  do n = pieces == 1 ? ::pread(d.fd, iov[0].iov_base, iov[0].iov_len, off_t(offset))
                     : ::preadv(d.fd, iov, pieces, off_t(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

// Reads `count` sectors from lba on straight from the image into `out`.
// Returns 0 or the status of the read that failed, with the sectors done
// before it.
uint8_t ReadDirect(const Drive& d, uint64_t lba, uint64_t count, uint8_t* out, uint64_t& done) {
  uint64_t bytes = count * d.sectorSize, moved = 0;
  uint64_t offset = lba * d.sectorSize;
  while (moved < bytes) {
    iovec iov{out + moved, size_t(bytes - moved)};
    ssize_t n = ReadImage(d, &iov, 1, offset + moved);
    if (n <= 0) {
      done += moved / d.sectorSize;
      if (n < 0) return StatusFromErrno(errno, false);
      return StatusNotFound;  // the file shrank under us
    }
    moved += uint64_t(n);
  }
  done += count;
  return 0;
}

// Reads `count` sectors from lba on for a call. What the drive's window holds
// comes from memory; a call that goes on from where the last one ended reads
// the window's next piece together with its own sectors; any other call
// reads straight from the image.
uint8_t ReadSectors(Drive& d, uint64_t lba, uint64_t count, uint8_t* out, uint64_t& done) {
  ReadAhead& ra = d.readAhead;
  bool sequential = readAheadOn && lba == ra.next;
  ra.next = lba + count;
  if (!readAheadOn || count == 0) return ReadDirect(d, lba, count, out, done);
  const uint64_t ss = d.sectorSize;
  // Only a call that lies wholly in the window is served from it: one that
  // reaches past it reads all of its sectors from the image, so that a read
  // error there ends it just where it would end without read-ahead.
  if (ra.count && lba >= ra.first && lba + count <= ra.first + ra.count) {
    std::memcpy(out, ra.buffer.get() + (lba - ra.first) * ss, count * ss);
    done += count;
    return 0;
  }
  if (ra.count && lba >= ra.first && lba < ra.first + ra.count) sequential = true;
  if (!sequential || count * ss >= DirectReadBytes) {
    if (!sequential) ra.fillBytes = 0;
    return ReadDirect(d, lba, count, out, done);
  }
  // The call's own sectors and the next piece of the window, in one read.
  if (!ra.buffer) {
    ra.buffer.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, MaxWindowBytes)));
    if (!ra.buffer) return ReadDirect(d, lba, count, out, done);
  }
  ra.count = 0;
  uint64_t fill = std::clamp(ra.fillBytes, MinWindowBytes, MaxWindowBytes) / ss;
  uint64_t end = lba + count;
  fill = std::min(fill, d.sectors > end ? d.sectors - end : 0);
  iovec iov[2] = {{out, size_t(count * ss)}, {ra.buffer.get(), size_t(fill * ss)}};
  ssize_t n = ReadImage(d, iov, fill ? 2 : 1, lba * ss);
  uint64_t got = n > 0 ? uint64_t(n) : 0;
  if (got < count * ss) {
    // The read failed or fell short before the end of the call's own
    // sectors: a read error may lie in the window's part, so the call reads
    // what is left of its own sectors alone, as it would without read-ahead.
    ra.fillBytes = 0;
    uint64_t whole = got / ss;
    done += whole;
    return ReadDirect(d, lba + whole, count - whole, out + whole * ss, done);
  }
  done += count;
  ra.first = end;
  ra.count = (got - count * ss) / ss;
  // A window that came back whole lets the next fill be larger.
  ra.fillBytes = ra.count == fill ? std::min(fill * ss * 2, MaxWindowBytes) : 0;
  return 0;
}

// Forgets what the window holds of sectors lba..lba + count - 1.
void DropWindow(Drive& d, uint64_t lba, uint64_t count) {
  ReadAhead& ra = d.readAhead;
  if (ra.count && lba < ra.first + ra.count && lba + count > ra.first) ra.count = 0;
}

// The sectors a regular image file holds now (it may have shrunk since it
// was attached); a block device keeps its size.
uint64_t SectorsNow(const Drive& d) {
  if (d.blockDevice) return d.sectors;
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return d.sectors;
  return std::min(d.sectors, uint64_t(st.st_size) / d.sectorSize);
}

// Moves whole sectors; returns the status and the sectors done.
uint8_t Transfer(Drive& d, bool write, uint64_t lba, uint32_t count, uint8_t* buffer,
                 uint32_t& done) {
  done = 0;
  if (write && (d.options.readOnly || !d.writable)) return StatusWriteProtect;
  uint8_t status = 0;
  uint64_t end = lba + count;
  // A write never reaches past the end of the image as it is now, so that it
  // cannot grow a file that shrank.
  uint64_t limit = write ? SectorsNow(d) : d.sectors;
  if (end > limit) {
    status = StatusNotFound;
    end = std::max(lba, limit);
  }
  uint64_t faultLba = 0;
  uint8_t injected = InjectedStatus(d, write ? FaultOp::Write : FaultOp::Read, lba, count, faultLba);
  if (injected && !(injected == StatusCorrected && !write)) {
    status = injected;
    end = std::min(end, faultLba);
  }
  if (!write) {
    uint64_t moved = 0;
    uint8_t failed = ReadSectors(d, lba, end - lba, buffer, moved);
    done = uint32_t(moved);
    if (failed) return failed;
  } else {
    DropWindow(d, lba, count);
    uint64_t bytes = (end - lba) * d.sectorSize;
    uint64_t moved = 0;
    off_t offset = off_t(lba * d.sectorSize);
    while (moved < bytes) {
      ssize_t n = ::pwrite(d.fd, buffer + moved, bytes - moved, offset + off_t(moved));
      if (n < 0) {
        if (errno == EINTR) continue;
        done = uint32_t(moved / d.sectorSize);
        return StatusFromErrno(errno, true);
      }
      if (n == 0) {
        done = uint32_t(moved / d.sectorSize);
        return StatusUndefined;
      }
      moved += uint64_t(n);
    }
    if (bytes) d.dirty = true;
    done = uint32_t(end - lba);
  }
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

bool ClearNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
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
  int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK | (d->blockDevice ? O_DSYNC | O_EXCL : 0);
  int fd = ::open(d->path.c_str(), flags);
  if (fd < 0) return false;
  // Reopened by name: it must still be the same file or device.
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && st.st_dev == d->device && st.st_ino == d->inode &&
              (d->blockDevice ? S_ISBLK(st.st_mode) && st.st_rdev == d->rdev : S_ISREG(st.st_mode));
  if (!same || !ClearNonBlocking(fd)) {
    ::close(fd);
    return false;
  }
  // The image may have changed its size since it was attached: writes stop
  // at its end as it is now.
  if (!d->blockDevice) {
    d->sectors = uint64_t(st.st_size) / d->sectorSize;
    d->tailBytes = uint32_t(uint64_t(st.st_size) % d->sectorSize);
    d->readAhead.count = 0;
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
      if (!ParseNumber(item.substr(3), n) || n < 128 || n > MaxProgramSectorSize || (n & (n - 1))) {
        error = "ss= wants a power of two from 128 to 2048 (the program reads sectors of at most "
                "2048 bytes)";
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
  // Opened without blocking, so that a FIFO or a terminal named as a disk
  // is refused below instead of waiting for a writer.
  d->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (d->fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(d->fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {
    error = path + ": not an image file or a block device";
    return false;
  }
  if (!ClearNonBlocking(d->fd)) {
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
    if (uint32_t(ss) > MaxProgramSectorSize) {
      error = path + ": its sectors are " + std::to_string(ss) +
              " bytes; the program reads sectors of at most 2048 bytes";
      return false;
    }
    d->blockDevice = true;
    d->sectorSize = uint32_t(ss);
    d->sectors = bytes / d->sectorSize;
  } else {
    d->sectorSize = options.sectorSize ? options.sectorSize : 512;
    // A trailing partial sector is dropped: no call reaches its bytes.
    d->sectors = uint64_t(st.st_size) / d->sectorSize;
    d->tailBytes = uint32_t(uint64_t(st.st_size) % d->sectorSize);
  }
  if (d->sectors == 0) {
    error = path + ": smaller than one sector";
    return false;
  }
  if (!ChooseGeometry(*d, number, error)) return false;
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
                      d->sectorsPerTrack, d->tailBytes});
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

void DropDiskReadAhead() {
  for (auto& d : drives)
    if (d) d->readAhead.count = 0;
}

void AddUnreadableSectors(uint8_t number, uint64_t firstLba, uint64_t lastLba) {
  if (Drive* d = drives[number].get()) {
    d->unreadable.push_back({firstLba, lastLba});
    d->readAhead.count = 0;
  }
}

void SetDiskReadAhead(bool on) {
  readAheadOn = on;
  DropDiskReadAhead();
}

const DiskCallRing& DiskCallLog() { return callLog; }
void ClearDiskCallLog() { callLog.Clear(); }
uint32_t DiskGuardRefusals() { return guardRefusals; }

}  // namespace host
