// The FAT objects' own rules, on volumes of the kit and on small volumes
// made here with mkfs.fat and mtools, against fsstat, istat and the disk's
// bytes: a file's records end their data with its size but show the slack
// of its last cluster; positions map through the chain and nowhere else;
// allocation tables open per copy with the cursor on a cluster's entry;
// cluster sectors and the root region; a folder without its "." entry; the
// lost high word of a deleted FAT32 entry; copies of descriptors; the
// volume locator; the long name of an entry seen in a sector range.
#include <gtest/gtest.h>

#include <fstream>

#include "fat/FatLayout.h"
#include "fat/FatVolume.h"
#include "fatui/FatEntryLongName.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "fatui/FatVolumeLocator.h"
#include "tests/fatui/FatObjectRig.h"
#include "viewer/DefaultViewKind.h"

namespace {

using namespace fat_objects;

// Sector `sector` (absolute) of an image.
std::string ImageSector(const std::string& image, int64_t sector, uint32_t size = 512) {
  // The buffer starts as zeros, so a sector past the image's end comes back as zeros instead of
  // failing.
  std::ifstream in(image, std::ios::binary);
  std::string bytes(size, '\0');
  in.seekg(std::streamoff(sector * size));
  in.read(bytes.data(), size);
  return bytes;
}

// The entry named `name` of the root folder, opened as Enter opens it.
bool OpenRootEntry(MountedVolume& m, const std::string& name, ObjectDescriptor& d, FatDirEntry* entry = nullptr) {
  // The root is opened only to find the slot. SlotNamed copies the entry into `e`, so the root's
  // descriptor can be freed before the entry itself is opened. Once the root has opened, `entry`
  // is assigned even when the name is missing, so a caller must look at the result first.
  ObjectDescriptor root{};
  if (!OpenRootDirectoryObject(*m, root)) return false;
  FatDirEntry e;
  const int32_t slot = SlotNamed(root, name, &e);
  FreeDescriptor(root);
  if (entry) *entry = e;
  return slot >= 0 && OpenDirEntry(*m, 0, slot, e, name.c_str(), d);
}

// fsstat's first and last sector of a region ("FAT 1", "Root Directory").
std::pair<int64_t, int64_t> Region(const std::string& fsstat, const std::string& region) {
  // The region's name goes into the pattern as it is, so it must hold no regex characters. A
  // region that fsstat does not list gives -1 for both ends.
  std::smatch m;
  if (!std::regex_search(fsstat, m, std::regex(region + ": (\\d+) - (\\d+)"))) return {-1, -1};
  return {std::stoll(m[1]), std::stoll(m[2])};
}

TEST(FatObjects, AFileShowsItsWholeLastClusterButItsDataEndWithItsSize) {
  // 1000 bytes on 4-sector clusters, the sectors after them in its cluster
  // holding old bytes.
  MadeVolume made("mkfs.fat -C \"$IMG\" 2048 -s 4 -n OBJECTS >/dev/null && yes 'a thousand bytes' | head -c 1000 >"
                  " \"$IMG.txt\" && mcopy -i \"$IMG\" \"$IMG.txt\" ::/T1000.TXT && rm \"$IMG.txt\"");
  // istat numbers the entries of a FAT root from 3. The volume label made by -n takes the first,
  // so the file is number 4.
  const IstatSectors facts = IstatOf(made.Volume(), 4);
  ASSERT_EQ(facts.size, 1000u);
  ASSERT_GE(facts.sectors.size(), 2u);
  {
    // The stream closes at the end of this block, so its bytes reach the image before the volume
    // is opened below.
    std::fstream f(made.path(), std::ios::in | std::ios::out | std::ios::binary);
    // Byte 1000 of the file is byte 488 of its second sector. The 4 * 512 - 1000 = 1048 bytes from
    // there are the 24 left in that sector and the two whole sectors after it.
    f.seekp(std::streamoff(facts.sectors[0] * 512 + 1000));
    const std::string old(3 * 512 - 24 + 512, 'S');
    f.write(old.data(), std::streamsize(4 * 512 - 1000));
  }
  MountedVolume m(made.path(), 512, 0);
  ASSERT_TRUE(m.ok());
  ObjectDescriptor d{};
  ASSERT_TRUE(OpenRootEntry(m, "T1000.TXT", d));
  // The records count the whole cluster, 4 sectors; the size counts only the sectors the data
  // reaches, 1000 / 512 rounded up to 2.
  EXPECT_EQ(ObjectRecordCount(d), 4);
  EXPECT_EQ(ObjectSizeInSectors(d), 2);
  EXPECT_TRUE(ObjectHasData(d));
  // 1000 bytes fill record 0 and leave 1000 - 512 = 488 for record 1. Records 2 and 3 hold slack
  // alone, so their data ends at 0 although they are mapped and read without an error.
  const uint16_t used[] = {512, 488, 0, 0};
  for (int32_t r = 0; r < 4; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const Record record = ReadRecord(d, r);
    EXPECT_EQ(record.status, StatusOk);
    EXPECT_EQ(record.dataStart, 0);
    EXPECT_EQ(record.dataEnd, used[r]);
    EXPECT_EQ(record.bytes, ImageSector(made.path(), facts.sectors[0] + r)) << "the slack shows";
  }
  EXPECT_EQ(ReadRecord(d, 4).status, StatusNotMapped) << "past the chain";
  EXPECT_EQ(ReadRecord(d, 4).dataEnd, 0);
  EXPECT_EQ(ReadRecord(d, 4).bytes, std::string(512, '\0'));
  EXPECT_EQ(ReadRecord(d, -1).dataEnd, 0);

  // Reads of the data stop at its size.
  struct Case {
    // A position means Sector * 512 + Offset, and the offset may lie outside its sector. {1, 400}
    // is byte 912, which leaves 1000 - 912 = 88 of the 200 asked for; {2, -112} is 1024 - 112, the
    // same byte. {1, 488} and {0, 1000} are both the end itself, {3, 0} lies in the slack and {-1,
    // 0} before the file, so they read nothing.
    ObjectPosition at;
    uint32_t count;
    uint32_t read;
  } cases[] = {{{0, 0}, 4096, 1000}, {{1, 400}, 200, 88}, {{1, 488}, 100, 0}, {{0, 1000}, 10, 0},
               {{3, 0}, 512, 0},     {{0, 999}, 5, 1},    {{-1, 0}, 512, 0}, {{2, -112}, 200, 88}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.Sector) + ":" + std::to_string(c.at.Offset) + " x" + std::to_string(c.count));
    uint32_t read = 99;
    ObjectStatus status = 1;
    const std::string bytes = ReadBytes(d, c.at, c.count, read, status);
    // A short read, even one of 0 bytes, is still StatusOk; only the count tells that the data
    // ended.
    EXPECT_EQ(status, StatusOk);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(bytes.find_first_not_of('\0', read), std::string::npos);
    // The file's own text has no capital S, so one found here can only be a byte planted in the
    // slack.
    EXPECT_EQ(bytes.find('S'), std::string::npos) << "no slack in the data";
  }
  FreeDescriptor(d);
}

