// Removal of the record on a file panel line, once the line is known: the
// refusals (system files, a folder that holds a name, the question
// cancelled, a record reused since the listing and the warning declined)
// leave every byte as it was; files and empty folders go with their
// clusters; of a file with other names (hard links) only the line's name
// goes. Checked against sleuthkit, libntfs-3g, ntfsfix and ntfsresize.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "tests/ntfs/Utf16Text.h"
#include "tests/ntfsui/NtToolsRig.h"

namespace nt_tools_rig {
namespace {

using Boxes = std::vector<std::string>;
constexpr uint8_t ScanC = 0x2E;

class NtToolRemoveTest : public NtToolsTest {
 protected:
  // The record's sequence number as a listing reads it.
  uint16_t SequenceOf(int32_t record) {
    NtfsFile f;
    uint16_t sequence = 0;
    if (OpenFile(f, vol(), record) == NtfsOk)
      sequence = uint16_t(RecordBytes(std::span<const std::byte>(f.Record, f.RecordSize))
                              .Get(FileRecordHeader::SequenceNumber));
    CloseFile(f);
    return sequence;
  }
  // Removes the line `name` of `folder`: `answers` answer the questions in
  // turn (Enter: the focused button; Esc: cancel; Alt+C: "&Cancel").
  bool Remove(int32_t folder, const std::string& name, std::vector<std::pair<uint8_t, uint8_t>> answers,
              int sequenceDelta = 0) {
    const int32_t record = RecordOf(folder, name.c_str());
    EXPECT_NE(record, -1) << name;
    const std::vector<std::byte> utf16 = ntfs_test::Utf16FromUtf8(name);
    NtRemoveTarget t;
    t.Folder = folder;
    t.Record = record;
    t.Sequence = uint16_t(SequenceOf(record) + sequenceDelta);
    t.FullName = name.c_str();
    t.EntryName = utf16;
    for (auto [scan, mods] : answers) {
      Then([this] { boxes.push_back(BoxText()); });
      Key(scan, mods);
    }
    const bool reached = RemoveNtRecord(vol(), t);
    Run();
    return reached;
  }
  std::set<std::string> Deleted() const {
    std::set<std::string> names;
    std::istringstream in(Out("fls -r -p -d " + Q(image)));
    std::string line;
    while (std::getline(in, line))
      if (const std::size_t tab = line.find('\t'); tab != std::string::npos) names.insert(line.substr(tab + 1));
    return names;
  }
};

const std::pair<uint8_t, uint8_t> Ok{Enter, 0}, Cancel{Esc, 0}, CancelButton{ScanC, host::ModAlt};

TEST_F(NtToolRemoveTest, RefusalsLeaveTheDiskAsItWasAndFilesAndEmptyFoldersGoWhole) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  const int32_t docs = RecordOf(Root, "DOCS");
  const std::string before = Snapshot("before");
  const std::string question = "Delete \"resident.txt\"?|Read the program documentation before!";
  const std::string warning = "Warning: unexpected mft data.|Continue anywhere?";

  // System files: the root's own line and $Extend.
  for (const char* system : {".", "$Extend"}) {
    boxes.clear();
    EXPECT_FALSE(Remove(Root, system, {Ok}));
    EXPECT_EQ(boxes, Boxes{"Cannot delete system file."}) << system;
  }
  boxes.clear();
  EXPECT_FALSE(Remove(Root, "DOCS", {Ok, Ok}));
  EXPECT_EQ(boxes, (Boxes{"Delete \"DOCS\"?|Read the program documentation before!",
                          "Could not remove.|Folder is not empty."}));
  boxes.clear();
  EXPECT_FALSE(Remove(Root, "resident.txt", {Cancel}));
  EXPECT_FALSE(Remove(Root, "resident.txt", {CancelButton}));
  // Reused since the listing: the warning, its focus on Cancel.
  EXPECT_FALSE(Remove(Root, "resident.txt", {Ok, Ok}, 1));
  EXPECT_EQ(boxes, (Boxes{question, question, question, warning}));
  EXPECT_TRUE(Same(before));

  boxes.clear();
  EXPECT_TRUE(Remove(Root, "resident.txt", {Ok, {0x4B, 0}, Ok}, 1));  // Left to "&OK"
  EXPECT_TRUE(Remove(Root, "large.bin", {Ok}));
  EXPECT_TRUE(Remove(docs, "notes.txt", {Ok}));
  EXPECT_TRUE(Remove(Root, "DOCS", {Ok}));
  EXPECT_EQ(boxes, (Boxes{question, warning, warning, "Delete \"large.bin\"?|Read the program documentation before!",
                          "Delete \"notes.txt\"?|Read the program documentation before!",
                          "Delete \"DOCS\"?|Read the program documentation before!"}));
  ntfs_test::Unmount(m);
  const std::set<std::string> listed = Listed();
  for (const char* gone : {"resident.txt", "large.bin", "DOCS/", "DOCS/notes.txt"}) {
    EXPECT_EQ(listed.count(gone), 0u) << gone;
  }
  const std::set<std::string> deleted = Deleted();
  for (const char* gone : {"resident.txt", "large.bin", "DOCS"}) EXPECT_EQ(deleted.count(gone), 1u) << gone;
  ExpectNtfs3gReads(KitFiles({"resident.txt", "large.bin", "DOCS/notes.txt"}));
  // ntfsresize accounts every cluster: the freed ones are free.
  ExpectClean();
  ExpectNtfs3gWrites();
}

// ntfs-names: linked.txt and Links/name01.txt ... name29.txt are one file.
// Del on one name takes that name only, saying so; a file with a Win32 and
// a DOS name (one name to the user) goes whole.
TEST_F(NtToolRemoveTest, OneNameOfAHardLinkedFileGoesAndTheFileStays) {
  ASSERT_TRUE(Mount("ntfs-names"));
  const int32_t links = RecordOf(Root, "Links");
  const ntfs_kit::File* linked = ntfs_kit::Find(files, "linked.txt");
  ASSERT_NE(linked, nullptr);
  const std::string before = Snapshot("before");
  EXPECT_FALSE(Remove(links, "name05.txt", {Cancel}));
  EXPECT_TRUE(Same(before));
  EXPECT_TRUE(Remove(links, "name05.txt", {Ok}));
  EXPECT_TRUE(Remove(Root, "A long file name for testing.txt", {Ok}));
  EXPECT_EQ(boxes, (Boxes{"Remove the name \"name05.txt\"?|The file keeps its other 29 name(s).",
                          "Remove the name \"name05.txt\"?|The file keeps its other 29 name(s).",
                          "Delete \"A long file name for testing.txt\"?|Read the program documentation before!"}));
  ntfs_test::Unmount(m);
  const std::set<std::string> listed = Listed();
  EXPECT_EQ(listed.count("Links/name05.txt"), 0u);
  EXPECT_EQ(listed.count("Links/name06.txt"), 1u);
  EXPECT_EQ(listed.count("linked.txt"), 1u);
  EXPECT_EQ(listed.count("A long file name for testing.txt"), 0u);
  EXPECT_EQ(listed.count("ALONGF~1.TXT"), 0u);
  EXPECT_EQ(Sha(Icat(linked->record)), linked->sha256);
  EXPECT_NE(Out("istat " + Q(image) + " " + std::to_string(linked->record)).find("Links: 29"), std::string::npos);
  ExpectClean();
}

}  // namespace
}  // namespace nt_tools_rig
