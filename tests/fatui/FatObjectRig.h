// What the FAT object tests share: the descriptor an opener must leave
// when it fails, istat's sectors of an entry, reads through a descriptor,
// fls's names as the program shows them, and small volumes that a test
// makes with mkfs.fat and mtools for itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/TextConversions.h"
#include "fat/FatDirEntry.h"
#include "fatui/FatEntryLongName.h"
#include "host/CodePage866.h"
#include "tests/fat/FatKit.h"
#include "tests/fat/FatText.h"
#include "tests/fat/MountedVolume.h"
#include "viewer/ObjectDescriptor.h"

namespace fat_objects {

using namespace fat_test;

// Whether a descriptor is as a failed opener must leave it: all zeros.
inline bool IsEmpty(const ObjectDescriptor& d) {
  const ObjectDescriptor zero{};
  return d.Capacity == 0 && d.RecordBuffer == nullptr && d.Stream == nullptr && d.Disk == nullptr &&
         d.Kind == zero.Kind && d.ViewKind == ViewKind::None && d.CursorRecord == 0 && d.CursorItem == 0 &&
         d.CursorOffset == 0 && d.Range.SectorCount == 0 && d.Range.FirstSector == 0 &&
         d.Range.RangeDisk == nullptr && d.Range.RangeVolume == nullptr;
}

// What istat says of an entry: its size and the sectors it lists for it
// (in the volume's sectors).
struct IstatSectors {
  uint64_t size = 0;
  std::vector<int64_t> sectors;
};
inline IstatSectors IstatOf(const KitVolume& v, uint64_t inode) {
  const std::string out = Shell("istat " + v.Sleuth() + " " + std::to_string(inode));
  IstatSectors f;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(\nSize: (\d+))"))) f.size = std::stoull(m[1]);
  const std::size_t at = out.find("Sectors:\n");
  if (at != std::string::npos) {
    std::istringstream numbers(out.substr(at + 9));
    for (int64_t s = 0; numbers >> s;) f.sectors.push_back(s);
  }
  return f;
}

// count bytes of the object from an object position.
inline std::string ReadBytes(const ObjectDescriptor& d, ObjectPosition at, uint32_t count, uint32_t& read,
                             ObjectStatus& status) {
  std::string bytes(count, '\x5A');
  status = ReadObjectSector(d, at, count, reinterpret_cast<uint8_t*>(bytes.data()), read);
  return bytes;
}

// One record as a view reads it.
struct Record {
  std::string bytes;
  uint16_t dataStart = 0;
  uint16_t dataEnd = 0;
  ObjectStatus status = 0;
};
inline Record ReadRecord(const ObjectDescriptor& d, int32_t record) {
  Record r;
  r.bytes.assign(std::size_t(ObjectRecordSize(d, record)), '\x5A');
  r.status = ReadObjectRecord(d, record, reinterpret_cast<uint8_t*>(r.bytes.data()), uint16_t(r.bytes.size()),
                              r.dataStart, r.dataEnd);
  return r;
}

// A short entry of a folder object, with its slot.
struct Slot {
  int32_t index = 0;
  FatDirEntry entry;
};

// The entries of a folder object that fls lists: its short entries but the
// labels and the "." and "..", up to the end mark; read through the object.
inline std::vector<Slot> EntriesOf(const ObjectDescriptor& folder, std::vector<Slot>* dots = nullptr) {
  const uint32_t bps = uint32_t(ObjectRecordSize(folder, 0));
  uint32_t read = 0;
  ObjectStatus status = 0;
  const std::string bytes = ReadBytes(folder, {0, 0}, uint32_t(ObjectRecordCount(folder)) * bps, read, status);
  std::vector<Slot> slots;
  for (uint32_t at = 0; at + 32 <= read; at += 32) {
    const FatDirEntry e = FatDirEntry::From(std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + at, 32));
    if (e.IsEnd()) break;
    if (e.IsLongNamePiece() || e.IsLabel()) continue;
    if (e.IsDotEntry()) {
      if (dots) dots->push_back({int32_t(at / 32), e});
      continue;
    }
    slots.push_back({int32_t(at / 32), e});
  }
  return slots;
}

// The slot of the entry named `name` (code page 866) in a folder object,
// -1 when there is none.
inline int32_t SlotNamed(const ObjectDescriptor& folder, const std::string& name, FatDirEntry* entry = nullptr) {
  const uint32_t bps = uint32_t(ObjectRecordSize(folder, 0));
  for (const Slot& s : EntriesOf(folder)) {
    char text[MaxLongName + 1];
    GetEntryLongName(folder, {int32_t(s.index * 32 / bps), int32_t(s.index * 32 % bps)}, text);
    if (name == text) {
      if (entry) *entry = s.entry;
      return s.index;
    }
  }
  return -1;
}

// A name that fls prints (UTF-8) in code page 866, as the program shows it.
inline std::string Oem(const std::string& utf8) {
  const std::u16string units = Utf16FromUtf8(utf8);
  std::string out(units.size(), '\0');
  Utf16ToOem(units.data(), reinterpret_cast<uint8_t*>(out.data()), host::kCp866Unicode.data() + 128, units.size());
  return out;
}

// A small volume made for one test in the build folder by `script`, a shell
// command run with $IMG naming the image (and the format tools on the
// path); removed at the end.
class MadeVolume {
 public:
  explicit MadeVolume(const std::string& script) {
    const char* b = std::getenv("BRINDEMAR_BINARY_DIR");
    path_ = std::string(b ? b : BRINDEMAR_BINARY_DIR) + "/images/made-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".img";
    bool ok = false;
    const std::string out = Shell("mkdir -p \"$(dirname " + Quote(path_) + ")\" && IMG=" + Quote(path_) +
                                      " && rm -f \"$IMG\" && " + script + " 2>&1",
                                  &ok);
    if (!ok) ADD_FAILURE() << "cannot make the volume: " << out;
  }
  ~MadeVolume() { std::remove(path_.c_str()); }
  MadeVolume(const MadeVolume&) = delete;
  MadeVolume& operator=(const MadeVolume&) = delete;
  const std::string& path() const { return path_; }
  KitVolume Volume() const { return KitVolume{"made", path_, 512, 0}; }

 private:
  std::string path_;
};

}  // namespace fat_objects