// The file lies in three pieces with gaps between them, so adding the record to the first sector
// goes wrong from record 4 on: 20 + 4 is 24, while the chain goes on at 28.
TEST(FatObjects, PositionsMapThroughTheChainOnly) {
  MountedVolume m("fat16-s2048");
  ASSERT_TRUE(m.ok());
  // Fragmented file.bin: 20-23, 28-31, 36-39 in 2048-byte sectors.
  ObjectDescriptor d{};
  ASSERT_TRUE(OpenRootEntry(m, "Fragmented file.bin", d));
  ASSERT_EQ(ObjectRecordCount(d), 12);
  // Record and offset together name one byte, however it is split. {3, 2048} and {4, 0} are both
  // byte 8192, in sector 28, and {0, 8192 + 5} is five bytes on. {4, -1} is byte 8191, the last of
  // sector 23. {11, 2048} is just past the 12 records and gives {-1, 0}, as a position before the
  // start does.
  struct Case {
    int32_t record, offset;
    ObjectPosition want;
  } cases[] = {{0, 0, {20, 0}},     {3, 2047, {23, 2047}}, {4, 0, {28, 0}},     {3, 2048, {28, 0}},
               {4, -1, {23, 2047}}, {0, 8192 + 5, {28, 5}}, {11, 100, {39, 100}}, {12, 0, {-1, 0}},
               {-1, 0, {-1, 0}},    {0, -1, {-1, 0}},      {11, 2048, {-1, 0}}};
  for (const Case& c : cases) {
    const ObjectPosition at = RecordToPhysicalSector(d, c.record, c.offset);
    EXPECT_EQ(at.Sector, c.want.Sector) << c.record << ":" << c.offset;
    EXPECT_EQ(at.Offset, c.want.Offset) << c.record << ":" << c.offset;
  }
  // Records are the object's sectors.
  EXPECT_EQ(RecordToObjectSector(d, 5, 7).Sector, 5);
  int32_t record = 0, offset = 0;
  ObjectSectorToRecord(d, {6, 9}, record, offset);
  EXPECT_EQ(record, 6);
  EXPECT_EQ(offset, 9);
  EXPECT_TRUE(ObjectIsSectorMapped(d));
  FreeDescriptor(d);

  // The fixed root region: its own sectors (8-15), nothing after it.
  ObjectDescriptor root{};
  ASSERT_TRUE(OpenRootDirectoryObject(*m, root));
  EXPECT_EQ(ObjectRecordCount(root), 8);
  EXPECT_EQ(ObjectSizeInSectors(root), 8);
  // The region starts at sector 8, so record 7 is sector 15. Record 8 would be sector 16, which is
  // no longer the root's and must stay unmapped.
  EXPECT_EQ(RecordToPhysicalSector(root, 7, 3).Sector, 15);
  EXPECT_EQ(RecordToPhysicalSector(root, 8, 0).Sector, -1);
  uint32_t read = 0;
  ObjectStatus status = 0;
  ReadBytes(root, {7, 0}, 4096, read, status);
  EXPECT_EQ(read, 2048u) << "the region's last sector, not the data area after it";
  FreeDescriptor(root);
}

