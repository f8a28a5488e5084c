// The recovery's three posted steps on sector-range objects of stamped
// images (and on a stream held in memory): the proposal from TEMP and the
// folder of the last answer, the copy against dd, a target that fills up
// once, twice and many times (the parts joined equal the source), the
// continuation box taking another name, creation and write failures, Esc,
// read faults, no memory, and the descriptor and every DOS handle released
// on every way out.
#include "shell/Recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/Commands.h"
#include "shell/RecoveryName.h"
#include "tests/shell/MemoryStream.h"
#include "tests/shell/SectorToolsRig.h"
#include "tests/viewer/ViewerRig.h"
#include "viewer/ObjectDescriptor.h"

namespace sector_rig {
namespace {

// The name every test object proposes.
std::string ProposedName = "NAME";

bool ProposeName(const ObjectDescriptor&, std::span<char> name) {
  if (ProposedName.empty()) return false;
  std::strncpy(name.data(), ProposedName.c_str(), name.size() - 1);
  return true;
}

class RecoveryTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    RecoveryDirectory[0] = 0;
    RecoveryFileName[0] = 0;
    RecoverySource = nullptr;
    RecoverySectors = 0;
    ProposedName = "NAME";
    RecoveryNameOf = ProposeName;
    host::SetEnv("TEMP", dir.c_str());
  }
  void TearDown() override {
    if (slot.ViewKind != ViewKind::None) FreeDescriptor(slot);
    RecoveryNameOf = nullptr;
    ToolTest::TearDown();
  }

