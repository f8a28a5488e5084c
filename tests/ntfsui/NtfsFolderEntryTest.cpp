// Entries of folders opened as folder objects: the cursor lands on the node
// and the entry that an independent walk of the index (index-tree.py, over
// icat and istat) gives, in the root and in the INDX blocks of a four-level
// index; a file's entry in its parent by its preferred name; and the
// failures, which leave the descriptor empty and nothing open.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/Heap.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "tests/ntfsui/NtfsObjectRig.h"

namespace {

using namespace objects_test;

struct Place {
  int64_t vcn = -1;  // -1 the root
  int32_t ordinal = 0;
};

// Name -> the node VCN and the ordinal there, from index-tree.py.
std::map<std::string, Place> IndexPlaces(const std::string& image, uint64_t folder) {
  std::map<std::string, Place> places;
  std::istringstream text(RunShell("python3 tests/ntfs/index-tree.py nodes '" + image + "' " + std::to_string(folder)));
  std::string line;
  int64_t vcn = -1;
  while (std::getline(text, line)) {
    if (line.rfind("  ", 0) == 0) {
      const std::size_t tab = line.find('\t');
      places[line.substr(tab + 1)] = Place{vcn, std::stoi(line.substr(2, tab - 2))};
    } else {
      vcn = std::stoll(line.substr(0, line.find(' ')));
    }
  }
  return places;
}

// The name of entry `ordinal` of a node as the descriptor's record holds it
// (the root's value in record 0, an INDX block otherwise).
std::string EntryName(const ObjectDescriptor& d, int32_t record, int32_t ordinal) {
  std::vector<std::byte> bytes(std::size_t(ObjectRecordSize(d, record)));
  uint16_t ds = 0, de = 0;
  ReadObjectRecord(d, record, reinterpret_cast<uint8_t*>(bytes.data()), uint16_t(bytes.size()), ds, de);
  if (record > 0) {
    const uint16_t usa = uint16_t(RecordBytes(bytes).Get(IndexBlockHeader::UsaOffset));
    const uint16_t count = uint16_t(RecordBytes(bytes).Get(IndexBlockHeader::UsaCount));
    for (uint16_t i = 1; i < count && i * 512u <= bytes.size(); ++i) {
      bytes[i * 512u - 2] = bytes[usa + 2u * i];
      bytes[i * 512u - 1] = bytes[usa + 2u * i + 1];
    }
  }
  const RecordBytes in(bytes);
  const uint64_t node = record == 0 ? uint64_t(ds) + IndexRootValue::NodeHeaderAt : IndexBlockHeader::NodeHeaderAt;
  uint64_t at = node + in.Get(IndexNodeHeader::FirstEntry, node);
  for (int32_t i = 0; i < ordinal; ++i) at += in.Get(IndexEntry::Length, at);
  const uint64_t key = at + IndexEntry::HeaderSize;
  const uint64_t units = in.Get(FileNameValue::NameLength, key);
  std::string name;
  for (uint64_t u = 0; u < units; ++u) {
    const auto c = uint16_t(in.U16(key + FileNameValue::Name.Offset + 2 * u));
    if (c < 0x80) {
      name += char(c);
    } else if (c < 0x800) {
      name += char(0xC0 | c >> 6);
      name += char(0x80 | (c & 0x3F));
    } else {
      name += char(0xE0 | c >> 12);
      name += char(0x80 | (c >> 6 & 0x3F));
      name += char(0x80 | (c & 0x3F));
    }
  }
  return name;
}

// The record of a node: 0 for the root, else the block's VCN in the
// volume's index VCN units + 1.
int32_t NodeOf(const Place& p, const NtfsVolume& v) {
  const int64_t perBlock = v.IndexVcnUnits ? v.IndexVcnUnits : 1;
  return p.vcn == -1 ? 0 : int32_t(p.vcn / perBlock + 1);
}

class FolderEntries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig_ = new KitRig;
    if (!rig_->Mount("ntfs-names")) GTEST_SKIP();
  }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  static KitRig* rig_;
};
KitRig* FolderEntries::rig_ = nullptr;