TEST(FatObjects, AFileWhoseChainIsCutAtTheVolumesEndReadsZerosForTheRest) {
  MountedVolume m("fat16-s2048");
  ASSERT_TRUE(m.ok());
  // An entry for 5 clusters of data that starts at the last cluster but one.
  FatDirEntry e;
  std::memcpy(e.Bytes.data(), "CUT     BIN", 11);
  const uint32_t size = 5 * m->BytesPerCluster;
  for (int i = 0; i < 4; ++i) e.Bytes[FatDirEntryLayout::FileSize.Offset + i] = uint8_t(size >> (8 * i));
  ObjectDescriptor d{};
  // The start leaves only HighestCluster - 1 and HighestCluster, two of the five clusters the size
  // calls for. The opener must accept such an entry with the records that exist instead of
  // refusing it.
  ASSERT_TRUE(OpenEntryObject(*m, 0, m->HighestCluster - 1, e, "CUT.BIN", d));
  EXPECT_EQ(ObjectRecordCount(d), 2 * m->SectorsPerCluster) << "two clusters are left";
  uint32_t read = 0;
  ObjectStatus status = 0;
  const std::string bytes = ReadBytes(d, {0, 0}, size, read, status);
  // Status and count tell different things here: the status reports that part of the range has no
  // sector, while the count still covers the full size, with zeros for the three missing clusters.
  EXPECT_EQ(status, StatusNotMapped);
  EXPECT_EQ(read, size) << "the file keeps its length";
  EXPECT_EQ(bytes.find_first_not_of('\0', 2 * m->BytesPerCluster), std::string::npos);
  FreeDescriptor(d);
}

