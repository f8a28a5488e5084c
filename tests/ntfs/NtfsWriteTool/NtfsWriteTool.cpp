// brindemar-ntfswrite [--fail-writes-after N] IMAGE FIRST-SECTOR VERB ...
//   size RECORD BYTES [TYPE [NAME]]    sets the attribute's size (the unnamed
//                                      $DATA by default; TYPE in decimal) and
//                                      writes the record
//   write RECORD OFFSET FILE [TYPE [NAME]]
//                                      writes FILE's bytes at OFFSET of the
//                                      attribute and writes the record
//   addstream RECORD NAME              adds an empty named $DATA
//   growmft COUNT                      adds COUNT records to the $MFT
//   free                               the free clusters and the longest
//                                      free run, one a line
//   mkfile PARENT NAME [FILE]          creates a file in folder PARENT and
//                                      prints its record; FILE's data goes
//                                      in as Create NT file copies it
//                                      (resize, write the record, refresh
//                                      the folder entries, copy, write the
//                                      record)
//   mkdir PARENT NAME                  creates a folder and prints its record
//   rm RECORD                          deletes the file (or empty folder)
//                                      with every name
//   unlink RECORD PARENT NAME          takes one name (in folder PARENT) away
//                                      from the file, which keeps its others
//   repair FOLDER                      rebuilds the folder's index from the
//                                      MFT; the folder is written after an
//                                      error too
//   batch                              verbs from standard input, one a line,
//                                      their words separated by tabs, all on
//                                      one mount
// Names are UTF-8; the names of mkfile and mkdir are turned into code page
// 866, and one that does not convert is refused. The engine's question when
// a name cannot enter its folder is answered No. Writes are enabled as the NT tools enable them: refused
// on a volume marked dirty or whose $LogFile is not clean.
// --fail-writes-after N: the disk takes N write calls, then fails every
// later one, as a disk losing power would.
// Writes through the NTFS engine alone, to check it against independent
// readers and checkers. Any error: one line on standard error (in a batch,
// naming the line), status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/Disk.h"
#include "ntfs/AttrSize.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/ClusterAllocation.h"
#include "ntfs/FileCreation.h"
#include "ntfs/FileDeletion.h"
#include "ntfs/FlushFile.h"
#include "ntfs/FolderRepair.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/MftAllocation.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/VolumeWrites.h"
#include "tests/ntfs/Cp866Text.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace {

using Args = std::vector<std::string>;

std::string ErrorText(NtfsResult r) {
  char text[32];
  std::snprintf(text, sizeof text, "Error 0x%04x", unsigned(r));
  return text;
}

bool Number(const std::string& text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  return !text.empty() && *end == 0 && text[0] != '-';
}

// An open file of the volume: the volume's own handle for record 0, so that
// the $MFT the engine writes through is the one changed.
class OpenRecord {
 public:
  OpenRecord(NtfsVolume* vol, uint64_t number) : vol_(vol) {
    if (number == 0) {
      file_ = vol->Mft();
      result_ = NtfsOk;
    } else {
      result_ = OpenFile(own_, vol, int32_t(number));
      file_ = &own_;
    }
  }
  ~OpenRecord() {
    if (file_ == &own_) CloseFile(own_);
  }
  OpenRecord(const OpenRecord&) = delete;
  OpenRecord& operator=(const OpenRecord&) = delete;
  NtfsResult Result() const { return result_; }
  NtfsFile& File() { return *file_; }

 private:
  NtfsVolume* vol_;
  NtfsFile own_;
  NtfsFile* file_ = nullptr;
  NtfsResult result_ = ErrFailed;
};

// The attribute named by the optional TYPE and NAME at args[from], loaded.
std::string FindAttribute(NtfsFile& file, const Args& args, std::size_t from, int& index) {
  uint64_t type = AttrData;
  if (args.size() > from && (!Number(args[from], type) || type > UINT32_MAX)) return "bad attribute type";
  const std::vector<std::byte> name =
      args.size() > from + 1 ? ntfs_test::Utf16FromUtf8(args[from + 1]) : std::vector<std::byte>();
  if (!FindAttr(file, uint32_t(type), name, index)) return "no such attribute";
  if (const NtfsResult r = LoadAttr(file, index); r != NtfsOk) return "attribute does not load: " + ErrorText(r);
  return "";
}

std::string Record(const Args& args, uint64_t& number) {
  if (args.empty() || !Number(args[0], number) || number > INT32_MAX) return "bad record number";
  return "";
}

