// The NT tools' run steps on copies of kit volumes, the folder and the
// source handed to them as their commands leave them: files created,
// overwritten and appended to from host files, folders made, a folder's
// index rebuilt, and the refusals that leave every byte as it was; checked
// against sleuthkit, libntfs-3g, ntfsfix and ntfsresize.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/ntfsui/NtToolsRig.h"

namespace nt_tools_rig {
namespace {

using Boxes = std::vector<std::string>;

const char* const OverwriteQuestion = "File exists already.|Do you want to overwrite it?";
const char* const AppendQuestion = "Append new data to file?";

class NtToolStepsTest : public NtToolsTest {};

// On ntfs-c4096: new files of 0, 1, 1024, 3000 bytes and 1 MiB, 3000 bytes
// appended to DOCS/notes.txt (5000), resident.txt (200, resident)
// overwritten by 3000 bytes, large.bin (2 MiB) by one byte, and nothing
// appended to empty.txt.
TEST_F(NtToolStepsTest, HostFilesCreatedOverwrittenAndAppendedReadBackThroughEveryReader) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  const int32_t docs = RecordOf(Root, "DOCS");
  ASSERT_GT(docs, 15);
  const std::string notes = IcatPath("DOCS/notes.txt");
  ASSERT_EQ(notes.size(), 5000u);
  const std::map<std::string, std::string> sources = {
      {"zero", ""}, {"one", Pattern(1, 1)}, {"kib", Pattern(1024, 2)}, {"three", Pattern(3000, 3)},
      {"mib", Pattern(1 << 20, 4)}};
  std::map<std::string, std::string> path;
  for (const auto& [name, bytes] : sources) path[name] = Host(name, bytes);

  struct Step {
    int32_t folder;
    const char* source;
    const char* name;
    std::vector<uint8_t> answers;  // Yes: Enter; No: Alt+N
  };
  const uint8_t Yes = Enter, No = ScanN;
  const Step steps[] = {
      {Root, "zero", "zero.bin", {}},
      {Root, "one", "one.bin", {}},
      {Root, "kib", "kib.bin", {}},
      {Root, "three", "Three thousand.txt", {}},
      {docs, "mib", "mib.bin", {}},
      {docs, "three", "notes.txt", {No, Yes}},
      {Root, "three", "resident.txt", {Yes}},
      {Root, "one", "large.bin", {Yes}},
      {Root, "zero", "empty.txt", {No, Yes}},
  };
  std::vector<std::string> progress;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    for (uint8_t a : s.answers) {
      Then([this] { boxes.push_back(BoxText()); });
      if (a == No)
        Key(ScanN, host::ModAlt);
      else
        Key(Enter);
    }
    NoteMessageLine();
    CreateFile(s.folder, path[s.source], s.name);
    if (std::string(s.name) == "notes.txt") progress = lines();
  }
  EXPECT_EQ(boxes, (Boxes{OverwriteQuestion, AppendQuestion, OverwriteQuestion, OverwriteQuestion,
                          OverwriteQuestion, AppendQuestion}));
  // 1024, 1024 and 952 bytes.
  EXPECT_EQ(progress, (std::vector<std::string>{" 34%", " 68%", " 100%"}));
  ntfs_test::Unmount(m);

  const std::map<std::string, std::string> expected = {
      {"zero.bin", ""},
      {"one.bin", sources.at("one")},
      {"kib.bin", sources.at("kib")},
      {"Three thousand.txt", sources.at("three")},
      {"DOCS/mib.bin", sources.at("mib")},
      {"DOCS/notes.txt", notes + sources.at("three")},
      {"resident.txt", sources.at("three")},
      {"large.bin", sources.at("one")},
      {"empty.txt", ""},
  };
  std::set<std::string> listed;
  for (const ntfs_kit::File& f : files) {
    if (!f.stream.empty()) continue;
    listed.insert(f.path);
    for (std::size_t slash = f.path.find('/'); slash != std::string::npos; slash = f.path.find('/', slash + 1))
      listed.insert(f.path.substr(0, slash) + "/");
  }
  std::map<std::string, std::string> shas = KitFiles();
  for (const auto& [p, bytes] : expected) {
    SCOPED_TRACE(p);
    listed.insert(p);
    EXPECT_EQ(IcatPath(p), bytes);
    shas[p] = Sha(bytes);
  }
  EXPECT_EQ(Listed(), listed);
  ExpectNtfs3gReads(shas);
  ExpectClean();
  ExpectNtfs3gWrites();
}