TEST(FatObjects, TheAllocationTableOpensPerCopyAtAClustersEntry) {
  MadeVolume three("mkfs.fat -C \"$IMG\" 4096 -f 3 -s 1 -F 16 >/dev/null");
  struct Volume {
    const char* name;
    std::string image;
    ViewKind kind;
    int copies;
  } volumes[] = {{"fat12-names", KitImage("fat12-names"), ViewKind::Fat12Table, 2},
                 {"fat16-s2048", KitImage("fat16-s2048"), ViewKind::Fat16Table, 1},
                 {"fat32-s1024", KitImage("fat32-s1024"), ViewKind::Fat32Table, 2},
                 {"three tables", three.path(), ViewKind::Fat16Table, 3}};
  for (const Volume& v : volumes) {
    SCOPED_TRACE(v.name);
    // "three tables" is a label and no kit image, so its volume comes from the one made above.
    const KitVolume kit = std::string(v.name) == "three tables" ? three.Volume() : VolumesOf(v.name).at(0);
    MountedVolume m(kit);
    ASSERT_TRUE(m.ok());
    const std::string fs = Shell("fsstat " + kit.Sleuth());
    for (int copy = 0; copy < v.copies; ++copy) {
      SCOPED_TRACE("copy " + std::to_string(copy));
      const auto [first, last] = Region(fs, "FAT " + std::to_string(copy));
      ObjectDescriptor d{};
      ASSERT_TRUE(OpenFatTableObject(*m, copy, d, 0));
      EXPECT_EQ(d.Kind, ObjectKind::SectorRange);
      EXPECT_EQ(d.ViewKind, v.kind);
      EXPECT_EQ(d.Range.FirstSector, first);
      EXPECT_EQ(d.Range.SectorCount, last - first + 1);
      EXPECT_EQ(d.CursorRecord, 0);
      EXPECT_EQ(d.CursorOffset, 0);
      EXPECT_EQ(d.CursorItem, -1);
      FreeDescriptor(d);
    }
    ObjectDescriptor none{};
    // Copies count from 0, so v.copies is one past the last. `none` serves these refusals in turn,
    // and IsEmpty after them shows that they left nothing in it.
    EXPECT_FALSE(OpenFatTableObject(*m, v.copies, none, 2)) << "a copy the volume does not have";
    EXPECT_FALSE(OpenFatTableObject(*m, -1, none, 2));
    for (int32_t cluster : {-1, 1, m->HighestCluster + 1}) EXPECT_FALSE(OpenFatTableObject(*m, 0, none, cluster));
    EXPECT_TRUE(IsEmpty(none));
    EXPECT_TRUE(OpenFatTableObject(*m, 0, none, m->HighestCluster));
    FreeDescriptor(none);
  }

  // Where the cursor lands: a FAT12 entry where it begins (341 in the last
  // byte of the table's first sector).
  struct Cursor {
    // A FAT12 entry begins at byte cluster * 3 / 2, rounded down: 341 gives 511, so its second
    // byte is in the next sector, and 342 gives 513, record 1 offset 1. FAT16 takes 2 bytes an
    // entry, 1030 * 2 = 2060 = 2048 + 12; FAT32 takes 4, 300 * 4 = 1200 = 1024 + 176.
    const char* image;
    int32_t cluster;
    int32_t record, offset;
  } cursors[] = {{"fat12-names", 2, 0, 3},     {"fat12-names", 3, 0, 4},    {"fat12-names", 341, 0, 511},
                 {"fat12-names", 342, 1, 1},   {"fat16-s2048", 300, 0, 600}, {"fat16-s2048", 1030, 1, 12},
                 {"fat32-s1024", 300, 1, 176}, {"fat32-s1024", 2, 0, 8}};
  for (const Cursor& c : cursors) {
    SCOPED_TRACE(std::string(c.image) + " cluster " + std::to_string(c.cluster));
    MountedVolume m(c.image);
    ASSERT_TRUE(m.ok());
    ObjectDescriptor d{};
    ASSERT_TRUE(OpenFatTableObject(*m, 0, d, c.cluster));
    // Comparing whole byte positions would also pass for record 0 with a large offset; the limit
    // on CursorOffset below rules that split out.
    const int64_t byte = int64_t(d.CursorRecord) * m->BytesPerSector + d.CursorOffset;
    EXPECT_EQ(byte, int64_t(c.record) * m->BytesPerSector + c.offset);
    EXPECT_LT(d.CursorOffset, m->BytesPerSector);
    FreeDescriptor(d);
  }
}

