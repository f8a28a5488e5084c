// The MFT record view on the headless machine: FILE records of kit volumes
// taken from the image files (placed by istat's runs of $MFT, fixed up here
// by hand), changed as a test needs and planted, with their update sequence
// put back, at sectors of a scratch image; the view over a planted record as
// the record search shows it (a sector range of the whole disk, no volume),
// or over a kit volume's $MFT as the openers give it; keys handed to the
// view; the view's rows dumped as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/MftRecordView.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfsui/NtfsObjectOracle.h"
#include "tests/viewer/EditRig.h"

namespace mft_rig {

using namespace viewer_rig;
using objects_test::IstatAttr;

using Bytes = std::vector<uint8_t>;

inline uint16_t Word(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
inline void SetWord(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(v >> 8);
}
inline uint32_t Long(const Bytes& b, size_t at) { return Word(b, at) | uint32_t(Word(b, at + 2)) << 16; }
inline void SetLong(Bytes& b, size_t at, uint32_t v) {
  SetWord(b, at, uint16_t(v));
  SetWord(b, at + 2, uint16_t(v >> 16));
}

// A kit volume's image and where its MFT records lie.
struct KitVolume {
  objects_test::Volume v;
  std::vector<IstatAttr> mft;  // istat -r of record 0
  uint32_t clusterSize = 0;
  uint32_t recordSize = 0;

  explicit KitVolume(const std::string& name) {
    v.Image = ntfs_kit::Image(name);
    v.Bare = v.Image;
    mft = objects_test::IstatAttrs(v, 0);
    const std::string stat = ntfs_kit::Shell("fsstat '" + v.Image + "' 2>/dev/null");
    std::smatch m;
    if (std::regex_search(stat, m, std::regex(R"(Cluster Size: (\d+))"))) clusterSize = uint32_t(std::stoul(m[1]));
    if (std::regex_search(stat, m, std::regex(R"(Size of MFT Entries: (\d+))"))) recordSize = uint32_t(std::stoul(m[1]));
  }
  // The byte offset of MFT record n in the image.
  uint64_t OffsetOf(uint64_t n) const {
    const IstatAttr* data = objects_test::FindIstat(mft, AttrData);
    const int64_t sector =
        data ? objects_test::SectorOfByte(data->Runs, n * recordSize, clusterSize, 512, 0) : -1;
    return uint64_t(sector) * 512 + n * recordSize % 512;
  }
  // Record n as it lies on the disk.
  Bytes Raw(uint64_t n) const { return img::ReadFile(v.Image, OffsetOf(n), recordSize); }
  // Record n fixed up.
  Bytes Record(uint64_t n) const;
};

// The record with its update sequence undone: the saved words back at the
// end of every 512-byte block.
inline Bytes FixedUp(Bytes b) {
  const uint16_t usa = Word(b, 4), count = Word(b, 6);
  for (uint16_t i = 1; i < count && size_t(i) * 512 <= b.size(); ++i) SetWord(b, i * 512u - 2, Word(b, usa + 2u * i));
  return b;
}
// The record made ready to be written: every block's last word saved in
// the update-sequence array and replaced by the update sequence number.
inline Bytes Protected(Bytes b) {
  const uint16_t usa = Word(b, 4), count = Word(b, 6);
  const uint16_t usn = Word(b, usa);
  for (uint16_t i = 1; i < count && size_t(i) * 512 <= b.size(); ++i) {
    SetWord(b, usa + 2u * i, Word(b, i * 512u - 2));
    SetWord(b, i * 512u - 2, usn);
  }
  return b;
}

inline Bytes KitVolume::Record(uint64_t n) const { return FixedUp(Raw(n)); }

// The offset of the first attribute of `type` in a fixed-up record (0 when
// it has none): the walk by the length fields.
inline size_t AttrOffset(const Bytes& b, uint32_t type, int nth = 0) {
  for (size_t at = Word(b, 0x14); at + 8 <= b.size() && Long(b, at) != AttrEnd && Long(b, at + 4) >= 8;
       at += Long(b, at + 4))
    if (Long(b, at) == type && nth-- == 0) return at;
  return 0;
}

// A headless 132 x 60 screen with the view over one object.
class MftViewTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    host::SetVideoMode(132, 60);
    InitVideo();
    InitToolkit();
    CommandSet.reset();
  }
  void TearDown() override {
    Close();
    FreeDescriptor(slot);
    if (mounted.disk) ntfs_test::Unmount(mounted);
    FreeDescriptor(slot);
    ViewerTest::TearDown();
  }

