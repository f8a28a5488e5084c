// FAT objects opened on every FAT volume of the image kit the way a user
// reaches them, from the root folder down by Enter on each entry, and read
// through their descriptors as the views and the recovery read them,
// against sleuthkit: every folder lists as fls lists it, with the names
// that fls gives (through GetEntryLongName); every file's bytes are icat's;
// every record lies on the sector istat names for it; a file's records end
// their data with its size; each folder knows its parent, and Enter on its
// ".." comes back to its entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "fat/FatDirEntry.h"
#include "fat/FatLayout.h"
#include "fat/FatVolume.h"
#include "fatui/FatEntryLongName.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "tests/fatui/FatObjectRig.h"
#include "viewer/DefaultViewKind.h"

namespace {

using namespace fat_objects;

// fls's listing of the volume, folder by folder.
std::map<std::string, std::vector<FlsEntry>> FlsFolders(const KitVolume& v) {
  std::map<std::string, std::vector<FlsEntry>> folders;
  for (const FlsEntry& e : FlsEntries(v)) folders[e.parent].push_back(e);
  return folders;
}

// The files whose chains fat-loop damaged on purpose.
bool Circular(const KitVolume& v, const std::string& path) {
  return v.name == "fat-loop" && (path == "LOOP.BIN" || path == "SELF.BIN" || path == "SPLIT.BIN");
}

class Walk {
 public:
  Walk(const KitVolume& kit, MountedVolume& mounted) : v(kit), m(mounted), fls(FlsFolders(kit)) {}

