#include "host/Dos.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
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

#include "host/CodePage866.h"
#include "host/DataIdentity.h"
#include "host/Disk.h"

namespace host {
namespace {

struct Handle {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
};
std::array<Handle, LastDosHandle - FirstDosHandle + 1> handles{};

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

void closeHandle(Regs& r) {
  Handle* h = handleOf(r.bx);
  if (!h) return fail(r, doserr::InvalidHandle);
  int fd = h->fd;
  *h = Handle{};
  if (close(fd) != 0 && errno != EINTR) return fail(r, DosErrorOf(errno));
  succeed(r);
}

void readFile(Regs& r) {
  Handle* h = handleOf(r.bx);
  if (!h) return fail(r, doserr::InvalidHandle);
  if (!h->canRead) return fail(r, doserr::AccessDenied);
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
    off_t at = lseek(h->fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(h->fd, at) != 0) return fail(r, DosErrorOf(errno));
    r.ax = 0;
    return succeed(r);
  }
  if (!r.buffer || r.cx > r.bufferSize) return fail(r, doserr::InvalidMemory);
  std::size_t want = r.cx;
  if (faults.diskFullAfter >= 0)
    want = std::size_t(std::clamp<int64_t>(faults.diskFullAfter - writtenSinceFaults, 0, r.cx));
  const auto* in = static_cast<const std::byte*>(r.buffer);
  std::size_t done = 0;
  while (done < want) {
    ssize_t n = write(h->fd, in + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;  // disk full: a short write
      if (done) break;
      return fail(r, DosErrorOf(errno));
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  writtenSinceFaults += int64_t(done);
  r.ax = uint16_t(done);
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
  *slot = Handle{fd, access != 1, access != 0};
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
  faults = f;
  if (faults.handleLimit > LastDosHandle) faults.handleLimit = LastDosHandle;
  writtenSinceFaults = 0;
}

void ResetDos() {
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