// What the step refuses, or the user declines, leaves every byte of the
// volume as it was: the questions answered No, system files, a folder's
// name, a compressed file, and sources larger than the free space, also of
// 3 GiB, 4 GiB and 4 GiB + 3000 bytes, whose sizes a 32-bit count turns
// negative, into 0 (the target cut to nothing) or into 3000 (an append
// that goes ahead).
TEST_F(NtToolStepsTest, RefusalsAndDeclinedQuestionsLeaveEveryByteAsItWas) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  const int32_t docs = RecordOf(Root, "DOCS");
  const int32_t packed = RecordOf(Root, "Packed");
  const std::string small = Host("small", Pattern(3000, 5));
  std::string big[4];
  const int64_t bigSizes[] = {16ll << 20, 3ll << 30, 4ll << 30, (4ll << 30) + 3000};
  for (int i = 0; i < 4; ++i) {
    big[i] = dir + "/big" + std::to_string(i);
    ASSERT_EQ(Sh("truncate -s " + std::to_string(bigSizes[i]) + " " + Q(big[i])), 0);
  }
  const std::string before = Snapshot("before");
  const uint8_t Yes = Enter, No = ScanN;
  struct Case {
    const char* what;
    int32_t folder;
    std::string source;
    const char* name;
    std::vector<uint8_t> answers;
    Boxes boxes;
    bool opened = true;  // the drive taken for writing: the user said yes
  } cases[] = {
      {"both questions No", docs, small, "notes.txt", {No, No}, {OverwriteQuestion, AppendQuestion}, false},
      {"$MFT", Root, small, "$MFT", {Yes}, {"Cannot overwrite system file."}, false},
      {"$Bitmap in any case", Root, small, "$bitmap", {Yes}, {"Cannot overwrite system file."}, false},
      {"a folder", Root, small, "DOCS", {Yes, Yes}, {OverwriteQuestion, "File data attribute not found.|Error 0x8005."}},
      {"compressed", packed, small, "packed.txt", {Yes, Yes}, {OverwriteQuestion, "Could not resize file.|Error 0x8003."}},
      {"16 MiB over", docs, big[0], "notes.txt", {Yes, Yes}, {OverwriteQuestion, "Could not resize file.|Error 0x8007."}},
      {"3 GiB over", docs, big[1], "notes.txt", {Yes, Yes}, {OverwriteQuestion, "Could not resize file.|Error 0x8007."}},
      {"4 GiB over", docs, big[2], "notes.txt", {Yes, Yes}, {OverwriteQuestion, "Could not resize file.|Error 0x8007."}},
      {"4 GiB + 3000 behind", docs, big[3], "notes.txt", {No, Yes, Yes},
       {OverwriteQuestion, AppendQuestion, "Could not resize file.|Error 0x8007."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    for (uint8_t a : c.answers) {
      Then([this] { boxes.push_back(BoxText()); });
      if (a == No)
        Key(ScanN, host::ModAlt);
      else
        Key(Enter);
    }
    CreateFile(c.folder, c.source, c.name);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_TRUE(Same(before));
    if (!c.opened) {
      EXPECT_FALSE(DriveWritable());
    }
  }
  // A drive that takes no writes: a new file is not begun.
  std::string error;
  host::DriveOptions readOnly;
  readOnly.readOnly = true;
  ASSERT_TRUE(host::AttachDisk(0x80, image, readOnly, error)) << error;
  boxes.clear();
  Answer();
  CreateFile(Root, small, "new.txt");
  EXPECT_EQ(boxes, Boxes{"The disk cannot be written:|it is write-protected."});
  EXPECT_TRUE(Same(before));
  ntfs_test::Unmount(m);
  EXPECT_EQ(IcatPath("DOCS/notes.txt").size(), 5000u);
  ExpectClean();
}

// Folders made in the root and in a new folder, a file in the deepest; a
// name that is there in another case is refused by the engine.
TEST_F(NtToolStepsTest, FoldersAreMadeEmptyAndTakeFiles) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  CreateFolder(Root, "New folder");
  const int32_t made = RecordOf(Root, "New folder");
  ASSERT_GT(made, 15);
  CreateFolder(made, "Inner");
  const int32_t inner = RecordOf(made, "inner");
  ASSERT_GT(inner, made);
  const std::string bytes = Pattern(70000, 6);
  CreateFile(inner, Host("inside", bytes), "inside.bin");
  Answer();
  CreateFolder(Root, "NEW FOLDER");
  EXPECT_EQ(boxes, Boxes{"Could not make directory.|Error 0x8010."});
  ntfs_test::Unmount(m);
  const std::set<std::string> listed = Listed();
  for (const char* p : {"New folder/", "New folder/Inner/", "New folder/Inner/inside.bin"})
    EXPECT_EQ(listed.count(p), 1u) << p;
  EXPECT_EQ(listed.count("NEW FOLDER/"), 0u);
  EXPECT_EQ(IcatPath("New folder/Inner/inside.bin"), bytes);
  std::map<std::string, std::string> shas = KitFiles();
  shas["New folder/Inner/inside.bin"] = Sha(bytes);
  ExpectNtfs3gReads(shas);
  ExpectClean();
}