std::string Size(NtfsVolume* vol, const Args& args) {
  uint64_t number = 0, bytes = 0;
  if (std::string e = Record(args, number); !e.empty()) return e;
  if (args.size() < 2 || !Number(args[1], bytes)) return "bad size";
  OpenRecord open(vol, number);
  const std::string where = "record " + args[0] + ": ";
  if (open.Result() != NtfsOk) return where + ErrorText(open.Result());
  int index = 0;
  if (std::string e = FindAttribute(open.File(), args, 2, index); !e.empty()) return where + e;
  if (NtfsResult r = SetAttrSize(open.File(), open.File().Attrs[index], bytes); r != NtfsOk)
    return where + ErrorText(r);
  if (NtfsResult r = FlushFile(open.File()); r != NtfsOk) return where + "flush: " + ErrorText(r);
  return "";
}

std::string Write(NtfsVolume* vol, const Args& args) {
  uint64_t number = 0, offset = 0;
  if (std::string e = Record(args, number); !e.empty()) return e;
  if (args.size() < 3 || !Number(args[1], offset)) return "bad offset";
  std::ifstream in(args[2], std::ios::binary);
  if (!in) return "cannot read " + args[2];
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  OpenRecord open(vol, number);
  const std::string where = "record " + args[0] + ": ";
  if (open.Result() != NtfsOk) return where + ErrorText(open.Result());
  int index = 0;
  if (std::string e = FindAttribute(open.File(), args, 3, index); !e.empty()) return where + e;
  constexpr std::size_t Piece = 65024;
  for (std::size_t at = 0; at < data.size();) {
    const auto n = uint16_t(std::min(Piece, data.size() - at));
    IoRequest io{1, reinterpret_cast<uint8_t*>(const_cast<char*>(data.data() + at)), n};
    const NtfsResult r = WriteAttrData(vol, &open.File(), open.File().Attrs[index], offset + at, io);
    if (r != NtfsOk) return where + "write at " + std::to_string(offset + at) + ": " + ErrorText(r);
    if (io.Count != n)
      return where + "short write at " + std::to_string(offset + at) + ": " + std::to_string(io.Count) + " of " +
             std::to_string(n) + " bytes";
    at += n;
  }
  if (NtfsResult r = FlushFile(open.File()); r != NtfsOk) return where + "flush: " + ErrorText(r);
  return "";
}

std::string AddStream(NtfsVolume* vol, const Args& args) {
  uint64_t number = 0;
  if (std::string e = Record(args, number); !e.empty()) return e;
  if (args.size() < 2 || args[1].empty()) return "no stream name";
  OpenRecord open(vol, number);
  const std::string where = "record " + args[0] + ": ";
  if (open.Result() != NtfsOk) return where + ErrorText(open.Result());
  const std::vector<std::byte> name = ntfs_test::Utf16FromUtf8(args[1]);
  NtfsAttr* attr = nullptr;
  if (NtfsResult r = AddResidentAttr(open.File(), AttrData, name, nullptr, 0, attr); r != NtfsOk)
    return where + ErrorText(r);
  if (NtfsResult r = FlushFile(open.File()); r != NtfsOk) return where + "flush: " + ErrorText(r);
  return "";
}

std::string GrowMftVerb(NtfsVolume* vol, const Args& args) {
  uint64_t count = 0;
  if (args.empty() || !Number(args[0], count)) return "bad count";
  for (uint64_t i = 0; i < count; ++i)
    if (NtfsResult r = GrowMft(*vol); r != NtfsOk) return "record " + std::to_string(vol->MftRecordCount) + ": " + ErrorText(r);
  return "";
}

std::string Free(NtfsVolume* vol, const Args&) {
  int64_t longest = 0;
  const uint64_t free = CountFreeClusters(*vol, longest);
  std::printf("free clusters %llu\nlongest free run %lld\n", static_cast<unsigned long long>(free),
              static_cast<long long>(longest));
  return "";
}

std::string ReadWhole(const std::string& path, std::vector<char>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return "";
}

// A created name in code page 866.
std::string NewName(const Args& args, std::size_t at, std::string& name) {
  if (args.size() <= at || args[at].empty()) return "no name";
  if (!ntfs_test::Cp866FromUtf8(args[at], name)) return "the name has a character code page 866 lacks";
  return "";
}

// Data copied into a new file: its size set and written, the folder entries
// refreshed, then the bytes.
std::string CopyIn(NtfsVolume* vol, NtfsFile& file, const std::vector<char>& data) {
  int index = 0;
  NtfsAttr* attr = FindAndLoadAttr(file, AttrData, {}, index);
  if (!attr) return "no data attribute";
  if (NtfsResult r = SetAttrSize(file, *attr, data.size()); r != NtfsOk) return "resize: " + ErrorText(r);
  if (NtfsResult r = FlushFile(file); r != NtfsOk) return "flush: " + ErrorText(r);
  if (NtfsResult r = RefreshFolderEntries(file); r != NtfsOk) return "folder entries: " + ErrorText(r);
  constexpr std::size_t Piece = 65024;
  for (std::size_t at = 0; at < data.size();) {
    const auto n = uint16_t(std::min(Piece, data.size() - at));
    FindAttr(file, AttrData, {}, index);
    IoRequest io{1, reinterpret_cast<uint8_t*>(const_cast<char*>(data.data() + at)), n};
    const NtfsResult r = WriteAttrData(vol, &file, file.Attrs[index], at, io);
    if (r != NtfsOk) return "write at " + std::to_string(at) + ": " + ErrorText(r);
    if (io.Count != n) return "short write at " + std::to_string(at);
    at += n;
  }
  if (NtfsResult r = FlushFile(file); r != NtfsOk) return "flush: " + ErrorText(r);
  return "";
}