TEST(FatObjects, ClusterSectorsOpenInTheWholeVolumeAndClusterZeroIsTheRoot) {
  // fat32-at-63 starts at sector 63; fat16-s2048 has a root region.
  MountedVolume fat32("fat32-at-63");
  ASSERT_TRUE(fat32.ok());
  const KitVolume kit32 = VolumesOf("fat32-at-63").at(0);
  const std::string fs32 = Shell("fsstat " + kit32.Sleuth());
  // fsstat counts from the volume's start, and so do the cursor's records, because the range
  // begins with the volume. Only FirstSector carries the 63.
  const int64_t area = Region(fs32, "Data Area").first;
  const int64_t total = Region(fs32, "Total Range").second + 1;
  ASSERT_GT(area, 0);
  struct Case {
    // Cluster numbers start at 2 and this volume has one sector a cluster, so cluster 100 is 98
    // sectors into the data area. 0 and 1 land on the area's first sector, as cluster 2 does.
    int32_t cluster;
    int64_t record;  // relative to the volume
  } cases[] = {{0, area}, {1, area}, {2, area}, {100, area + 98}, {fat32->HighestCluster, total - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("cluster " + std::to_string(c.cluster));
    ObjectDescriptor d{};
    ASSERT_TRUE(OpenClusterSectors(*fat32, c.cluster, d));
    EXPECT_EQ(d.Kind, ObjectKind::SectorRange);
    EXPECT_EQ(d.Range.FirstSector, 63);
    EXPECT_EQ(d.Range.SectorCount, total);
    EXPECT_EQ(d.CursorRecord, c.record);
    EXPECT_EQ(d.CursorOffset, 0);
    EXPECT_EQ(d.ViewKind, ViewKind::None) << "the caller's";
    FreeDescriptor(d);
  }
  for (int32_t cluster : {-1, fat32->HighestCluster + 1}) {
    ObjectDescriptor d{};
    EXPECT_FALSE(OpenClusterSectors(*fat32, cluster, d));
    EXPECT_TRUE(IsEmpty(d));
  }

  MountedVolume fat16("fat16-s2048");
  ASSERT_TRUE(fat16.ok());
  const auto [rootFirst, rootLast] = Region(Shell("fsstat " + VolumesOf("fat16-s2048").at(0).Sleuth()), "Root Directory");
  // With a fixed root region the range is that region alone and not the whole volume, so the
  // cursor is at its record 0.
  for (int32_t cluster : {0, 1}) {
    ObjectDescriptor d{};
    ASSERT_TRUE(OpenClusterSectors(*fat16, cluster, d));
    EXPECT_EQ(d.Range.FirstSector, rootFirst);
    EXPECT_EQ(d.Range.SectorCount, rootLast - rootFirst + 1);
    EXPECT_EQ(d.CursorRecord, 0);
    FreeDescriptor(d);
  }
}

TEST(FatObjects, AFolderOpensByItsClusterWithOrWithoutItsOwnDotEntry) {
  MountedVolume m("fat12-names");
  ASSERT_TRUE(m.ok());
  // The root, by 0.
  ObjectDescriptor root{};
  ASSERT_TRUE(OpenFatDirectoryObject(*m, 0, root));
  EXPECT_EQ(FatStreamOf(root)->Fields.FirstCluster, 0);
  EXPECT_EQ(ObjectRecordCount(root), RootRegionSectors(*m));
  FatDirEntry readme;
  ASSERT_GE(SlotNamed(root, "README.TXT", &readme), 0);
  FreeDescriptor(root);

  // A file's cluster: no "." entry there.
  ObjectDescriptor notFolder{};
  // Opening a file's cluster as a folder succeeds. With no "." entry to take over, the stream gets
  // an entry in which only the folder attribute is set, and a parent of -1, since 0 would mean the
  // root.
  ASSERT_TRUE(OpenFatDirectoryObject(*m, readme.StartCluster(m->Type), notFolder));
  FatStreamContext* c = FatStreamOf(notFolder);
  EXPECT_EQ(notFolder.ViewKind, ViewKind::FatDirectory);
  EXPECT_EQ(c->Fields.ParentCluster, -1);
  FatDirEntry folderOnly;
  folderOnly.Bytes[FatDirEntryLayout::Attributes.Offset] = FatDirEntryLayout::AttrFolder;
  EXPECT_EQ(c->Fields.Entry.Bytes, folderOnly.Bytes);
  EXPECT_TRUE(c->IsFolder());
  FreeDescriptor(notFolder);

  ObjectDescriptor none{};
  EXPECT_FALSE(OpenFatDirectoryObject(*m, m->HighestCluster + 1, none));
  EXPECT_FALSE(OpenFatDirectoryObject(*m, -1, none));
  EXPECT_FALSE(OpenEntryObject(*m, 0, 1, readme, "README.TXT", none)) << "no chain below cluster 2";
  EXPECT_TRUE(IsEmpty(none));
}

TEST(FatObjects, OnFat32TheRootClusterIsTheRootFolder) {
  MountedVolume m("fat32-s1024");
  ASSERT_TRUE(m.ok());
  // Both ways of naming the root end as FirstCluster 0, so the root has one identity. The stored 0
  // does not keep the stream from mapping its records to the root's real sectors, as RootSector
  // shows.
  for (int32_t cluster : {0, int32_t(m->RootCluster)}) {
    ObjectDescriptor d{};
    ASSERT_TRUE(OpenFatDirectoryObject(*m, cluster, d));
    EXPECT_EQ(FatStreamOf(d)->Fields.FirstCluster, 0);
    EXPECT_EQ(RecordToPhysicalSector(d, 0, 0).Sector, m->RootSector);
    FreeDescriptor(d);
  }
  ObjectDescriptor none{};
  EXPECT_FALSE(OpenChainObject(*m, 1, 0, none));
  EXPECT_TRUE(IsEmpty(none));
  // An entry of the root named by the root cluster has the root (0) for
  // its parent.
  ObjectDescriptor root{};
  ASSERT_TRUE(OpenRootDirectoryObject(*m, root));
  FatDirEntry piece;
  const int32_t slot = SlotNamed(root, "PIECE1.BIN", &piece);
  ASSERT_GE(slot, 0);
  ObjectDescriptor d{};
  ASSERT_TRUE(OpenDirEntry(*m, m->RootCluster, slot, piece, "PIECE1.BIN", d));
  EXPECT_EQ(FatStreamOf(d)->Fields.ParentCluster, 0);
  FreeDescriptor(d);
  FreeDescriptor(root);
}

TEST(FatObjects, ADeletedFat32EntryStartsAtTheFirstFreeClusterOfItsLowWord) {
  MountedVolume m("fat32-huge");
  ASSERT_TRUE(m.ok());
  // fat32-huge.files: DELETED.BIN's first cluster, size and SHA-256.
  const std::string image = KitImage("fat32-huge");
  std::ifstream list(image.substr(0, image.size() - 4) + ".files");
  std::string name, sha;
  int32_t cluster = 0;
  uint32_t size = 0;
  list >> name >> cluster >> size >> sha;
  ASSERT_EQ(name, "DELETED.BIN");
  ObjectDescriptor d{};
  FatDirEntry entry;
  // Its entry names low.bin's cluster 100 only.
  ASSERT_TRUE(OpenRootEntry(m, "\xE5" "ELETED.BIN", d, &entry));
  // The entry keeps only the low 16 bits of the start. The opener looks among the clusters that
  // share them, 100, 100 + 65536 = 65636 and so on, and takes the first free one; low.bin holds
  // 100, so that one is passed over.
  EXPECT_EQ(entry.StartCluster(m->Type), cluster & 0xFFFF);
  EXPECT_EQ(FatStreamOf(d)->Fields.FirstCluster, cluster);
  uint32_t read = 0;
  ObjectStatus status = 0;
  const std::string data = ReadBytes(d, {0, 0}, size, read, status);
  ASSERT_EQ(read, size);
  const std::string file = MadeVolume("true").path() + ".deleted";
  // The unnamed stream closes at the end of this statement, so the file is complete before
  // sha256sum reads it.
  std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
  EXPECT_EQ(Shell("sha256sum < " + Quote(file)), sha + "  -\n");
  std::remove(file.c_str());
  FreeDescriptor(d);
}

TEST(FatObjects, ALiveFat32NameThatStartsWithE5hKeepsItsCluster) {
  // The first name byte 05h stands for a live name whose first letter is
  // E5h: no deleted entry, so its start is its own, though the table has a
  // free cluster 65536 further on.
  MadeVolume made(
      "mkfs.fat -C \"$IMG\" 40960 -F 32 -s 1 >/dev/null && yes kanji | head -c 3000 > \"$IMG.txt\" && "
      "mcopy -i \"$IMG\" \"$IMG.txt\" ::/KANJI.TXT && rm \"$IMG.txt\" && python3 -c \"import sys; "
      "f = open(sys.argv[1], 'r+b'); d = f.read(); i = d.find(b'KANJI   TXT'); f.seek(i); f.write(b'\\x05')\" \"$IMG\"");
  MountedVolume m(made.path(), 512, 0);
  ASSERT_TRUE(m.ok());
  // Without this the test would prove nothing: the file starts at cluster 3, since the root takes
  // 2, and a wrong guess would go to 3 + 65536 = 65539, which has to exist.
  ASSERT_GT(m->HighestCluster, 65536 + 3);
  ObjectDescriptor d{};
  FatDirEntry entry;
  // The literal is split because a hex escape takes in all the hex digits that follow, and A is
  // one. The search goes by the shown name, with E5h, while the entry's raw byte stays 05h.
  ASSERT_TRUE(OpenRootEntry(m, "\xE5" "ANJI.TXT", d, &entry));
  EXPECT_EQ(entry.FirstByte(), 0x05);
  EXPECT_EQ(FatStreamOf(d)->Fields.FirstCluster, entry.StartCluster(m->Type));
  uint32_t read = 0;
  ObjectStatus status = 0;
  const std::string data = ReadBytes(d, {0, 0}, 3000, read, status);
  EXPECT_EQ(data.substr(0, 6), "kanji\n");
  FreeDescriptor(d);
}

TEST(FatObjects, ACopyHasItsOwnRunList) {
  MountedVolume m("fat32-s1024");
  ASSERT_TRUE(m.ok());
  ObjectDescriptor d{};
  ASSERT_TRUE(OpenRootEntry(m, "Fragmented file.bin", d));
  uint32_t read = 0;
  ObjectStatus status = 0;
  const std::string before = ReadBytes(d, {0, 0}, 1 << 16, read, status);
  ObjectDescriptor copy{};
  ASSERT_TRUE(CopyDescriptor(copy, d));
  FatStreamContext* original = FatStreamOf(d);
  FatStreamContext* clone = FatStreamOf(copy);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, original);
  EXPECT_STREQ(clone->Fields.Name, "Fragmented file.bin");
  EXPECT_EQ(clone->Fields.Entry.Bytes, original->Fields.Entry.Bytes);
  EXPECT_EQ(clone->Fields.ParentCluster, original->Fields.ParentCluster);
  EXPECT_EQ(clone->Runs.Count(), original->Runs.Count());
  EXPECT_GT(clone->Runs.Count(), 1);
  // The original goes first: a copy that shared its run list would now read through freed memory.
  // Freeing the copy afterwards likewise needs the two to own nothing in common.
  FreeDescriptor(d);
  EXPECT_EQ(ReadBytes(copy, {0, 0}, 1 << 16, read, status), before);
  FreeDescriptor(copy);
}