  // Folder `folder` (its first cluster, 0 the root), opened as `object`,
  // is fls's folder `path`; every entry is opened and checked, and so are
  // the folders below.
  void Folder(const ObjectDescriptor& object, int32_t folder, const std::string& path, bool deleted) {
    SCOPED_TRACE("/" + path);
    const uint32_t bps = m->BytesPerSector;
    std::vector<Slot> dots;
    const std::vector<Slot> ours = EntriesOf(object, &dots);
    const std::vector<FlsEntry>& theirs = fls[path];
    ASSERT_EQ(ours.size(), theirs.size());
    // istat for every entry, or an even sample of a large folder's.
    const std::size_t step = ours.size() / 40 + 1;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const FlsEntry& f = theirs[i];
      SCOPED_TRACE(f.name);
      const Slot& s = ours[i];
      char name[MaxLongName + 1];
      GetEntryLongName(object, {int32_t(s.index * 32 / bps), int32_t(s.index * 32 % bps)}, name);
      std::string shown = name;
      // fls shows the lost first letter of a deleted 8.3 name as "_".
      if (f.deleted && uint8_t(shown[0]) == FatDirEntryLayout::DeletedMark) shown[0] = '_';
      const std::string want = Oem(f.name);
      EXPECT_TRUE(shown == want || (Utf16FromUtf8(f.name).size() == 247 && shown.rfind(want, 0) == 0)) << shown;

      ObjectDescriptor d{};
      const bool opened = OpenDirEntry(*m, folder, s.index, s.entry, name, d);
      if (s.entry.StartCluster(m->Type) < 2) {
        // An empty file: no chain to open.
        EXPECT_FALSE(opened);
        EXPECT_TRUE(IsEmpty(d));
        continue;
      }
      ASSERT_TRUE(opened);
      FatStreamContext* c = FatStreamOf(d);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->Fields.ParentCluster, folder);
      EXPECT_STREQ(c->Fields.Name, name);
      EXPECT_EQ(c->Fields.Entry.Bytes, s.entry.Bytes);
      const std::string child = path.empty() ? f.name : path + "/" + f.name;
      if (f.folder) {
        EXPECT_EQ(d.ViewKind, ViewKind::FatDirectory);
        if (!f.deleted && !deleted) CheckSectors(d, f.inode, true);
        if (!f.deleted) CheckWayBack(c->Fields.FirstCluster, folder, s.index);
        Folder(d, c->Fields.FirstCluster, child, deleted || f.deleted);
      } else {
        EXPECT_EQ(d.ViewKind, DefaultViewKind);
        if (!Circular(v, child) && i % step == 0) CheckFile(d, f, s.entry.Size());
      }
      FreeDescriptor(d);
    }
  }

  // The records of a live object lie where istat puts its sectors: all of
  // a folder's, a file's as far as its size.
  void CheckSectors(const ObjectDescriptor& d, uint64_t inode, bool folder) {
    const IstatSectors facts = IstatOf(v, inode);
    const uint32_t bps = m->BytesPerSector;
    const std::size_t used = folder ? facts.sectors.size() : std::size_t((facts.size + bps - 1) / bps);
    ASSERT_LE(used, facts.sectors.size());
    if (folder) {
      EXPECT_EQ(std::size_t(ObjectRecordCount(d)), used);
    }
    for (std::size_t r = 0; r < used; ++r) {
      const ObjectPosition at = RecordToPhysicalSector(d, int32_t(r), 0);
      ASSERT_EQ(at.Sector, int64_t(v.start) + facts.sectors[r]) << "record " << r;
      EXPECT_EQ(at.Offset, 0);
    }
  }

  void CheckFile(const ObjectDescriptor& d, const FlsEntry& f, uint32_t size) {
    const uint32_t bps = m->BytesPerSector;
    const int32_t sectors = int32_t((uint64_t(size) + bps - 1) / bps);
    EXPECT_EQ(ObjectSizeInSectors(d), sectors);
    EXPECT_GE(ObjectRecordCount(d), sectors);
    // Whole, as the recovery reads it, asking for more than there is.
    uint32_t read = 0;
    ObjectStatus status = 0;
    const std::string data = ReadBytes(d, {0, 0}, size + bps, read, status);
    EXPECT_EQ(status, StatusOk);
    ASSERT_EQ(read, size);
    EXPECT_EQ(data.find_first_not_of('\0', size), std::string::npos) << "zeros after the data";
    // icat gives of a deleted file the clusters up to the first that is in
    // use again; only one it recovers whole is read alike.
    const std::string icat = Shell("icat " + v.Sleuth() + " " + std::to_string(f.inode));
    if (!f.deleted || icat.size() == size) {
      EXPECT_TRUE(data.compare(0, size, icat) == 0) << "the data differs from icat's";
      CheckSectors(d, f.inode, false);
    }
    // The last record of the data ends with the file; the rest of the
    // chain's records hold slack only.
    const Record last = ReadRecord(d, sectors - 1);
    EXPECT_EQ(last.dataEnd, size - uint32_t(sectors - 1) * bps);
    EXPECT_EQ(last.bytes.compare(0, last.dataEnd, data, std::size_t(sectors - 1) * bps, last.dataEnd), 0);
    if (ObjectRecordCount(d) > sectors) {
      const Record slack = ReadRecord(d, sectors);
      EXPECT_EQ(slack.status, StatusOk);
      EXPECT_EQ(slack.dataEnd, 0);
    }
  }

  // The folder at `cluster`, opened by its cluster, takes its parent from
  // its ".." entry; Enter on that entry opens the parent on the folder's
  // entry, in slot `slot`.
  void CheckWayBack(int32_t cluster, int32_t parent, int32_t slot) {
    ObjectDescriptor folder{};
    ASSERT_TRUE(OpenFatDirectoryObject(*m, cluster, folder));
    FatStreamContext* c = FatStreamOf(folder);
    EXPECT_EQ(c->Fields.FirstCluster, cluster);
    EXPECT_EQ(c->Fields.ParentCluster, parent == int32_t(m->RootCluster) ? 0 : parent);
    EXPECT_EQ(c->Fields.Entry.FirstByte(), '.') << "its own \".\" entry";
    std::vector<Slot> dots;
    EntriesOf(folder, &dots);
    ASSERT_GE(dots.size(), 2u);
    ObjectDescriptor same{};
    EXPECT_FALSE(OpenDirEntry(*m, cluster, dots[0].index, dots[0].entry, ".", same)) << "\".\" opens nothing";
    EXPECT_TRUE(IsEmpty(same));
    ObjectDescriptor up{};
    ASSERT_TRUE(OpenDirEntry(*m, cluster, dots[1].index, dots[1].entry, "..", up));
    EXPECT_EQ(up.ViewKind, ViewKind::FatDirectory);
    EXPECT_EQ(FatStreamOf(up)->Fields.FirstCluster, parent == int32_t(m->RootCluster) ? 0 : parent);
    const int32_t perSector = m->BytesPerSector / 32;
    EXPECT_EQ(up.CursorRecord, slot / perSector);
    EXPECT_EQ(up.CursorOffset, slot % perSector * 32);
    EXPECT_EQ(up.CursorItem, slot % perSector);
    FreeDescriptor(up);
    FreeDescriptor(folder);
  }

  const KitVolume& v;
  MountedVolume& m;
  std::map<std::string, std::vector<FlsEntry>> fls;
};

class FatObjectsOnKit : public ::testing::TestWithParam<std::string> {};

TEST_P(FatObjectsOnKit, EveryEntryOpensAsSleuthkitReadsIt) {
  for (const KitVolume& v : VolumesOf(GetParam())) {
    SCOPED_TRACE(v.name);
    MountedVolume m(v);
    ASSERT_TRUE(m.ok());
    ObjectDescriptor root{};
    ASSERT_TRUE(OpenRootDirectoryObject(*m, root));
    EXPECT_EQ(root.ViewKind, ViewKind::FatDirectory);
    FatStreamContext* c = FatStreamOf(root);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Fields.FirstCluster, 0);
    EXPECT_EQ(c->Fields.ParentCluster, -1);
    EXPECT_TRUE(c->IsFolder());
    Walk walk(v, m);
    // sleuthkit's root is inode 2.
    walk.CheckSectors(root, 2, true);
    walk.Folder(root, 0, "", false);
    FreeDescriptor(root);
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, FatObjectsOnKit, ::testing::ValuesIn(FatKitImages()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           std::string n = p.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