std::string Create(NtfsVolume* vol, const Args& args, bool folder) {
  uint64_t parent = 0;
  if (std::string e = Record(args, parent); !e.empty()) return e;
  std::string name;
  if (std::string e = NewName(args, 1, name); !e.empty()) return e;
  std::vector<char> data;
  if (!folder && args.size() > 2)
    if (std::string e = ReadWhole(args[2], data); !e.empty()) return e;
  OpenRecord open(vol, parent);
  const std::string where = "folder " + args[0] + ": ";
  if (open.Result() != NtfsOk) return where + ErrorText(open.Result());
  NtfsFile made;
  const NtfsResult r = folder ? CreateEmptyFolder(open.File(), name.data(), uint32_t(name.size()), made)
                              : CreateEmptyFile(open.File(), made, name.data(), uint32_t(name.size()));
  if (r != NtfsOk) return where + ErrorText(r);
  std::printf("%ld\n", static_cast<long>(made.BaseRecord));
  std::string error = data.empty() ? "" : CopyIn(vol, made, data);
  CloseFile(made);
  return error.empty() ? "" : "record " + std::to_string(made.BaseRecord) + ": " + error;
}
std::string MakeFile(NtfsVolume* vol, const Args& args) { return Create(vol, args, false); }
std::string MakeFolder(NtfsVolume* vol, const Args& args) { return Create(vol, args, true); }

// A folder that lists a name is not deleted (its files would be lost).
bool FolderIsEmpty(NtfsFile& file, std::string& error) {
  if (!(RecordBytes({file.Record, file.RecordSize}).Get(FileRecordHeader::Flags) & FileRecordHeader::FlagFolder))
    return true;
  IndexCursor c;
  NtfsResult r = NtfsOk;
  if (!FindFirstEntry(c, file, r)) {
    error = "the folder's index cannot be read: " + ErrorText(r);
    return false;
  }
  bool empty = true;
  do {
    if (c.IsReal) empty = false;
  } while (empty && FindNextEntry(c, r));
  FindCloseEntry(c);
  if (!empty) error = "the folder is not empty";
  else if (r != NtfsOk) error = "the folder's index cannot be read: " + ErrorText(r);
  return empty && r == NtfsOk;
}

constexpr uint64_t FirstUserRecord = 12;

std::string Remove(NtfsVolume* vol, const Args& args) {
  uint64_t number = 0;
  if (std::string e = Record(args, number); !e.empty()) return e;
  if (number < FirstUserRecord) return "record " + args[0] + ": a system file is not deleted";
  OpenRecord open(vol, number);
  const std::string where = "record " + args[0] + ": ";
  if (open.Result() != NtfsOk) return where + ErrorText(open.Result());
  std::string why;
  if (!FolderIsEmpty(open.File(), why)) return where + why;
  if (NtfsResult r = DeleteNtFile(open.File()); r != NtfsOk) return where + ErrorText(r);
  return "";
}

std::string Unlink(NtfsVolume* vol, const Args& args) {
  uint64_t number = 0, parent = 0;
  if (std::string e = Record(args, number); !e.empty()) return e;
  if (number < FirstUserRecord) return "record " + args[0] + ": a system file is not changed";
  if (args.size() < 3 || !Number(args[1], parent) || parent > INT32_MAX) return "bad parent record";
  if (args[2].empty()) return "no name";
  OpenRecord open(vol, number);
  const std::string where = "record " + args[0] + ": ";
  if (open.Result() != NtfsOk) return where + ErrorText(open.Result());
  const std::vector<std::byte> name = ntfs_test::Utf16FromUtf8(args[2]);
  if (NtfsResult r = UnlinkNtFile(open.File(), int32_t(parent), name); r != NtfsOk) return where + ErrorText(r);
  return "";
}

std::string Repair(NtfsVolume* vol, const Args& args) {
  uint64_t number = 0;
  if (std::string e = Record(args, number); !e.empty()) return e;
  OpenRecord open(vol, number);
  const std::string where = "folder " + args[0] + ": ";
  if (open.Result() != NtfsOk) return where + ErrorText(open.Result());
  const NtfsResult repaired = RepairFolderIndex(open.File());
  // The folder's record goes with the blocks already rewritten, error or not.
  const NtfsResult flushed = FlushFile(open.File());
  if (repaired != NtfsOk) return where + ErrorText(repaired);
  if (flushed != NtfsOk) return where + "flush: " + ErrorText(flushed);
  return "";
}