TEST(FatObjects, TheLocatorShowsTheVolumesSectorsAndClusters) {
  // The third volume of fat-clusters: 4 sectors a cluster, inside a disk.
  const KitVolume kit = VolumesOf("fat-clusters").at(2);
  MountedVolume m(kit);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m->SectorsPerCluster, 4);
  const std::string fs = Shell("fsstat " + kit.Sleuth());
  // fsstat's numbers are relative to the volume and the locator's to the disk, so `start` is added
  // where the two meet.
  const int64_t start = int64_t(kit.start);
  const int64_t area = Region(fs, "Cluster Area").first, end = Region(fs, "Cluster Area").second;
  const int64_t total = Region(fs, "Total Range").second + 1;
  FatVolumeLocator locator(&*m);
  int32_t first = 0, count = 0;
  locator.GetVolumeRange(first, count);
  EXPECT_EQ(first, start);
  EXPECT_EQ(count, total);
  EXPECT_EQ(locator.SectorsPerCluster(), 4);
  struct Case {
    // With 4 sectors a cluster, sectors area to area + 3 are cluster 2 and area + 4 begins cluster
    // 3. Sectors in front of the cluster area and the first one after the volume belong to no
    // cluster and give -1.
    int64_t sector;  // of the volume
    int32_t cluster;
  } cases[] = {{0, -1}, {area - 1, -1}, {area, 2}, {area + 3, 2}, {area + 4, 3}, {end, m->HighestCluster}, {total, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(locator.ClusterOfSector(int32_t(start + c.sector)), c.cluster) << "volume sector " << c.sector;

  // Sector ranges link to the published locator while it is published.
  ObjectDescriptor range{};
  ASSERT_TRUE(OpenClusterSectors(*m, 5, range));
  EXPECT_EQ(range.Range.RangeVolume, nullptr) << "none published";
  EXPECT_EQ(FatVolumeOf(range), nullptr);
  FreeDescriptor(range);
  locator.Publish();
  // A second volume object for the very same sectors. A range must link to the locator of the
  // object it was opened on, so sector numbers alone cannot decide the match.
  FatVolume other = *m;
  FatVolumeLocator otherLocator(&other);
  otherLocator.Publish();
  ASSERT_TRUE(OpenClusterSectors(*m, 5, range));
  EXPECT_EQ(range.Range.RangeVolume, &locator);
  EXPECT_EQ(FatVolumeOf(range), &*m);
  FreeDescriptor(range);
  ASSERT_TRUE(OpenFatTableObject(other, 0, range, 5));
  EXPECT_EQ(range.Range.RangeVolume, &otherLocator);
  FreeDescriptor(range);
  locator.Withdraw();
  ASSERT_TRUE(OpenClusterSectors(*m, 5, range));
  EXPECT_EQ(range.Range.RangeVolume, nullptr);
  FreeDescriptor(range);

  // A stream carries its own.
  ObjectDescriptor root{};
  ASSERT_TRUE(OpenRootDirectoryObject(*m, root));
  // `locator` is withdrawn by now, so this one can only come from the stream itself.
  VolumeLocator* own = ObjectVolume(root);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->ClusterOfSector(int32_t(start + area + 4)), 3);
  EXPECT_EQ(FatVolumeOf(root), &*m);
  FreeDescriptor(root);
}

