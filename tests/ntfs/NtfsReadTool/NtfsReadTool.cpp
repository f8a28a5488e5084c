// brindemar-ntfsread IMAGE FIRST-SECTOR VERB ...
//   cat RECORD [TYPE [NAME]]  the attribute's data on standard output (the
//                             unnamed $DATA by default; TYPE in decimal)
//   info                      cluster size, total sectors, the LCNs of $MFT
//                             and $MFTMirr
//   ls RECORD                 the folder's index entries in index order, one
//                             a line: record number, a tab, the name (every
//                             $FILE_NAME key, DOS names too)
//   find RECORD NAME          the record number of NAME in the folder, found
//                             as the volume's collation finds it; status 1
//                             when it is not there
// Names are UTF-8.
// Reads through the NTFS engine alone, to check it against independent
// readers. Any error: one line on standard error, status 1.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace {

// Resolves the verb in a table, mounts the image, runs the verb's handler on the mounted volume,
// then unmounts and returns the handler's status. Each handler parses its own arguments, so a bad
// record number shows up only after a successful mount. Errors go through this helper, which
// prints the line and yields the status 1 that the caller passes on or keeps until its clean-up is
// done. Output is buffered, and the last flush in main can still turn a success into a failure.
int Fail(const std::string& what) {
  std::fprintf(stderr, "brindemar-ntfsread: %s\n", what.c_str());
  return 1;
}

std::string ErrorText(NtfsResult r) {
  char text[32];
  std::snprintf(text, sizeof text, "Error 0x%04x", unsigned(r));
  return text;
}

// Accepts only text that strtoull consumed whole, so "" and "12x" fail. A leading minus is refused
// apart, because strtoull would turn "-1" into 2^64 - 1. A number too long for 64 bits comes back
// as the largest value, which the callers' range checks refuse.
bool Number(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return *text != 0 && *end == 0 && text[0] != '-';
}

int Info(ntfs_test::MountedImage& m) {
  NtfsVolume& v = *m.volume;
  int index = 0;
  NtfsAttr* mftData = FindAndLoadAttr(*v.Mft(), AttrData, {}, index);
  // A volume without MftMirr leaves this null too, so it ends in the error below instead of a null
  // dereference.
  NtfsAttr* mirrData = v.MftMirr ? FindAndLoadAttr(*v.MftMirr, AttrData, {}, index) : nullptr;
  if (!mftData || !mirrData) return Fail("cannot load the $DATA of $MFT or $MFTMirr");
  std::printf("cluster size %u\ntotal sectors %d\n$MFT %lld\n$MFTMirr %lld\n", unsigned(v.BytesPerCluster),
              int(v.TotalSectors), static_cast<long long>(VcnToLcn(mftData, 0)),
              static_cast<long long>(VcnToLcn(mirrData, 0)));
  return 0;
}

int Cat(ntfs_test::MountedImage& m, int argc, char** argv) {
  uint64_t record = 0, type = AttrData;
  // The limit keeps the later cast to int32_t exact: 4294967301 would otherwise open record 5.
  if (argc < 1 || !Number(argv[0], record) || record > INT32_MAX) return Fail("bad record number");
  if (argc >= 2 && (!Number(argv[1], type) || type > UINT32_MAX)) return Fail("bad attribute type");
  const std::vector<std::byte> name = argc >= 3 ? ntfs_test::Utf16FromUtf8(argv[2]) : std::vector<std::byte>();
  NtfsFile file;
  NtfsResult r = OpenFile(file, m.volume, int32_t(record));
  if (r != NtfsOk) return Fail("record " + std::to_string(record) + ": " + ErrorText(r));
  int index = 0;
  int status = 0;
  // From here on a failure sets the status instead of returning, so that the one CloseFile at the
  // end is reached on every path.
  if (!FindAttr(file, uint32_t(type), name, index)) {
    status = Fail("record " + std::to_string(record) + ": no such attribute");
  } else if ((r = LoadAttr(file, index)) != NtfsOk) {
    status = Fail("record " + std::to_string(record) + ": attribute does not load: " + ErrorText(r));
  } else {
    NtfsAttr& attr = file.Attrs[index];
    // 65024 is 127 blocks of 512 bytes, the largest such multiple that fits the 16-bit Count;
    // 65536 would be cast to 0.
    static uint8_t buffer[65024];
    // An attribute of 100000 bytes is read as 65024 and then 34976; an empty one skips the loop
    // and succeeds with no output.
    for (uint64_t at = 0; at < attr.DataSize;) {
      IoRequest request{0, buffer, uint16_t(std::min<uint64_t>(sizeof buffer, attr.DataSize - at))};
      // Kept apart because the call reports the bytes it transferred in the same Count field.
      const uint16_t wanted = request.Count;
      r = ReadAttrData(m.volume, &file, attr, at, request);
      if (r != NtfsOk) {
        status = Fail("read at " + std::to_string(at) + ": " + ErrorText(r));
        break;
      }
      // Without this check a successful read of 0 bytes would leave `at` where it is and repeat
      // forever.
      if (request.Count != wanted) {
        status = Fail("short read at " + std::to_string(at));
        break;
      }
      if (std::fwrite(buffer, 1, request.Count, stdout) != request.Count) {
        status = Fail("cannot write the output");
        break;
      }
      at += request.Count;
    }
  }
  CloseFile(file);
  return status;
}

