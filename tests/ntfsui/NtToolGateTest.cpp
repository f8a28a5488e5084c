// The checks before the NT tools write: the names and lengths a creation
// takes, the version question of a volume whose MFT records are laid out
// unlike those of the NTFS versions the engine knows, a volume Windows left
// unclean, and folder indexes the engine cannot write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "tests/ntfsui/NtToolsRig.h"

namespace nt_tools_rig {
namespace {

using Boxes = std::vector<std::string>;

TEST(NtToolNames, BadNamesAreRefusedEachWithItsReason) {
  const std::string controls = "\x01name", tab = "a\tb";
  const struct {
    const char* name;
    const char* reason;  // nil: a good name
  } cases[] = {
      {"", "\3No name was given."},
      {".", "\3\".\" and \"..\" cannot be created:\r\3they name the folder and its parent."},
      {"..", "\3\".\" and \"..\" cannot be created:\r\3they name the folder and its parent."},
      {"a\\b", "\3A name cannot hold \"\\\", \"/\" or \":\"."},
      {"a/b", "\3A name cannot hold \"\\\", \"/\" or \":\"."},
      {"a:stream", "\3A name cannot hold \"\\\", \"/\" or \":\"."},
      {controls.c_str(), "\3A name cannot hold control characters."},
      {tab.c_str(), "\3A name cannot hold control characters."},
      {"name.", "\3A name cannot end in \".\" or a blank."},
      {"name ", "\3A name cannot end in \".\" or a blank."},
      {"...", "\3A name cannot end in \".\" or a blank."},
      {".hidden", nullptr},
      {" lead", nullptr},
      {"a.b.c", nullptr},
      {"\x8f\xe0\xa8\xa2\xa5\xe2.txt", nullptr},  // Cyrillic in code page 866
      {"*?<>|\"", nullptr},                         // POSIX names take them
  };
  for (const auto& c : cases) {
    const char* got = BadNewName(c.name);
    EXPECT_STREQ(got ? got : "(good)", c.reason ? c.reason : "(good)") << "[" << c.name << "]";
  }
}

TEST(NtToolNames, NamesAndPathsOfTheirLimitsAreTakenAndOneMoreRefused) {
  const std::string root = "\\\\";
  const struct {
    std::string path;
    std::size_t length;
    bool tooLong;
  } cases[] = {
      {root, 254, false}, {root, 255, true}, {std::string(200, 'p'), 56, false},
      {std::string(200, 'p'), 57, true},  {"", 255, false},     {"", 256, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NewNameTooLong(c.path.c_str(), std::string(c.length, 'n').c_str()), c.tooLong)
        << c.path.size() << " + " << c.length;
}

class NtToolGateTest : public NtToolsTest {};

// While a step runs, the engine's question is a message box; outside one
// the engine takes No for an answer.
TEST_F(NtToolGateTest, TheEnginesQuestionIsAskedOnlyWhileAStepRuns) {
  {
    const EngineQuestionsAsked asked;
    Answer();
    EXPECT_TRUE(AskEngineQuestion(FolderEntryQuestion));
    Then([this] { boxes.push_back(BoxText()); });
    Key(ScanN, host::ModAlt);
    EXPECT_FALSE(AskEngineQuestion(FolderEntryQuestion));
  }
  EXPECT_FALSE(AskEngineQuestion(FolderEntryQuestion));
  Run();
  EXPECT_EQ(boxes, (Boxes{"Could not add file name to folder list|Continue operation anywhere?",
                          "Could not add file name to folder list|Continue operation anywhere?"}));
}

// An update-sequence offset of 0x28 (neither NTFS 1.2's nor 3.x's) asks
// once: No leaves the volume as it is, Yes makes it writable for good.
TEST_F(NtToolGateTest, AnUnknownRecordLayoutAsksOnceBeforeWritesAreAllowed) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  std::byte* mft = vol()->Mft()->Record;
  mft[FileRecordHeader::UsaOffset.Offset] = std::byte{0x28};
  Then([this] { boxes.push_back(BoxText()); });
  Key(ScanN, host::ModAlt);
  EXPECT_FALSE(EnsureVolumeWritable(vol()));
  Run();
  EXPECT_EQ(vol()->WriteReady, 0);
  Answer();
  EXPECT_TRUE(EnsureVolumeWritable(vol()));
  Run();
  EXPECT_TRUE(EnsureVolumeWritable(vol()));
  EXPECT_EQ(boxes, (Boxes{"NTFS version may be incompatible.|Allow write operations anywhere?",
                          "NTFS version may be incompatible.|Allow write operations anywhere?"}));
  EXPECT_EQ(vol()->WriteReady, 1);
}

TEST_F(NtToolGateTest, AVolumeWindowsLeftUncleanIsNotWrittenAndTheUserIsToldWhy) {
  const struct {
    const char* state;
    const char* box;
  } cases[] = {
      {"dirty", "The volume is marked dirty: let chkdsk|check it before anything is written."},
      {"unreplayed-log", "The volume's $LogFile holds changes to replay:|let Windows mount it cleanly first."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    boxes.clear();
    ASSERT_TRUE(Mount("ntfs-c4096"));
    ntfs_test::Unmount(m);
    int status = -1;
    const std::string out =
        Out("python3 " BRINDEMAR_SOURCE_DIR "/tests/ntfs/volume-state.py " + Q(image) + " " + c.state, &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(Remount());
    Answer();
    EXPECT_FALSE(EnsureVolumeWritable(vol()));
    Run();
    EXPECT_EQ(boxes, Boxes{c.box});
    EXPECT_EQ(vol()->WriteReady, 0);
  }
}

// The root of the folder's index, changed in the folder's record in memory.
TEST_F(NtToolGateTest, FolderIndexesTheEngineCannotWriteAreRefused) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  const struct {
    const char* what;
    uint32_t offset;  // in the root value
    uint8_t value;
    const char* box;  // nil: taken without a word
  } cases[] = {
      {"as made", 0, 0x30, nullptr},
      {"an index of another attribute", 0, 0x80, "Operation not supported for this directory."},
      {"another collation", 4, 0x02, "Operation not supported for this directory."},
      {"another block size", 9, 0x20, "Operation not supported for this directory."},
      {"a node past the value", 0x14, 0xF0, "Read dir error.|Error 0x8006."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    NtfsFile* folder = OpenToolFolder(vol(), Root);
    ASSERT_NE(folder, nullptr);
    int index = 0;
    const NtfsAttr* root = FindAttr(*folder, AttrIndexRoot, I30Name, index);
    ASSERT_NE(root, nullptr);
    folder->Record[root->OffsetInRecord + root->ValueOffset + c.offset] = std::byte{c.value};
    if (c.box) Answer();
    EXPECT_EQ(CheckFolderIndex(*folder), c.box == nullptr);
    Run();
    EXPECT_EQ(boxes, c.box ? Boxes{c.box} : Boxes{});
    FreeToolFolder(folder);
  }
}

}  // namespace
}  // namespace nt_tools_rig