// The root's INDX block zeroed: the repair lists every name again.
TEST_F(NtToolStepsTest, RepairRebuildsAFolderWhoseBlocksWereZeroed) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  ntfs_test::Unmount(m);
  const std::set<std::string> all = Listed();
  const std::string istat = Out("istat " + Q(image) + " 5");
  const std::size_t at = istat.find("$INDEX_ALLOCATION");
  ASSERT_NE(at, std::string::npos) << istat;
  const int64_t block = std::strtoll(istat.c_str() + istat.find('\n', at) + 1, nullptr, 10);
  ASSERT_GT(block, 0);
  Plant(image, block * 4096, std::vector<uint8_t>(4096, 0));
  ASSERT_NE(Listed(), all);
  ASSERT_TRUE(Remount());
  RepairFolder(Root);
  EXPECT_EQ(boxes, Boxes{});
  ntfs_test::Unmount(m);
  EXPECT_EQ(Listed(), all);
  ExpectNtfs3gReads(KitFiles());
  ExpectClean();
}

// A repair that meets a damaged record of the folder goes on without it,
// says so, and writes the folder's record all the same: the record on disk
// holds the index as the repair rebuilt it.
TEST_F(NtToolStepsTest, ARepairThatReportsAnErrorStillWritesTheFolder) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  const int32_t docs = RecordOf(Root, "DOCS");
  const ntfs_kit::File* notes = ntfs_kit::Find(files, "DOCS/notes.txt");
  ASSERT_NE(notes, nullptr);
  ntfs_test::Unmount(m);
  // The first sector's update-sequence slot no longer matches: the record
  // fails its fix-ups. $MFT lies from cluster 4 on in one run.
  const int64_t slot = 4 * 4096 + int64_t(notes->record) * 1024 + 510;
  const std::vector<uint8_t> was = FileBytes(image);
  Plant(image, slot, {uint8_t(was[size_t(slot)] ^ 0xFF), was[size_t(slot) + 1]});
  ASSERT_TRUE(Remount());
  Answer();
  RepairFolder(docs);
  EXPECT_EQ(boxes, Boxes{"Errors occured. Error 0x8006"});
  ASSERT_TRUE(Remount());
  EXPECT_EQ(RecordOf(docs, "notes.txt"), -1);
}

}  // namespace
}  // namespace nt_tools_rig