  // A scratch image of `sectors` zero sectors with each record written at
  // its sector, opened as drive 80h.
  PhysicalDisk* Plant(const std::map<int32_t, Bytes>& records, uint32_t sectors = 64) {
    scratch = img::Sparse(sectors);
    if (!guard) guard = std::make_unique<img::Scoped>(scratch);
    FILE* f = std::fopen(scratch.c_str(), "r+b");
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    for (const auto& [sector, bytes] : records) {
      std::fseek(f, long(sector) * 512, SEEK_SET);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    std::fclose(f);
    disk = OpenImage(scratch);
    return disk;
  }
  // The view over the whole disk with the cursor on `sector`, as the
  // record search shows a hit.
  MftRecordView* ShowSector(int32_t sector) {
    Close();
    WholeDisk(slot, disk, sector, ViewKind::MftRecord);
    return Insert(sector);
  }
  // A kit volume mounted, and MFT record n shown through its $MFT.
  bool Mount(const std::string& name) {
    const std::string image = ntfs_kit::Image(name);
    if (image.empty() || !ntfs_test::MountImage(image, 0, mounted)) {
      ADD_FAILURE() << name << ": " << mounted.error;
      return false;
    }
    disk = mounted.disk;
    return true;
  }
  MftRecordView* ShowMftRecord(int32_t record) {
    Close();
    EXPECT_TRUE(OpenMftRecordObject(mounted.volume, mounted.disk, record, -1, slot));
    return Insert(record);
  }
  MftRecordView* Insert(int32_t record) {
    view = static_cast<MftRecordView*>(NewMftRecordView(Rect(0, 0, 132, 60), slot));
    Root().Insert(view);
    view->SetPosition(record, 0, 0, true);
    return view;
  }
  void Close() {
    DisposeView(view);
    view = nullptr;
  }

  // Keys as the window hands them to its focused view; Down n times.
  void Press(KeyCode key) { Deliver(view, Key(key)); }
  void Down(int n) {
    for (int i = 0; i < n; ++i) Press(KbDown);
  }
  void Space() { Press(KbSpace); }
  void Enter() { Press(KbEnter); }
  // The cursor on row `row` of the cursor record.
  void To(int32_t row) { view->SetPosition(view->Descriptor.CursorRecord, row, 0, true); }

  // The view's rows from its record line on, trailing blanks dropped, up
  // to the first blank row after the "next record" line.
  std::vector<std::string> Rows() {
    view->DrawView();
    std::vector<std::string> rows;
    for (int y = view->FirstDataRow(); y < 60; ++y) {
      std::string row = CellText(0, 131, y);
      row.erase(row.find_last_not_of(' ') + 1);
      if (row == " <PgDn - NEXT RECORD>" || row == " <END OF RECORDS>") break;
      rows.push_back(row);
    }
    return rows;
  }
  // Row r of the record (0 the header line), as shown.
  std::string Row(int32_t r) {
    const std::vector<std::string> rows = Rows();
    return size_t(r + 1) < rows.size() ? rows[size_t(r + 1)] : "";
  }
  // The attribute of row r's cells.
  uint8_t RowColour(int32_t r) { return AttrAt(40, view->FirstDataRow() + 1 + r); }

  std::string scratch;
  std::unique_ptr<img::Scoped> guard;
  PhysicalDisk* disk = nullptr;
  ntfs_test::MountedImage mounted;
  ObjectDescriptor slot;
  MftRecordView* view = nullptr;
};

}  // namespace mft_rig
