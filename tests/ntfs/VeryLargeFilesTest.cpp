// Files of more attribute records than a table of one 64 KB block holds
// descriptors for (ntfs-extents: a file of 1,200 hard links and one of
// 24,500 runs in 70 extents), read through the engine and
// brindemar-ntfsread as sleuthkit and ntfs-3g's tools read them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "host/Heap.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "tests/ntfs/MountedVolume.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfs/ReadTool.h"
#include "tests/ntfs/Shell.h"
#include "tests/support/NtfsKit.h"

namespace {

using ntfs_test::OpenedFile;
using ntfs_test::OutputSha256;
using ntfs_test::ReadTool;
using ntfs_test::RunShell;

uint64_t RecordOf(const std::string& image, const std::string& path) {
  const std::vector<ntfs_kit::File> files = ntfs_kit::Files(image);
  const ntfs_kit::File* f = ntfs_kit::Find(files, path);
  EXPECT_NE(f, nullptr) << path;
  return f ? f->record : 0;
}

TEST(VeryLargeFiles, ThousandsOfNamesAndRunsReadAsIcatReadsThem) {
  const std::string image = ntfs_kit::Image("ntfs-extents");
  ASSERT_FALSE(image.empty());
  const uint64_t links = RecordOf(image, "Links/l0001.txt"), holes = RecordOf(image, "holes.bin");
  for (const uint64_t record : {links, holes}) {
    SCOPED_TRACE(record);
    bool ok = false;
    const std::string want = OutputSha256("icat '" + image + "' " + std::to_string(record), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(OutputSha256("'" + ReadTool() + "' '" + image + "' 0 cat " + std::to_string(record), &ok), want);
    EXPECT_TRUE(ok);
  }

  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  // Every name of the file, as ntfsls lists the names of its record in the
  // folder (fls takes seconds over a file of so many names).
  std::set<std::string> listed;
  std::istringstream ls(RunShell("ntfsls -i -p /Links '" + image + "'"));
  uint64_t record = 0;
  for (std::string name; ls >> record >> name;)
    if (record == links) listed.insert(name);
  ASSERT_EQ(listed.size(), 1200u);
  OpenedFile f(m.volume(), links);
  ASSERT_EQ(f.result, NtfsOk);
  std::set<std::string> names;
  for (int i = 0; i < f.file.AttrCount; ++i) {
    if (f.file.Attrs[i].Type != AttrFileName || LoadAttr(f.file, i) != NtfsOk) continue;
    std::vector<std::byte> value(f.file.Attrs[i].DataSize);
    IoRequest request{0, reinterpret_cast<uint8_t*>(value.data()), uint16_t(value.size())};
    ASSERT_EQ(ReadAttrData(m.volume(), &f.file, f.file.Attrs[i], 0, request), NtfsOk);
    const std::size_t length = std::size_t(value.at(FileNameValue::NameLength.Offset));
    std::string name;
    for (std::size_t k = 0; k < length; ++k) name += char(value.at(FileNameValue::FixedSize + 2 * k));
    names.insert(name);
  }
  EXPECT_EQ(names, listed);

  OpenedFile h(m.volume(), holes);
  ASSERT_EQ(h.result, NtfsOk);
  int index = 0;
  const NtfsAttr* data = FindAndLoadAttr(h.file, AttrData, {}, index);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->FragmentsLoaded, 70);
  // The runs istat lists under the $DATA (not those of the list).
  const std::string runs = RunShell("istat -r '" + image + "' " + std::to_string(holes) +
                                    " | awk '/^Type:/ { data = /^Type: \\$DATA/ } data && /Starting address/' | wc -l");
  EXPECT_EQ(TotalRuns(data), std::stoul(runs));
}

TEST(VeryLargeFiles, AHeapTooSmallForTheTableIsOutOfMemoryAndLeavesNothingBehind) {
  const std::string image = ntfs_kit::Image("ntfs-extents");
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  // 1,200 descriptors do not fit in 96 KiB; the volume's own blocks stay in
  // the heap it was mounted in.
  host::SetHeapSize(96 * 1024);
  {
    OpenedFile f(m.volume(), RecordOf(image, "Links/l0001.txt"));
    EXPECT_EQ(f.result, ErrNoMemory);
    EXPECT_EQ(f.file.Record, nullptr);
    EXPECT_EQ(f.file.Attrs, nullptr);
  }
  EXPECT_EQ(MemAvail(), 96 * 1024);
  host::SetHeapSize(host::DefaultHeapSize);
}

}  // namespace