  // The window's slot filled with sectors [first, first + count) of the disk.
  void SlotRange(PhysicalDisk* disk, int32_t first, int32_t count) {
    InitDescriptor(slot, nullptr, disk, ObjectKind::SectorRange);
    slot.Range.FirstSector = first;
    slot.Range.SectorCount = count;
    slot.ViewKind = ViewKind::Hex;
  }
  // The main loop for the recovery: Ctrl+U's command, then every step
  // posted, each on its own turn.
  void Recover() {
    PostCommand((uint32_t(EvCommand) << 16) | CmdRecoverObject, reinterpret_cast<intptr_t>(&slot));
    Event e;
    while (PollEvent(e, EvCommand)) {
      ASSERT_EQ(e.info, reinterpret_cast<intptr_t>(&slot));
      steps.push_back(e.command);
      ASSERT_TRUE(HandleRecoveryCommand(e));
    }
    EXPECT_EQ(slot.ViewKind, ViewKind::None) << "the descriptor is freed at the end";
    EXPECT_EQ(slot.RecordBuffer, nullptr);
    EXPECT_EQ(RecoverySource, nullptr);
    EXPECT_EQ(RecoverySectors, 0);
  }
  // Notes what the box in front proposes (the name it was given) as the
  // next step.
  void NoteProposal() {
    Then([this] { proposals.push_back(RecoveryFileName); });
  }
  // The bytes of sectors [first, first + count) of an image, by dd.
  std::string Dd(const std::string& image, int64_t first, int64_t count) {
    const std::string out = dir + "/dd-" + std::to_string(first) + "-" + std::to_string(count);
    EXPECT_EQ(Sh("dd if='" + image + "' of='" + out + "' bs=512 skip=" + std::to_string(first) +
                 " count=" + std::to_string(count) + " 2>/dev/null"),
              0);
    return out;
  }
  // The target takes `bytes` more bytes (-1: any number).
  static void Limit(int64_t bytes) {
    host::DosFaults f;
    f.diskFullAfter = bytes;
    f.noLongNames = noLongNames;
    host::SetDosFaults(f);
  }
  static inline bool noLongNames = false;  // a DOS without the long-file-name services
  static std::vector<uint8_t> Joined(const std::vector<std::string>& parts) {
    std::vector<uint8_t> all;
    for (const std::string& p : parts) {
      const std::vector<uint8_t> b = FileBytes(p);
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }

  ObjectDescriptor slot{};
  std::unique_ptr<viewer_rig::HeapSqueeze> squeeze;
  std::vector<uint16_t> steps;
  std::vector<std::string> proposals;
};

TEST_F(RecoveryTest, TheCopyOfARangeEqualsDdAndTheStepsRunOneATurn) {
  const std::string image = img::Stamped(3000);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  SlotRange(disk, 100, 2500);
  NoteProposal();
  Key(Enter);
  Recover();
  EXPECT_EQ(steps, (std::vector<uint16_t>{CmdRecoverObject, CmdRecoverPrepare, CmdRecoverWrite}));
  EXPECT_EQ(proposals, std::vector<std::string>{dir + "/NAME"});
  EXPECT_TRUE(CmpLines(dir + "/NAME", Dd(image, 100, 2500)).empty());
  EXPECT_EQ(FileBytes(dir + "/NAME").size(), 2500u * 512);
  EXPECT_EQ(std::string(MessageLine.text), " Done: 2500 sector(s) recovered");
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(RecoveryTest, TheProposalStartsInTempAndThenInTheFolderOfTheLastAnswer) {
  PhysicalDisk* disk = OpenImage(img::Stamped(100));
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(::mkdir((dir + "/out").c_str(), 0755), 0);
  SlotRange(disk, 0, 3);
  NoteProposal();
  EnterName(dir + "/out/X.BIN");
  Recover();
  host::SetEnv("TEMP", "/somewhere/else");
  SlotRange(disk, 0, 3);
  NoteProposal();
  EnterName("Y.BIN");  // no folder: the folder stays
  Recover();
  SlotRange(disk, 0, 3);
  NoteProposal();
  Key(Esc);
  Recover();
  EXPECT_EQ(proposals, (std::vector<std::string>{dir + "/NAME", dir + "/out/NAME", dir + "/out/NAME"}));
  EXPECT_EQ(FileBytes(dir + "/out/X.BIN").size(), 3u * 512);
  EXPECT_EQ(FileBytes("Y.BIN").size(), 3u * 512);
  ::unlink("Y.BIN");

  // Without TEMP the proposal is the bare name.
  RecoveryDirectory[0] = 0;
  host::SetEnv("TEMP", nullptr);
  SlotRange(disk, 0, 3);
  NoteProposal();
  Key(Esc);
  Recover();
  EXPECT_EQ(proposals.back(), "NAME");
  EXPECT_EQ(steps.back(), CmdRecoverObject) << "cancelled: nothing more posted";
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(RecoveryTest, AnObjectWithoutANameIsFreedWithoutAQuestion) {
  PhysicalDisk* disk = OpenImage(img::Stamped(100));
  ASSERT_NE(disk, nullptr);
  ProposedName = "";
  SlotRange(disk, 0, 3);
  Recover();
  EXPECT_EQ(steps, std::vector<uint16_t>{CmdRecoverObject});
  RecoveryNameOf = nullptr;
  SlotRange(disk, 0, 3);
  Recover();
  EXPECT_EQ(steps.size(), 2u);
}

TEST_F(RecoveryTest, AStreamGivesAFileOfItsExactLength) {
  PhysicalDisk* disk = OpenImage(img::Stamped(100));
  ASSERT_NE(disk, nullptr);
  for (int32_t shortAt : {-1, 1}) {
    SCOPED_TRACE(shortAt);
    InitDescriptor(slot, nullptr, disk, ObjectKind::Stream);
    slot.Stream = new MemoryStream(1500, shortAt);
    slot.ViewKind = ViewKind::Hex;
    ProposedName = "stream" + std::to_string(shortAt + 1) + ".bin";
    Key(Enter);
    if (shortAt >= 0) Answer();
    Recover();
    const std::vector<uint8_t> data = FileBytes(dir + "/" + ProposedName);
    ASSERT_EQ(data.size(), 1500u);
    for (size_t i = 0; i < data.size(); ++i) {
      // A short sector before the last is filled up with zeros, so that
      // the rest keeps its place.
      const bool lost = shortAt >= 0 && i >= size_t(shortAt) * 512 + 100 && i < size_t(shortAt + 1) * 512;
      ASSERT_EQ(data[i], lost ? 0 : MemoryStream::Byte(i)) << i;
    }
  }
  EXPECT_EQ(boxes, std::vector<std::string>{"Some errors occured while reading data"});
}

TEST_F(RecoveryTest, ATargetThatFillsAtOneMegabyteAndAgainAtTwoGivesThreePartsThatJoinToTheSource) {
  const std::string image = img::Stamped(6000);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  const std::string source = Dd(image, 500, 5000);
  for (bool withoutLongNames : {false, true}) {
    SCOPED_TRACE(withoutLongNames ? "without long names" : "with long names");
    noLongNames = withoutLongNames;
    const std::string name = dir + (withoutLongNames ? "/OLD" : "/NAME");
    ProposedName = withoutLongNames ? "OLD" : "NAME";
    proposals.clear();
    SlotRange(disk, 500, 5000);
    Limit(1000000);
    Key(Enter);
    NoteProposal();
    Then([] { Limit(1000000); });  // room for one more megabyte
    Key(Enter);
    NoteProposal();
    Then([] { Limit(-1); });
    Key(Enter);
    Recover();
    EXPECT_EQ(proposals, (std::vector<std::string>{name + ".001", name + ".002"}));
    EXPECT_EQ(FileBytes(name).size(), 1000000u);
    EXPECT_EQ(FileBytes(name + ".001").size(), 1000000u);
    EXPECT_EQ(FileBytes(name + ".002").size(), 5000u * 512 - 2000000);
    EXPECT_EQ(Joined({name, name + ".001", name + ".002"}), FileBytes(source));
  }
  noLongNames = false;
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(RecoveryTest, ManyContinuationFilesEachTakingWhatFits) {
  const std::string image = img::Stamped(300);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  SlotRange(disk, 0, 254);  // 130,048 bytes: thirteen parts of 10,000 and one of 48
  Limit(10000);
  Key(Enter);
  for (int k = 1; k <= 13; ++k) {
    NoteProposal();
    Then([] { Limit(10000); });
    Key(Enter);
  }
  Recover();
  std::vector<std::string> parts{dir + "/NAME"};
  for (int k = 1; k <= 13; ++k) {
    char number[8];
    std::snprintf(number, sizeof number, ".%03d", k);
    parts.push_back(dir + "/NAME" + number);
    EXPECT_EQ(FileBytes(parts.back()).size(), k < 13 ? 10000u : 48u) << parts.back();
  }
  EXPECT_EQ(proposals, std::vector<std::string>(parts.begin() + 1, parts.end()));
  EXPECT_EQ(Joined(parts), FileBytes(Dd(image, 0, 254)));
}

TEST_F(RecoveryTest, TheContinuationBoxTakesAnotherNameAndAsksAgainWhenItCannotBeUsed) {
  const std::string image = PrivateStamped(3000, "continue");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(::mkdir((dir + "/second").c_str(), 0755), 0);
  SlotRange(disk, 0, 2000);
  Limit(300000);
  Key(Enter);
  // Full: a folder that does not exist, then the image under examination,
  // then a target with no room at all (the same name is offered again),
  // then another folder.
  EnterName(dir + "/missing/PART");
  Answer();
  EnterName(image);
  Answer();
  Then([] { Limit(0); });
  EnterName(dir + "/second/PART.A");
  Answer();
  NoteProposal();
  Then([] { Limit(300000); });
  Key(Enter);
  NoteProposal();  // full again: the next name comes from the one typed
  Then([] { Limit(-1); });
  Key(Enter);
  Recover();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].rfind("Could not create: no such folder|\"" + dir.substr(0, 10), 0), 0u) << boxes[0];
  EXPECT_EQ(boxes[1].rfind("Could not create: in an attached drive's data|\"" + image.substr(0, 10), 0), 0u)
      << boxes[1];
  EXPECT_EQ(boxes[2].rfind("Could not write to|\"" + dir.substr(0, 10), 0), 0u) << boxes[2];
  // The typed name does not end in the number before: its last three
  // characters make way for the next one.
  EXPECT_EQ(proposals, (std::vector<std::string>{dir + "/second/PART.A", dir + "/second/PAR002"}));
  EXPECT_FALSE(FileExists(dir + "/missing"));
  EXPECT_TRUE(CmpLines(image, img::Stamped(3000)).empty()) << "the image is not written";
  const std::vector<std::string> parts{dir + "/NAME", dir + "/second/PART.A", dir + "/second/PAR002"};
  EXPECT_EQ(FileBytes(parts[1]).size(), 300000u);
  EXPECT_EQ(Joined(parts), FileBytes(Dd(image, 0, 2000)));
  EXPECT_TRUE(NoHandleLeftOpen());
}

// The proposed NAME.001 is made on the full target, takes nothing, and the
// user goes on elsewhere: no empty NAME.001 stays behind. Nor does an empty
// first file; a file that was there before is not taken away.
TEST_F(RecoveryTest, AContinuationElsewhereLeavesNoEmptyFileOnTheFullTarget) {
  const std::string image = img::Stamped(300);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(::mkdir((dir + "/other").c_str(), 0755), 0);
  struct Case {
    const char* name;
    int64_t room;  // bytes the first target takes
    bool existed;  // NAME.001 was there before
  } cases[] = {{"some of it fits", 20000, false}, {"nothing fits", 0, false}, {"an old NAME.001", 20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sh("rm -f '" + dir + "'/NAME* '" + dir + "'/other/*");
    if (c.existed) {
      ASSERT_EQ(Sh("printf 'old' > '" + dir + "/NAME.001'"), 0);
    }
    SlotRange(disk, 0, 100);
    Limit(c.room);
    Key(Enter);
    Then([] { Limit(0); });
    Key(Enter);  // NAME.001 on the full target
    Answer();    // "Could not write to"
    Then([] { Limit(-1); });
    EnterName(dir + "/other/NAME.001");
    boxes.clear();
    Recover();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Could not write to|", 0), 0u) << boxes[0];
    EXPECT_EQ(FileExists(dir + "/NAME.001"), c.existed);
    EXPECT_EQ(FileExists(dir + "/NAME"), c.room > 0);
    std::vector<std::string> parts{dir + "/other/NAME.001"};
    if (c.room > 0) parts.insert(parts.begin(), dir + "/NAME");
    EXPECT_EQ(Joined(parts), FileBytes(Dd(image, 0, 100)));
  }
  EXPECT_TRUE(NoHandleLeftOpen());
}

// No recovery file over the image under examination, nor one whose name is
// only blanks (a file nobody could see by its name).
TEST_F(RecoveryTest, NoRecoveryFileOverTheImageUnderExamination) {
  const std::string image = PrivateStamped(100, "own");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  struct Case {
    std::string name, box;
  } cases[] = {{image, "Could not create: in an attached drive's data|\""},
               {"   ", "Could not create: no file name|\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    SlotRange(disk, 0, 50);
    EnterName(c.name);
    Answer();
    Recover();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(c.box, 0), 0u) << boxes[0];
  }
  EXPECT_FALSE(FileExists("   "));
  std::remove("   ");
  EXPECT_TRUE(CmpLines(image, img::Stamped(100)).empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(RecoveryTest, CancellingTheContinuationKeepsWhatWasWritten) {
  PhysicalDisk* disk = OpenImage(img::Stamped(300));
  ASSERT_NE(disk, nullptr);
  SlotRange(disk, 0, 200);
  Limit(50000);
  Key(Enter);
  Key(Esc);
  Answer();
  Recover();
  EXPECT_EQ(boxes, std::vector<std::string>{"Cancelled"});
  EXPECT_EQ(FileBytes(dir + "/NAME").size(), 50000u);
  EXPECT_FALSE(FileExists(dir + "/NAME.001"));
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(RecoveryTest, EscReadFaultsAndNoMemory) {
  const std::string image = img::Stamped(3000);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);

  SlotRange(disk, 1000, 1000);
  ProposedName = "esc";
  Then([] { EscAfterPolls(4); });
  Key(Enter);
  Answer();
  Recover();
  EXPECT_EQ(FileBytes(dir + "/esc").size(), 5u * 512);
  EXPECT_STREQ(MessageLine.text, " Cancelled: 5 of 1000 sector(s) recovered");

  host::DiskFault fault;
  fault.firstLba = 1010;
  fault.lastLba = 1011;
  host::AddDiskFault(0x80, fault);
  SlotRange(disk, 1000, 20);
  ProposedName = "faulty";
  Key(Enter);
  Answer();
  Recover();
  const std::vector<uint8_t> data = FileBytes(dir + "/faulty");
  ASSERT_EQ(data.size(), 20u * 512);
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 10 * 512, data.begin() + 12 * 512), std::vector<uint8_t>(1024, 0));
  EXPECT_TRUE(img::HasStamp(data.data() + 12 * 512, 1012, 512));

  // 2048-byte sectors: the one-sector buffer is larger than what a message
  // box needs.
  PhysicalDisk* large = OpenImage(PrivateStamped(100, "large", 2048), "ss=2048");
  ASSERT_NE(large, nullptr);
  SlotRange(large, 0, 20);
  ProposedName = "nomemory";
  Then([this] { squeeze = std::make_unique<viewer_rig::HeapSqueeze>(1900); });
  Key(Enter);
  Answer();
  Recover();
  squeeze.reset();
  EXPECT_FALSE(FileExists(dir + "/nomemory"));
  EXPECT_EQ(boxes, (std::vector<std::string>{"Cancelled", "Some errors occured while reading data", "Out of memory"}));
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(RecoveryTest, AWriteStepWithoutItsSourceOnlyFreesTheDescriptor) {
  PhysicalDisk* disk = OpenImage(img::Stamped(100));
  ASSERT_NE(disk, nullptr);
  SlotRange(disk, 0, 10);
  PostCommand((uint32_t(EvCommand) << 16) | CmdRecoverWrite, reinterpret_cast<intptr_t>(&slot));
  Event e;
  ASSERT_TRUE(PollEvent(e, EvCommand));
  EXPECT_TRUE(HandleRecoveryCommand(e));
  EXPECT_EQ(slot.ViewKind, ViewKind::None);
  Event other;
  other.what = EvCommand;
  other.command = CmdRecoverWrite + 1;
  other.info = reinterpret_cast<intptr_t>(&slot);
  EXPECT_FALSE(HandleRecoveryCommand(other));
}

}  // namespace
}  // namespace sector_rig
