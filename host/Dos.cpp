#include "host/Dos.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/CodePage866.h"
#include "host/DataIdentity.h"
#include "host/Disk.h"

namespace host {
namespace {

// Writes to a regular file gather in a buffer of the handle and reach the
// file in pieces that end where the file's position reaches a multiple of
// WriteBufferBytes: when the piece is full, and before anything else touches
// the file (a read, a seek, a size query, a truncation, a close, an open of
// any file, the program's end). A write that goes past the end of its piece
// fills it, and the rest starts the next. Large aligned writes let the
// system take the file's pages in large runs: a copy in writes of 127
// sectors costs about half again as much when each goes straight to the
// file. A piece is gathered only while the file surely has room for it (see
// roomFor): near a full disk or a file-size limit the writes go straight to
// the file, so a full disk is still a short write of the very call that met
// it.
constexpr std::size_t WriteBufferBytes = std::size_t(1) << 20;

struct Handle {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  bool regular = false;              // a regular file: its writes may be gathered
  std::vector<std::byte> pending;    // written by the program, not yet by the system
  std::size_t pendingLimit = 0;      // what the current piece may gather
  // A flush that no call of this handle made (an open of another file)
  // did not get everything to the file: the handle's next call says so.
  bool lost = false;
  uint16_t lostError = 0;            // the DOS error of a refusal, 0: the disk was full
};
std::array<Handle, LastDosHandle - FirstDosHandle + 1> handles{};
bool flushAtExit = false;

std::set<std::pair<uint64_t, uint64_t>> protectedFiles;
DosFaults InitialFaults() {
  DosFaults f;
  const char* noLfn = std::getenv("HOST_NO_LFN");
  f.noLongNames = noLfn && *noLfn && std::string_view(noLfn) != "0";
  return f;
}
DosFaults faults = InitialFaults();
int64_t writtenSinceFaults = 0;

std::map<std::string, std::optional<std::string>> envOverrides;

uint16_t DosErrorOf(int err) {
  switch (err) {
    case ENOENT: return doserr::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return doserr::PathNotFound;
    case EMFILE:
    case ENFILE: return doserr::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return doserr::AccessDenied;
    case EBADF: return doserr::InvalidHandle;
    case EROFS: return doserr::WriteProtected;
    case EEXIST: return doserr::FileExists;
    case ENOSPC:
    case EDQUOT: return doserr::DiskFull;
    default: return doserr::GeneralFailure;
  }
}

void fail(Regs& r, uint16_t code) {
  r.carry = true;
  r.ax = code;
}
void succeed(Regs& r) { r.carry = false; }

Handle* handleOf(uint16_t number) {
  if (number < FirstDosHandle || number > LastDosHandle) return nullptr;
  Handle& h = handles[number - FirstDosHandle];
  return h.fd < 0 ? nullptr : &h;
}

bool isProtected(const struct stat& st) {
  return protectedFiles.count({uint64_t(st.st_dev), uint64_t(st.st_ino)}) != 0;
}

// The data of every attached drive: the protected files, and for the block
// devices among the drives what lies in them and what they lie in. A device
// counts when its node is still the protected one.
std::vector<DataIdentity> attachedData() {
  std::vector<DataIdentity> all;
  for (const auto& [dev, ino] : protectedFiles) {
    DataIdentity file;
    file.file = {dev, ino};
    all.push_back(file);
  }
  for (const AttachedDrive& drive : AttachedDrives()) {
    struct stat st {};
    if (drive.blockDevice && ::stat(drive.path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && isProtected(st))
      all.push_back(IdentityOf(st));
  }
  return all;
}

// The folder part of a path and its last component ("." for a path that
// names a folder).
std::pair<std::string, std::string> splitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  std::string base = path.substr(slash + 1);
  return {slash == 0 ? "/" : path.substr(0, slash), base.empty() ? "." : base};
}

// Writes `want` bytes at the file's position as the disk takes them; the
// bytes written, or -1 with errno set when nothing could be written. A full
// disk or file-size limit is a short count, not an error.
int64_t writeThrough(Handle& h, const std::byte* in, std::size_t want) {
  if (faults.diskFullAfter >= 0)
    want = std::size_t(std::clamp<int64_t>(faults.diskFullAfter - writtenSinceFaults, 0, int64_t(want)));
  std::size_t done = 0;
  while (done < want) {
    ssize_t n = write(h.fd, in + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;  // disk full: a short write
      if (done) break;
      return -1;
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  writtenSinceFaults += int64_t(done);
  return int64_t(done);
}

enum class Flushed : uint8_t { All, Short, Failed };

// Sends what the handle gathered to the file. Short: the disk filled up;
// Failed: the system refused, with `error` the DOS error. Either way what
// did not get there is dropped, and the file holds a correct prefix of what
// was written.
Flushed flushPending(Handle& h, uint16_t& error, int64_t& sent) {
  sent = 0;
  if (h.pending.empty()) return Flushed::All;
  const std::size_t want = h.pending.size();
  const int64_t done = writeThrough(h, h.pending.data(), want);
  const int err = errno;
  sent = std::max<int64_t>(done, 0);
  h.pending.clear();
  h.pendingLimit = 0;
  if (done == int64_t(want)) return Flushed::All;
  if (done >= 0) return Flushed::Short;
  error = DosErrorOf(err);
  return Flushed::Failed;
}
Flushed flushPending(Handle& h, uint16_t& error) {
  int64_t sent = 0;
  return flushPending(h, error, sent);
}

// The handle's flush for one of its own calls: what it gathered, or what
// an earlier flush of it lost (reported once).
Flushed flushOwn(Handle& h, uint16_t& error) {
  if (h.lost) {
    h.lost = false;
    error = h.lostError ? h.lostError : doserr::GeneralFailure;
    return h.lostError ? Flushed::Failed : Flushed::Short;
  }
  return flushPending(h, error);
}

// A flush before a read, a seek, a size query or a truncation; false, with
// the call failed, when it did not get everything to the file.
bool flushBefore(Regs& r, Handle& h) {
  uint16_t error = doserr::GeneralFailure;
  if (flushOwn(h, error) == Flushed::All) return true;
  fail(r, error);
  return false;
}

// Every handle's flush, when something else than a call of the handle needs
// the files as written (an open, the program's end).
void flushAll() {
  for (Handle& h : handles) {
    if (h.fd < 0) continue;
    uint16_t error = 0;
    switch (flushPending(h, error)) {
      case Flushed::All: break;
      case Flushed::Short: h.lost = true, h.lostError = 0; break;
      case Flushed::Failed: h.lost = true, h.lostError = error; break;
    }
  }
}

// Bytes that surely fit into the file from `position` on: the free space
// the system gives an ordinary user, less a margin for what the file system
// needs itself; the file-size limit of the process and of a FAT file
// system; the injected disk-full limit. Quotas are not seen: a quota met
// while a piece is gathered makes the flush fail, reported by the call that
// flushed.
int64_t roomFor(const Handle& h, int64_t position) {
  constexpr int64_t Margin = int64_t(16) << 20;
  constexpr long MsdosMagic = 0x4d44;
  struct statfs fs {};
  if (fstatfs(h.fd, &fs) != 0) return 0;
  int64_t room = int64_t(fs.f_bavail) * int64_t(fs.f_bsize) - Margin;
  if (fs.f_type == MsdosMagic) room = std::min<int64_t>(room, int64_t(UINT32_MAX) - position);
  rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    room = std::min<int64_t>(room, int64_t(limit.rlim_cur) - position);
  if (faults.diskFullAfter >= 0 && !faults.fullUnforeseen)
    room = std::min(room, faults.diskFullAfter - writtenSinceFaults);
  return room;
}

void closeHandle(Regs& r) {
  Handle* h = handleOf(r.bx);
  if (!h) return fail(r, doserr::InvalidHandle);
  // The file is closed whatever happens; a write that could not be done
  // before is reported here.
  uint16_t error = doserr::GeneralFailure;
  const bool flushed = flushOwn(*h, error) == Flushed::All;
  int fd = h->fd;
  *h = Handle{};
  if (close(fd) != 0 && errno != EINTR) return fail(r, DosErrorOf(errno));
  if (!flushed) return fail(r, error);
  succeed(r);
}

void readFile(Regs& r) {
  Handle* h = handleOf(r.bx);
  if (!h) return fail(r, doserr::InvalidHandle);
  if (!h->canRead) return fail(r, doserr::AccessDenied);
  if (!flushBefore(r, *h)) return;
  if (r.cx && (!r.buffer || r.cx > r.bufferSize)) return fail(r, doserr::InvalidMemory);
  if (faults.readErrorAt >= 0) {
    off_t at = lseek(h->fd, 0, SEEK_CUR);
    if (at >= 0 && faults.readErrorAt >= at && faults.readErrorAt < at + r.cx)
      return fail(r, DosErrorOf(EIO));
  }
  auto* out = static_cast<std::byte*>(r.buffer);
  std::size_t done = 0;
  while (done < r.cx) {
    ssize_t n = read(h->fd, out + done, r.cx - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) break;  // report what arrived; the error comes again next time
      return fail(r, DosErrorOf(errno));
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  r.ax = uint16_t(done);
  succeed(r);
}

void writeFile(Regs& r) {
  Handle* h = handleOf(r.bx);
  if (!h) return fail(r, doserr::InvalidHandle);
  if (!h->canWrite) return fail(r, doserr::AccessDenied);
  if (r.cx == 0) {  // truncate (or extend) to the current position
    if (!flushBefore(r, *h)) return;
    off_t at = lseek(h->fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(h->fd, at) != 0) return fail(r, DosErrorOf(errno));
    r.ax = 0;
    return succeed(r);
  }
  if (!r.buffer || r.cx > r.bufferSize) return fail(r, doserr::InvalidMemory);
  const auto* in = static_cast<const std::byte*>(r.buffer);
  // A piece that these bytes go past is completed with them and goes to the
  // file first. When it does not get there whole, this call reports it: a
  // full disk as a write of those of its bytes that got there (none when the
  // disk filled before them), as a full disk is met by the call that meets
  // it, a refusal as its error.
  std::size_t head = 0;  // of this call's bytes, those that completed the last piece
  if (h->lost) {
    uint16_t error = doserr::GeneralFailure;
    switch (flushOwn(*h, error)) {
      case Flushed::All: break;
      case Flushed::Short: r.ax = 0; return succeed(r);
      case Flushed::Failed: return fail(r, error);
    }
  } else if (!h->pending.empty() && h->pending.size() + r.cx > h->pendingLimit) {
    // The piece is completed with the first of these bytes and sent; of
    // them, a short piece counts those that got there.
    const std::size_t before = h->pending.size();
    head = h->pendingLimit - before;
    h->pending.insert(h->pending.end(), in, in + head);
    const std::size_t want = h->pending.size();
    uint16_t error = doserr::GeneralFailure;
    int64_t sent = 0;
    switch (flushPending(*h, error, sent)) {
      case Flushed::All: break;
      case Flushed::Short:
        r.ax = uint16_t(std::clamp<int64_t>(sent - int64_t(before), 0, int64_t(want - before)));
        return succeed(r);
      case Flushed::Failed: return fail(r, error);
    }
  }
  const std::size_t rest = r.cx - head;
  if (h->pending.empty() && h->regular) {
    // A new piece: up to the next multiple of WriteBufferBytes, as far as
    // the file surely has room.
    const off_t at = lseek(h->fd, 0, SEEK_CUR);
    const int64_t room = at < 0 ? 0 : roomFor(*h, at);
    const int64_t toBoundary = at < 0 ? 0 : int64_t(WriteBufferBytes) - int64_t(at % int64_t(WriteBufferBytes));
    h->pendingLimit = std::size_t(std::clamp<int64_t>(room, 0, toBoundary));
    if (h->pendingLimit >= rest && h->pending.capacity() < WriteBufferBytes) h->pending.reserve(WriteBufferBytes);
  }
  if (h->pending.size() + rest <= h->pendingLimit) {
    h->pending.insert(h->pending.end(), in + head, in + r.cx);
    if (!flushAtExit) {
      flushAtExit = true;
      AddExitProc(flushAll);
    }
    r.ax = r.cx;
    return succeed(r);
  }
  const int64_t done = writeThrough(*h, in + head, rest);
  if (done < 0 && head == 0) return fail(r, DosErrorOf(errno));
  r.ax = uint16_t(head + std::size_t(std::max<int64_t>(done, 0)));
  succeed(r);
}

// Seeks and returns the new position through `position`, or an errno.
int seekTo(Handle& h, int64_t offset, uint8_t origin, int64_t& position) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return EINVAL;
  off_t at = lseek(h.fd, off_t(offset), whence);
  if (at < 0) return errno;
  position = at;
  return 0;
}

void seekFile(Regs& r) {
  Handle* h = handleOf(r.bx);
  if (!h) return fail(r, doserr::InvalidHandle);
  if (r.al() > 2) return fail(r, doserr::InvalidFunction);
  if (!flushBefore(r, *h)) return;
  uint32_t raw = (uint32_t(r.cx) << 16) | r.dx;
  // From the start the offset is unsigned; from the current position or the
  // end it is signed, as DOS takes it.
  int64_t offset = r.al() == 0 ? int64_t(raw) : int64_t(int32_t(raw));
  off_t before = lseek(h->fd, 0, SEEK_CUR);
  int64_t position = 0;
  if (int err = seekTo(*h, offset, r.al(), position)) return fail(r, DosErrorOf(err));
  if (position > int64_t(UINT32_MAX)) {  // DX:AX cannot hold it
    if (before >= 0) lseek(h->fd, before, SEEK_SET);
    return fail(r, doserr::SeekError);
  }
  r.dx = uint16_t(uint64_t(position) >> 16);
  r.ax = uint16_t(position);
  succeed(r);
}

void seekFile64(Regs& r) {
  Handle* h = handleOf(r.bx);
  if (!h) return fail(r, doserr::InvalidHandle);
  if (!r.packet || r.cl() > 2) return fail(r, doserr::InvalidFunction);
  if (!flushBefore(r, *h)) return;
  auto* value = static_cast<int64_t*>(r.packet);
  int64_t position = 0;
  if (int err = seekTo(*h, *value, r.cl(), position)) return fail(r, DosErrorOf(err));
  *value = position;
  succeed(r);
}

void openFile(Regs& r) {
  uint16_t access = r.bx & 7;
  uint16_t ifExists = r.dx & 0x0F, ifAbsent = (r.dx >> 4) & 0x0F;
  if (access > 2 || ifExists > 2 || ifAbsent > 1 || (ifExists == 0 && ifAbsent == 0))
    return fail(r, doserr::InvalidAccess);
  if (!r.name || !*r.name) return fail(r, doserr::FileNotFound);
  // The file may be open already: what was written to it is there first.
  flushAll();
  Handle* slot = nullptr;
  for (std::size_t i = 0; i < handles.size() && FirstDosHandle + i <= faults.handleLimit; ++i)
    if (handles[i].fd < 0) {
      slot = &handles[i];
      break;
    }
  if (!slot) return fail(r, doserr::TooManyOpenFiles);

  // Names are code page 866 on the program's side and UTF-8 on the system's.
  std::string path;
  if (!Cp866NameToUtf8(r.name, path)) return fail(r, doserr::PathNotFound);

  bool replace = ifExists == 2;
  bool writes = access != 0 || replace || ifAbsent == 1;
  // Non-blocking so that a FIFO or a device typed as a name cannot hang the
  // open; the flag is cleared once the file is known to be acceptable.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= (access == 0 && !replace) ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  if (access == 0 && replace) flags = (flags & ~O_ACCMODE) | O_RDWR;
  // Whatever may be created, truncated or written goes through its folder,
  // checked first: nothing is made inside the data of an attached drive.
  std::vector<DataIdentity> attached;
  int dirFd = AT_FDCWD;
  std::string name = path;
  if (writes) {
    attached = attachedData();
    auto [folder, base] = splitPath(path);
    dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return fail(r, errno == ENOENT ? doserr::PathNotFound : DosErrorOf(errno));
    struct stat dir {};
    if (fstat(dirFd, &dir) != 0 || LiesIn(dir, attached)) {
      close(dirFd);
      return fail(r, doserr::InAttachedData);
    }
    name = base;
  }
  uint16_t taken = 1;
  int fd = -1;
  if (ifExists != 0) fd = openat(dirFd, name.c_str(), flags);
  if (ifExists == 0 || (fd < 0 && errno == ENOENT && ifAbsent == 1)) {
    if (faults.noRoomForFiles) {
      fd = -1;
      errno = ENOSPC;
    } else {
      fd = openat(dirFd, name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    }
    taken = 2;
  }
  int openError = errno;
  if (dirFd >= 0) close(dirFd);
  if (fd < 0) return fail(r, DosErrorOf(openError));
  struct stat st {};
  uint16_t refused = 0;
  if (fstat(fd, &st) != 0)
    refused = DosErrorOf(errno);
  else if (S_ISDIR(st.st_mode) || (writes && !S_ISREG(st.st_mode)))
    refused = doserr::AccessDenied;
  else if (writes && (isProtected(st) || LiesIn(st, attached)))
    refused = doserr::InAttachedData;
  else if (replace && taken == 1) {
    if (ftruncate(fd, 0) != 0)
      refused = DosErrorOf(errno);
    else
      taken = 3;
  }
  if (!refused) {
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) refused = DosErrorOf(errno);
  }
  if (refused) {
    close(fd);
    return fail(r, refused);
  }
  *slot = Handle{};
  slot->fd = fd;
  slot->canRead = access != 1;
  slot->canWrite = access != 0;
  slot->regular = S_ISREG(st.st_mode);
  r.ax = uint16_t(FirstDosHandle + (slot - handles.data()));
  r.cx = taken;
  succeed(r);
}

// Deletes a regular file that is no attached drive's data.
void deleteFile(Regs& r) {
  if (!r.name || !*r.name) return fail(r, doserr::FileNotFound);
  std::string path;
  if (!Cp866NameToUtf8(r.name, path)) return fail(r, doserr::PathNotFound);
  const std::vector<DataIdentity> attached = attachedData();
  auto [folder, base] = splitPath(path);
  int dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fail(r, errno == ENOENT ? doserr::PathNotFound : DosErrorOf(errno));
  struct stat dir {}, st {};
  uint16_t refused = 0;
  if (fstat(dirFd, &dir) != 0 || LiesIn(dir, attached))
    refused = doserr::InAttachedData;
  else if (fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    refused = DosErrorOf(errno);
  else if (!S_ISREG(st.st_mode))
    refused = doserr::AccessDenied;
  else if (isProtected(st) || LiesIn(st, attached))
    refused = doserr::InAttachedData;
  else if (unlinkat(dirFd, base.c_str(), 0) != 0)
    refused = DosErrorOf(errno);
  close(dirFd);
  if (refused) return fail(r, refused);
  succeed(r);
}

}  // namespace

void Int21(Regs& r) {
  switch (r.ah()) {
    case 0x25:
      SetVector(r.al(), r.handler);
      return succeed(r);
    case 0x35:
      r.handler = GetVector(r.al());
      return succeed(r);
    case 0x3E: return closeHandle(r);
    case 0x3F: return readFile(r);
    case 0x40: return writeFile(r);
    case 0x41:
      if (r.al() == 0) return deleteFile(r);
      break;
    case 0x42: return seekFile(r);
    case 0x6C:
      if (r.al() == 0) return openFile(r);
      break;
    case 0x71:  // the long-file-name services
      if (faults.noLongNames) return fail(r, doserr::NoLongNames);
      if (r.al() == 0x6C) return openFile(r);
      if (r.al() == 0x42) return seekFile64(r);
      if (r.al() == 0x41 && r.si == 0) return deleteFile(r);
      break;
  }
  fail(r, doserr::InvalidFunction);
}

void ProtectFileIdentity(uint64_t dev, uint64_t ino) { protectedFiles.emplace(dev, ino); }
void ClearProtectedFiles() { protectedFiles.clear(); }

void SetDosFaults(const DosFaults& f) {
  flushAll();
  faults = f;
  if (faults.handleLimit > LastDosHandle) faults.handleLimit = LastDosHandle;
  writtenSinceFaults = 0;
}

void ResetDos() {
  flushAll();
  for (Handle& h : handles)
    if (h.fd >= 0) {
      close(h.fd);
      h = Handle{};
    }
  SetDosFaults(DosFaults{});
}

const char* GetEnv(const char* name) {
  if (!name) return nullptr;
  const char* value = nullptr;
  auto it = envOverrides.find(name);
  if (it != envOverrides.end())
    value = it->second ? it->second->c_str() : nullptr;
  else
    value = std::getenv(name);
  if (!value) return nullptr;
  // The system's UTF-8 in the program's code page; a value that has no form
  // there (TEMP naming a folder the code page cannot spell) is as unset.
  static std::map<std::string, std::string> converted;
  std::string text;
  if (!Utf8ToCp866(value, text)) return nullptr;
  std::string& kept = converted[name];
  kept = std::move(text);
  return kept.c_str();
}

void SetEnv(const char* name, const char* value) {
  if (!name) return;
  if (value)
    envOverrides[name] = std::string(value);
  else
    envOverrides[name] = std::nullopt;
}

void ClearEnvOverrides() { envOverrides.clear(); }

}  // namespace host
