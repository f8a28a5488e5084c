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

}  // namespace
}  // namespace nt_tools_rig