// Every root entry and a spread of the others of folder `folder`.
void CheckEntries(KitRig& rig, uint64_t folder, std::size_t entries) {
  const auto places = IndexPlaces(rig.v.Image, folder);
  ASSERT_EQ(places.size(), entries);
  const std::size_t heap = host::HeapFreeTotal();
  int i = 0;
  for (const auto& [name, place] : places) {
    if (i++ % 7 != 0 && place.vcn != -1) continue;
    SCOPED_TRACE(name);
    ObjectDescriptor d{};
    const auto key = ntfs_test::Utf16FromUtf8(name);
    ASSERT_TRUE(OpenFolderEntryObject(rig.Volume(), int32_t(folder), key, d));
    EXPECT_EQ(d.ViewKind, ViewKind::NtfsDirectory);
    EXPECT_EQ(d.CursorRecord, NodeOf(place, *rig.Volume()));
    EXPECT_EQ(d.CursorItem, place.ordinal + 1);
    EXPECT_TRUE(NtfsStreamOf(d)->Fields.RootFirst);
    EXPECT_EQ(EntryName(d, d.CursorRecord, place.ordinal), name) << "the record there holds the entry";
    FreeDescriptor(d);
  }
  EXPECT_EQ(host::HeapFreeTotal(), heap);
}

TEST_F(FolderEntries, EveryEntryOfAFourLevelIndexOpensOnItsNodeAndOrdinal) { CheckEntries(*rig_, 67, 600); }

// Blocks smaller than a cluster are numbered in 512-byte units: 8 VCNs a
// block, one record a block all the same.
TEST(FolderEntriesOfSmallBlocks, EntriesOpenOnTheirBlock) {
  KitRig rig;
  ASSERT_TRUE(rig.Mount("ntfs-c65536-index"));
  ASSERT_EQ(rig.Volume()->IndexVcnUnits, 8);
  CheckEntries(rig, 64, 300);
}

TEST_F(FolderEntries, AFileOpensOnItsEntryInItsParent) {
  const std::size_t heap = host::HeapFreeTotal();
  struct Case {
    const char* name;
    uint64_t record, folder;
    std::string entry;  // the preferred name
  } cases[] = {
      {"a Win32 name with a DOS name: the Win32 one", 72, 5, "A long file name for testing.txt"},
      {"one name in both namespaces", 73, 5, "README.TXT"},
      {"a name in a folder with only a root", 74, 65, "Case.txt"},
      {"a Cyrillic name", 80, 66, "Привет.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto places = IndexPlaces(rig_->v.Image, c.folder);
    ASSERT_EQ(places.count(c.entry), 1u);
    const Place place = places.at(c.entry);
    ObjectDescriptor d{};
    ASSERT_TRUE(OpenEntryInParentObject(rig_->Volume(), int32_t(c.record), d));
    EXPECT_EQ(NtfsStreamOf(d)->Fields.File.BaseRecord, int32_t(c.folder));
    EXPECT_EQ(d.CursorRecord, NodeOf(place, *rig_->Volume()));
    EXPECT_EQ(d.CursorItem, place.ordinal + 1);
    EXPECT_EQ(EntryName(d, d.CursorRecord, place.ordinal), c.entry);
    FreeDescriptor(d);
  }
  EXPECT_EQ(host::HeapFreeTotal(), heap);
}

TEST_F(FolderEntries, FailuresLeaveNothingOpen) {
  const std::size_t heap = host::HeapFreeTotal();
  const auto absent = ntfs_test::Utf16FromUtf8("no such file.txt");
  const auto present = ntfs_test::Utf16FromUtf8("README.TXT");
  struct Case {
    const char* name;
    NtfsVolume* volume;
    int32_t folder;
    std::vector<std::byte> key;
  } cases[] = {
      {"a name the folder lacks", rig_->Volume(), 5, absent},
      {"no volume", nullptr, 5, present},
      {"a volume without MFT", rig_->noMft, 5, present},
      {"a file is no folder", rig_->Volume(), 73, present},
      {"a record outside the MFT", rig_->Volume(), 1 << 30, present},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectDescriptor d{};
    EXPECT_FALSE(OpenFolderEntryObject(c.volume, c.folder, c.key, d));
    EXPECT_TRUE(IsEmpty(d));
  }
  ObjectDescriptor d{};
  EXPECT_FALSE(OpenEntryInParentObject(rig_->Volume(), 1 << 30, d)) << "no such record";
  EXPECT_FALSE(OpenEntryInParentObject(nullptr, 73, d));
  EXPECT_FALSE(OpenEntryInParentObject(rig_->noMft, 73, d));
  EXPECT_TRUE(IsEmpty(d));
  EXPECT_EQ(host::HeapFreeTotal(), heap);
}

}  // namespace