std::string Run(NtfsVolume* vol, const std::string& verb, const Args& args);

std::string Batch(NtfsVolume* vol, const Args&) {
  std::string line;
  for (int n = 1; std::getline(std::cin, line); ++n) {
    if (line.empty()) continue;
    Args words;
    std::stringstream split(line);
    for (std::string word; std::getline(split, word, '\t');) words.push_back(word);
    const std::string verb = words.front();
    words.erase(words.begin());
    if (verb == "batch") return "line " + std::to_string(n) + ": no batch inside a batch";
    if (std::string e = Run(vol, verb, words); !e.empty()) return "line " + std::to_string(n) + ": " + e;
  }
  return "";
}

std::string Run(NtfsVolume* vol, const std::string& verb, const Args& args) {
  struct Verb {
    const char* name;
    std::string (*run)(NtfsVolume*, const Args&);
  };
  static const Verb verbs[] = {{"size", Size},         {"write", Write},       {"addstream", AddStream},
                               {"growmft", GrowMftVerb}, {"free", Free},       {"mkfile", MakeFile},
                               {"mkdir", MakeFolder},    {"rm", Remove},       {"unlink", Unlink},
                               {"repair", Repair},       {"batch", Batch}};
  for (const Verb& v : verbs)
    if (verb == v.name) return v.run(vol, args);
  return "unknown verb " + verb;
}

// Enables writes as the NT tools do; why not, when they cannot be.
std::string EnableWrites(NtfsVolume& vol) {
  const NtfsFile* mft = vol.Mft();
  const uint64_t usa = RecordBytes({mft->Record, mft->RecordSize}).Get(FileRecordHeader::UsaOffset);
  if (usa != 0x2A && usa != 0x30) return "NTFS version may be incompatible";
  if (EnableVolumeWrites(vol)) return "";
  switch (CheckVolumeState(vol)) {
    case VolumeState::Dirty: return "the volume is marked dirty: check it (chkdsk) first";
    case VolumeState::LogNotClean: return "$LogFile holds changes to replay: the volume was not closed cleanly";
    case VolumeState::Unreadable: return "cannot read $Volume or $LogFile";
    case VolumeState::Clean: break;
  }
  return "writes cannot be enabled";
}

}  // namespace

int main(int argc, char** argv) {
  Args args(argv + 1, argv + argc);
  uint64_t failAfter = 0;
  bool failing = false;
  if (!args.empty() && args[0] == "--fail-writes-after") {
    if (args.size() < 2 || !Number(args[1], failAfter) || failAfter > UINT32_MAX) {
      std::fprintf(stderr, "brindemar-ntfswrite: bad write count\n");
      return 1;
    }
    failing = true;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 3) {
    std::fprintf(stderr,
                 "usage: brindemar-ntfswrite [--fail-writes-after N] IMAGE FIRST-SECTOR VERB ...\n"
                 "  size RECORD BYTES [TYPE [NAME]]\n  write RECORD OFFSET FILE [TYPE [NAME]]\n"
                 "  addstream RECORD NAME\n  growmft COUNT\n  free\n  mkfile PARENT NAME [FILE]\n"
                 "  mkdir PARENT NAME\n  rm RECORD\n  unlink RECORD PARENT NAME\n  repair FOLDER\n  batch\n");
    return 1;
  }
  const auto fail = [](const std::string& what) {
    std::fprintf(stderr, "brindemar-ntfswrite: %s\n", what.c_str());
    return 1;
  };
  uint64_t first = 0;
  if (!Number(args[1], first) || first > INT32_MAX) return fail("bad first sector");
  ntfs_test::MountedImage m;
  if (!ntfs_test::MountImage(args[0], first, m)) return fail(m.error);
  std::string error;
  if (!host::ConfirmDiskWrite(ntfs_test::TestDrive)) error = "the image cannot be written";
  if (error.empty()) error = EnableWrites(*m.volume);
  if (error.empty() && failing) {
    host::DiskFault fault;
    fault.op = host::FaultOp::Write;
    fault.status = 0xCC;  // write fault
    fault.when = host::FaultWhen::AfterCalls;
    fault.n = uint32_t(failAfter);
    host::AddDiskFault(ntfs_test::TestDrive, fault);
  }
  if (error.empty()) error = Run(m.volume, args[2], Args(args.begin() + 3, args.end()));
  host::SyncDisks();
  std::fflush(stdout);
  ntfs_test::Unmount(m);
  return error.empty() ? 0 : fail(error);
}