TEST(FatObjects, TheLongNameOfAnEntryReadsThroughTheObjectShowingIt) {
  // Thirty/: 30 short names over two sectors, then a 255-character name
  // whose pieces fill a sector of their own, then After.txt.
  MountedVolume m("fat32-names");
  ASSERT_TRUE(m.ok());
  ObjectDescriptor root{};
  ASSERT_TRUE(OpenRootDirectoryObject(*m, root));
  FatDirEntry thirty;
  const int32_t at = SlotNamed(root, "Thirty", &thirty);
  ASSERT_GE(at, 0);
  ObjectDescriptor folder{};
  ASSERT_TRUE(OpenDirEntry(*m, 0, at, thirty, "Thirty", folder));
  // The thirty short entries have places 0 to 29, so the long name is 30 and After.txt 31. A
  // slot's `index` counts the directory's 32-byte slots, pieces of long names included, and so
  // differs from the place in this list.
  const std::vector<Slot> entries = EntriesOf(folder);
  ASSERT_EQ(entries.size(), 32u);
  const int32_t longSlot = entries[30].index;
  char viaStream[MaxLongName + 1];
  // The entry is named by its byte offset from record 0, well beyond one sector. 255 characters at
  // 13 a piece need 20 pieces in front of the entry, 640 bytes, so the search back for them has to
  // cross sector borders.
  GetEntryLongName(folder, {0, longSlot * 32}, viaStream);
  EXPECT_EQ(std::strlen(viaStream), 255u);
  char after[MaxLongName + 1];
  GetEntryLongName(folder, {0, entries[31].index * 32}, after);
  EXPECT_STREQ(after, "After.txt");

  // The same entry in the whole volume's sectors.
  const ObjectPosition disk = RecordToPhysicalSector(folder, 0, longSlot * 32);
  ObjectDescriptor range{};
  ASSERT_TRUE(OpenClusterSectors(*m, thirty.StartCluster(m->Type), range));
  char viaRange[MaxLongName + 1];
  // RecordToPhysicalSector gives a sector of the disk, while positions in the range count from its
  // own first sector, hence the subtraction.
  GetEntryLongName(range, {disk.Sector - range.Range.FirstSector, disk.Offset}, viaRange);
  EXPECT_STREQ(viaRange, viaStream);
  // The first slot of an object has nothing in front of it.
  char first[MaxLongName + 1];
  GetEntryLongName(folder, {0, 0}, first);
  EXPECT_STREQ(first, ".");
  FreeDescriptor(range);
  FreeDescriptor(folder);
  FreeDescriptor(root);
}

}  // namespace