// Opens the folder named by the verb's first argument.
int OpenFolder(ntfs_test::MountedImage& m, int argc, char** argv, NtfsFile& folder) {
  uint64_t record = 0;
  if (argc < 1 || !Number(argv[0], record) || record > INT32_MAX) return Fail("bad record number");
  const NtfsResult r = OpenFile(folder, m.volume, int32_t(record));
  if (r != NtfsOk) return Fail("record " + std::to_string(record) + ": " + ErrorText(r));
  return 0;
}

int List(ntfs_test::MountedImage& m, int argc, char** argv) {
  NtfsFile folder;
  int status = OpenFolder(m, argc, argv, folder);
  IndexCursor cursor;
  NtfsResult error = NtfsOk;
  // False with `error` still NtfsOk prints nothing and leaves the status 0; only `error` marks a
  // failure.
  if (status == 0 && FindFirstEntry(cursor, folder, error)) {
    // The lines gather in a buffer written in large pieces: a folder of a
    // hundred thousand names is not a hundred thousand calls of printf.
    std::string lines;
    // The buffer is written out only after a whole line, so it can pass 65536 by one line. The
    // spare 4096 holds that: 255 UTF-16 units take at most 765 bytes of UTF-8, plus the number,
    // the tab and the line end.
    lines.reserve(65536 + 4096);
    do {
      // In a do-while, continue jumps to the condition, so the cursor still moves on past the
      // skipped entry.
      if (!cursor.IsReal) continue;
      char number[24];
      const auto end = std::to_chars(number, number + sizeof number,
                                     static_cast<long long>(IndexEntryRecord(cursor.Entry()))).ptr;
      lines.append(number, end);
      lines += '\t';
      ntfs_test::AppendUtf8FromUtf16(lines, IndexEntryName(cursor.Entry()));
      lines += '\n';
      if (lines.size() >= 65536) {
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        lines.clear();
      }
    } while (FindNextEntry(cursor, error));
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    FindCloseEntry(cursor);
  }
  // An error midway comes after the names gathered so far have been printed, so the listing may be
  // partial when the status is 1.
  if (status == 0 && error != NtfsOk) status = Fail("index of record " + std::string(argv[0]) + ": " + ErrorText(error));
  CloseFile(folder);
  return status;
}

int Find(ntfs_test::MountedImage& m, int argc, char** argv) {
  if (argc < 2) return Fail("no name");
  NtfsFile folder;
  int status = OpenFolder(m, argc, argv, folder);
  if (status == 0) {
    const std::vector<std::byte> name = ntfs_test::Utf16FromUtf8(argv[1]);
    IndexCursor cursor;
    NtfsResult error = NtfsOk;
    bool found = false;
    // Two separate answers: a false return is a failure described by `error`, while true with
    // `found` false means that the name is absent. The cursor is closed after either kind of true
    // return.
    if (!FindEntry(cursor, folder, name, found, error)) {
      status = Fail("index of record " + std::string(argv[0]) + ": " + ErrorText(error));
    } else {
      if (found)
        std::printf("%lld\n", static_cast<long long>(IndexEntryRecord(cursor.Entry())));
      else
        status = Fail(std::string(argv[1]) + ": not in the folder");
      FindCloseEntry(cursor);
    }
  }
  CloseFile(folder);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: brindemar-ntfsread IMAGE FIRST-SECTOR cat RECORD [TYPE [NAME]]\n"
                         "       brindemar-ntfsread IMAGE FIRST-SECTOR info\n"
                         "       brindemar-ntfsread IMAGE FIRST-SECTOR ls RECORD\n"
                         "       brindemar-ntfsread IMAGE FIRST-SECTOR find RECORD NAME\n");
    return 1;
  }
  uint64_t first = 0;
  // The mount code casts the first sector to int32_t, so larger values are stopped here.
  if (!Number(argv[2], first) || first > INT32_MAX) return Fail("bad first sector");
  const std::string verb = argv[3];
  struct Verb {
    const char* name;
    int (*run)(ntfs_test::MountedImage&, int, char**);
  };
  static const Verb verbs[] = {
      {"cat", [](ntfs_test::MountedImage& m, int n, char** a) { return Cat(m, n, a); }},
      {"info", [](ntfs_test::MountedImage& m, int, char**) { return Info(m); }},
      {"ls", [](ntfs_test::MountedImage& m, int n, char** a) { return List(m, n, a); }},
      {"find", [](ntfs_test::MountedImage& m, int n, char** a) { return Find(m, n, a); }},
  };
  // The verb is settled before the mount, so a mistyped one never touches the image.
  const Verb* chosen = nullptr;
  for (const Verb& v : verbs)
    if (verb == v.name) chosen = &v;
  if (!chosen) return Fail("unknown verb " + verb);
  ntfs_test::MountedImage m;
  if (!ntfs_test::MountImage(argv[1], first, m)) return Fail(m.error);
  const int status = chosen->run(m, argc - 4, argv + 4);
  // A write error on a short output may surface only at this flush. It is reported only if the
  // handler succeeded, since a failed handler has already printed its one line.
  if (std::fflush(stdout) != 0 && status == 0) {
    ntfs_test::Unmount(m);
    return Fail("cannot write the output");
  }
  ntfs_test::Unmount(m);
  return status;
}
