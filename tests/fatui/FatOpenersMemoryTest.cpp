// Every allocation of every FAT opener may fail: the opener then either
// still fills the descriptor soundly (a record buffer may be missing, which
// the views allow) or fails with the descriptor empty, and in both cases
// every byte of the heap comes back once the descriptor is freed. Copies
// are swept the same way.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "fat/FatVolume.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "host/Heap.h"
#include "tests/fatui/FatObjectRig.h"

namespace {

using namespace fat_objects;

using Opener = std::function<bool(MountedVolume&, ObjectDescriptor&)>;

struct Sweep {
  const char* name;
  const char* image;
  Opener open;
};

// What a descriptor is like, to tell a sound one from a half-built one.
struct Shape {
  ObjectKind kind = ObjectKind::SectorRange;
  ViewKind view = ViewKind::None;
  int32_t records = 0;
  int32_t sectors = 0;
  int32_t cursor = 0;
  int32_t first = 0;
  // The disk sector of the last record. It needs the end of the run list, so a chain that lost a
  // run to a failed allocation shows here.
  int32_t mapped = 0;
  bool operator==(const Shape&) const = default;
};

Shape ShapeOf(const ObjectDescriptor& d) {
  // A sector range has no stream context, so `c` is null for it and `first` holds the range's
  // first sector instead of a cluster.
  const FatStreamContext* c = FatStreamOf(d);
  return {d.Kind,         d.ViewKind, ObjectRecordCount(d), ObjectSizeInSectors(d), d.CursorRecord,
          c ? c->Fields.FirstCluster : d.Range.FirstSector, RecordToPhysicalSector(d, ObjectRecordCount(d) - 1, 0).Sector};
}

// The entry `name` of folder `folder` (a cluster, 0 the root).
bool Entry(MountedVolume& m, int32_t folder, const std::string& name, int32_t& slot, FatDirEntry& entry) {
  // The folder is freed on both outcomes, because a descriptor left open here would count as a
  // leak in the sweep.
  ObjectDescriptor d{};
  if (!OpenFatDirectoryObject(*m, folder, d)) return false;
  slot = SlotNamed(d, name, &entry);
  FreeDescriptor(d);
  return slot >= 0;
}

bool Enter(MountedVolume& m, int32_t folder, const std::string& name, ObjectDescriptor& d) {
  int32_t slot = -1;
  FatDirEntry entry;
  // Entry runs first and sets `slot` and `entry`. When it fails, `d` has not been touched and is
  // still empty, as the sweep demands of a failed opener.
  return Entry(m, folder, name, slot, entry) && OpenDirEntry(*m, folder, slot, entry, name.c_str(), d);
}

const Sweep kSweeps[] = {
    {"the FAT12 root", "fat12-names", [](MountedVolume& m, ObjectDescriptor& d) { return OpenRootDirectoryObject(*m, d); }},
    {"the FAT32 root", "fat32-s1024", [](MountedVolume& m, ObjectDescriptor& d) { return OpenRootDirectoryObject(*m, d); }},
    {"a file in many runs", "fat32-s1024",
     [](MountedVolume& m, ObjectDescriptor& d) { return Enter(m, 0, "Fragmented file.bin", d); }},
    {"a deleted entry's guessed start", "fat32-huge",
     [](MountedVolume& m, ObjectDescriptor& d) { return Enter(m, 0, "\xE5" "ELETED.BIN", d); }},
    {"a folder by its cluster", "fat12-names",
     [](MountedVolume& m, ObjectDescriptor& d) {
       int32_t slot = -1;
       FatDirEntry docs;
       return Entry(m, 0, "DOCS", slot, docs) && OpenFatDirectoryObject(*m, docs.StartCluster(m->Type), d);
     }},
    {"the way up from a subfolder", "fat12-names",
     [](MountedVolume& m, ObjectDescriptor& d) {
       int32_t slot = -1;
       FatDirEntry docs;
       if (!Entry(m, 0, "DOCS", slot, docs)) return false;
       const int32_t cluster = docs.StartCluster(m->Type);
       FatDirEntry up;
       // Two lookups lead here: DOCS in the root, then the subfolder in DOCS. What opens is given
       // by DOCS's cluster together with the subfolder's start.
       return Entry(m, cluster, "Sub folder", slot, up) && OpenDirectoryAtEntry(*m, cluster, up.StartCluster(m->Type), d);
     }},
    {"cluster sectors", "fat16-s2048", [](MountedVolume& m, ObjectDescriptor& d) { return OpenClusterSectors(*m, 9, d); }},
    {"an allocation table", "fat12-names",
     [](MountedVolume& m, ObjectDescriptor& d) { return OpenFatTableObject(*m, 1, d, 341); }},
};

class FatOpenerSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FatOpenerSweep, EveryAllocationMayFail) {
  const Sweep& s = GetParam();
  MountedVolume m(s.image);
  ASSERT_TRUE(m.ok());
  ObjectDescriptor d{};
  ASSERT_TRUE(s.open(m, d));
  const Shape whole = ShapeOf(d);
  FreeDescriptor(d);
  // Taken after one full opening and freeing, so memory the volume may keep from its first use is
  // not mistaken for a leak.
  const std::size_t free = host::HeapFreeTotal();
  int failures = 0;
  // k is the allocation that fails. An opener that makes 3 is hit at k = 1, 2 and 3; at k = 4 the
  // count stays below k, `hit` is false, and the loop ends once that undisturbed round has been
  // checked too.
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    host::FailHeapAllocation(k);
    const uint64_t before = host::HeapAllocations();
    const bool opened = s.open(m, d);
    const bool hit = host::HeapAllocations() - before >= k;
    // Disarmed before the checks, whose own allocations could otherwise meet the failure when the
    // opener made fewer than k.
    host::FailHeapAllocation(0);
    if (opened) {
      EXPECT_EQ(ShapeOf(d), whole);
    } else {
      EXPECT_TRUE(IsEmpty(d)) << "a failed opener leaves the descriptor empty";
    }
    ObjectDescriptor copy{};
    host::FailHeapAllocation(1);
    const bool copied = opened && CopyDescriptor(copy, d);
    host::FailHeapAllocation(0);
    // A stream's copy needs memory of its own, so it must fail when its first allocation does.
    // Nothing is asked of a range's copy, which may succeed.
    if (opened && d.Kind == ObjectKind::Stream) {
      EXPECT_FALSE(copied);
      EXPECT_TRUE(IsEmpty(copy));
    }
    FreeDescriptor(copy);
    FreeDescriptor(d);
    EXPECT_EQ(host::HeapFreeTotal(), free) << "a leak";
    EXPECT_TRUE(host::HeapConsistent());
    if (!hit) break;
    ++failures;
  }
  // A count of 0 would mean that no allocation was ever hit and the sweep showed nothing.
  EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Openers, FatOpenerSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& param) {
                           std::string n;
                           // gtest wants letters, digits and underscores in these names, and they
                           // must still differ after the replacement. The cast matters because
                           // isalnum is undefined for negative char values.
                           for (const char* c = param.param.name; *c; ++c) n += std::isalnum(uint8_t(*c)) ? *c : '_';
                           return n;
                         });

}  // namespace
