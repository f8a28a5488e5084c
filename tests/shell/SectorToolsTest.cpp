// The three sector-range tools on stamped images, driven through their forms
// and message boxes: what reaches the file or the disk (against dd and
// cmp -l), the range checks, the question before a write and what a No
// leaves, Esc during the loop, read and write faults and their summaries,
// and no DOS handle left open on any way out.
#include "shell/SectorTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/FormatArgs.h"
#include "disk/Partition.h"
#include "tests/shell/SectorToolsRig.h"
#include "viewer/ViewCommands.h"

namespace sector_rig {
namespace {

// Scripts run ahead of the code they drive: a test queues keys and Then steps first, then calls
// the tool, which takes them one by one as its forms and boxes wait for input. The steps therefore
// have to follow the tool's own order of dialogs, and TearDown fails the test if some are left
// over. WriteSectorsToFile asks for the range and then the name, WriteFileToSectors for the name
// and then the range, and FillZeroSectors for the range alone. Both writing tools then put a
// question whose focus starts on Cancel, so consent takes Tab before Enter.
class SectorToolsTest : public ToolTest {
 protected:
  // The broadcasts of CmdSectorWritten in the queue, their infos.
  static std::vector<intptr_t> WrittenBroadcasts() {
    // Reading the queue empties it, so a second call returns just what was sent since the first.
    // Broadcasts with another command are dropped on the way.
    std::vector<intptr_t> infos;
    Event e;
    while (PollEvent(e, EvBroadcast))
      if (e.command == CmdSectorWritten) infos.push_back(e.info);
    return infos;
  }
  // A file of `bytes` bytes whose byte i is (i * 13 + 5) mod 256.
  std::string SourceFile(const std::string& name, size_t bytes) {
    std::string path = dir + "/" + name;
    std::vector<uint8_t> data(bytes);
    // 13 is odd, so any 256 neighbouring bytes take each value once: byte 0 is 5, byte 1 is 18,
    // byte 20 is 265 mod 256 = 9.
    for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 13 + 5);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
    return path;
  }
};

// The cases cover no cursor (-1), a range at the cursor, the last sector alone (2999) and a range
// that ends exactly at the disk's end (1000 + 2000 = 3000). Where cursor and range differ, the
// typed range has to win, because EnterRange empties both lines before it types.
TEST_F(SectorToolsTest, SectorsToFileEqualDdOfTheRange) {
  const std::string image = img::Stamped(3000);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  struct Case {
    int32_t start;  // the cursor's sector
    int64_t first, count;
  } cases[] = {{-1, 0, 1}, {17, 17, 300}, {100, 2999, 1}, {5, 1000, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string out = dir + "/dump-" + std::to_string(c.first) + ".bin";
    const std::string dd = out + ".dd";
    ASSERT_EQ(Sh("dd if='" + image + "' of='" + dd + "' bs=512 skip=" + std::to_string(c.first) +
                  " count=" + std::to_string(c.count) + " 2>/dev/null"),
              0);
    EnterRange(c.first, c.count);
    EnterName(out);
    WriteSectorsToFile(disk, c.start);
    // A file that is too short shows up here as well, since cmp's end-of-file message goes into
    // the same pipe. The size is still checked below, because CmpLines returns no lines when the
    // pipe cannot be opened.
    EXPECT_TRUE(CmpLines(out, dd).empty()) << "differs from dd";
    EXPECT_EQ(FileBytes(out).size(), size_t(c.count) * 512);
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(std::string(MessageLine.text), " Done: 2000 sector(s) copied") << "how the last copy ended";
  EXPECT_TRUE(NoHandleLeftOpen());
}

// 300 sectors of 512 bytes are 153600 bytes, which is 150.0 kiB.
TEST_F(SectorToolsTest, TheNamePromptGivesTheRangeAndItsSize) {
  PhysicalDisk* disk = OpenImage(img::Stamped(3000));
  ASSERT_NE(disk, nullptr);
  std::string prompt;
  EnterRange(17, 300);
  // The rows have to be read while the prompt is on the screen, so this runs as a step between the
  // range form and the Esc that leaves the prompt. The title, row 8, is put last in the string.
  Then([&] { prompt = host::DumpRow(10) + "|" + host::DumpRow(11) + "|" + host::DumpRow(8); });
  Key(Esc);
  WriteSectorsToFile(disk, 17);
  EXPECT_EQ(prompt,
            "           Write 300 sector(s) (150.0 kiB) starting|"
            "           from physical sector 17 to file:|"
            "                             Write sectors to file");
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, ARangeOffTheDiskEndsEveryToolWithoutAWord) {
  const std::string image = PrivateStamped(3000, "off-disk");
  const std::string pristine = img::Stamped(3000);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  // With 4000 sectors the file is longer than any count below except none at all, so a refusal
  // comes from the disk's 3000 sectors and not from the file's length.
  const std::string file = SourceFile("source.bin", 512 * 4000);
  struct Range {
    int64_t first, count;
  } ranges[] = {{3000, 1}, {0, 0}, {2990, 11}, {0, 3001}, {4000000000, 1}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(std::to_string(r.first) + " " + std::to_string(r.count));
    EnterRange(r.first, r.count);
    WriteSectorsToFile(disk, 0);
    EnterRange(r.first, r.count);
    FillZeroSectors(disk, 0);
    // Here the name comes before the range, the reverse of the dump above. The file is already
    // open when the range is refused, which is why the handle check at the end matters.
    EnterName(file);
    EnterRange(r.first, r.count);
    WriteFileToSectors(disk, 0);
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(CmpLines(image, pristine).empty());
  EXPECT_FALSE(DriveWritable()) << "nothing was asked, so nothing was opened for writing";
  EXPECT_TRUE(WrittenBroadcasts().empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, NoFileIsMadeInTheImageUnderExamination) {
  const std::string image = PrivateStamped(100, "own-image");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  EnterRange(0, 10);
  // The output name is the very file that backs drive 80h. Creating it would truncate the disk
  // being read.
  EnterName(image);
  Answer();
  WriteSectorsToFile(disk, 0);
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 tests for a prefix. Just 20 characters of the path are compared because
  // the box may wrap a long name.
  EXPECT_EQ(boxes[0].rfind("Could not create: in an attached drive's data|" + image.substr(0, 20), 0), 0u) << boxes[0];
  EXPECT_TRUE(CmpLines(image, img::Stamped(100)).empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

// "Could not create" says why: no name (none, or only blanks, which would
// make a file whose name cannot be seen), no such folder, no permission
// (sysfs refuses new files even to root), no room, the data of the drive
// under examination.
TEST_F(SectorToolsTest, ANameThatCannotBeCreatedSaysWhy) {
  const std::string image = PrivateStamped(100, "why");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  struct Case {
    std::string name;
    bool full;
    std::string box;  // its start: the name may be long enough to wrap
  } cases[] = {
      {"", false, "Could not create: no file name"},
      {"   ", false, "Could not create: no file name"},
      {dir + "/missing/out.bin", false, "Could not create: no such folder|" + dir.substr(0, 20)},
      {"/sys/brindemar-out.bin", false, "Could not create: no permission|/sys/brindemar-out.bin"},
      {dir + "/out.bin", true, "Could not create: no space left|" + dir.substr(0, 20)},
      {image, false, "Could not create: in an attached drive's data|" + image.substr(0, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    host::DosFaults faults;
    // One case alone runs with no room. The others must fail for their own reason, so the faults
    // are set anew in each round.
    faults.noRoomForFiles = c.full;
    host::SetDosFaults(faults);
    EnterRange(0, 10);
    EnterName(c.name);
    Answer();
    WriteSectorsToFile(disk, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, c.box.size()), c.box);
    host::SetDosFaults(host::DosFaults{});
  }
  EXPECT_FALSE(FileExists(dir + "/out.bin"));
  EXPECT_FALSE(FileExists("   "));
  // Clears away a blank-named file in the working directory if the check above found one, so that
  // a failed run does not spoil the next.
  std::remove("   ");
  EXPECT_TRUE(CmpLines(image, img::Stamped(100)).empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

// An existing file is replaced only after a Yes; the question starts on No.
TEST_F(SectorToolsTest, AnExistingFileIsReplacedOnlyAfterYes) {
  PhysicalDisk* disk = OpenImage(img::Stamped(100));
  ASSERT_NE(disk, nullptr);
  const std::string out = dir + "/kept.bin";
  ASSERT_EQ(Sh("printf 'precious' > '" + out + "'"), 0);
  EnterRange(5, 3);
  EnterName(out);
  Answer();  // Enter: No
  WriteSectorsToFile(disk, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Replace the existing file?|" + out.substr(0, 20), 0), 0u) << boxes[0];
  EXPECT_EQ(FileBytes(out), (std::vector<uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  EnterRange(5, 3);
  EnterName(out);
  Key(Tab);  // to Yes
  Key(Enter);
  WriteSectorsToFile(disk, 0);
  const std::vector<uint8_t> data = FileBytes(out);
  // Exactly three sectors: the eight old bytes are gone, neither kept in front nor left behind the
  // new data.
  ASSERT_EQ(data.size(), 3u * 512);
  EXPECT_TRUE(img::HasStamp(data.data(), 5, 512));
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, ReadErrorsGiveZerosInTheFileAndTheCopyGoesOn) {
  const std::string image = img::Stamped(200);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  host::DiskFault fault;
  fault.firstLba = 30;
  fault.lastLba = 32;
  fault.op = host::FaultOp::Read;
  host::AddDiskFault(0x80, fault);
  const std::string out = dir + "/faulty.bin";
  // The range is sectors 20 to 69, so the bad sectors 30 to 32 land at positions 10 to 12 of the
  // file. Their places are kept with zeros; leaving them out would shift all that follows.
  EnterRange(20, 50);
  EnterName(out);
  // One box for three bad sectors: the errors are summed up at the end, not reported one at a
  // time.
  Answer();
  WriteSectorsToFile(disk, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Some errors occured while reading data"});
  const std::vector<uint8_t> data = FileBytes(out);
  ASSERT_EQ(data.size(), 50u * 512);
  for (int i = 0; i < 50; ++i) {
    const uint8_t* sector = data.data() + size_t(i) * 512;
    if (20 + i >= 30 && 20 + i <= 32)
      EXPECT_EQ(std::vector<uint8_t>(sector, sector + 512), std::vector<uint8_t>(512, 0)) << i;
    else
      EXPECT_TRUE(img::HasStamp(sector, uint64_t(20 + i), 512)) << i;
  }
}

TEST_F(SectorToolsTest, AFullTargetEndsTheDumpWithAWriteError) {
  PhysicalDisk* disk = OpenImage(img::Stamped(200));
  ASSERT_NE(disk, nullptr);
  host::DosFaults full;
  // 5000 bytes hold nine whole sectors (4608 bytes) and 392 bytes of the tenth. Hence a file of
  // 5000 bytes but a count of 9.
  full.diskFullAfter = 5000;
  host::SetDosFaults(full);
  const std::string out = dir + "/full.bin";
  EnterRange(0, 100);
  EnterName(out);
  Answer();
  WriteSectorsToFile(disk, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Some errors occured while writing file"});
  EXPECT_EQ(FileBytes(out).size(), 5000u);
  EXPECT_EQ(std::string(MessageLine.text), " Stopped by an error: 9 of 100 sector(s) copied")
      << "the sector that did not fit is not counted";
  EXPECT_TRUE(NoHandleLeftOpen());

  // A limit the DOS cannot see coming (a quota), with a copy small enough
  // to be gathered whole, is met when the file is closed: the close reports
  // it, and the file holds what fitted.
  full.fullUnforeseen = true;
  // NoHandleLeftOpen has just replaced the faults with its own and then cleared them, so the limit
  // has to be set again along with the new flag.
  host::SetDosFaults(full);
  boxes.clear();
  const std::string quota = dir + "/quota.bin";
  EnterRange(0, 40);
  EnterName(quota);
  Answer();
  WriteSectorsToFile(disk, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Some errors occured while writing file"});
  const std::vector<uint8_t> held = FileBytes(quota);
  ASSERT_EQ(held.size(), 5000u);
  // Sector 8 fills bytes 4096 to 4607 and is the last one to fit whole below 5000.
  EXPECT_TRUE(img::HasStamp(held.data() + 8 * 512, 8, 512));
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, EscDuringTheDumpCancelsAndKeepsWhatWasWritten) {
  PhysicalDisk* disk = OpenImage(img::Stamped(2000));
  ASSERT_NE(disk, nullptr);
  const std::string out = dir + "/cancelled.bin";
  EnterRange(100, 1800);
  // Armed after the range form and before the name is typed. EscAfterPolls blanks the message
  // line, and polls count only once the progress text appears, so those spent in the name prompt
  // do not use up the three.
  Then([] { EscAfterPolls(3); });
  EnterName(out);
  Answer();
  WriteSectorsToFile(disk, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Cancelled"});
  // The copy stopped after the third of its runs of sectors: the file
  // holds those sectors whole, and the progress names the last of them.
  const std::vector<uint8_t> data = FileBytes(out);
  const size_t sectors = data.size() / 512;
  ASSERT_EQ(data.size() % 512, 0u);
  ASSERT_GE(sectors, 3u) << "Esc seen at the third poll";
  ASSERT_LT(sectors, 1800u);
  for (size_t i = 0; i < sectors; ++i) EXPECT_TRUE(img::HasStamp(data.data() + i * 512, 100 + i, 512)) << i;
  EXPECT_EQ(std::string(MessageLine.text), " Cancelled: " + std::to_string(sectors) + " of 1800 sector(s) copied");
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, AFileOfOneSectorAndABitWritesOneSectorAfterOk) {
  const std::string image = PrivateStamped(100, "file-to-sectors");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  // 1000 / 512 gives one whole sector. The remaining 488 bytes are not written, and the form
  // offers a count of 1.
  const std::string file = SourceFile("thousand.bin", 1000);
  std::string offered;
  EnterName(file);
  // Reads the offered count before any key changes the form.
  Then([&] { offered = host::DumpRow(12); });
  Key(Tab);
  ClearLine();
  Type("7");
  Key(Enter);
  // Answer would press its key straight after noting the box, and the focus is on Cancel at that
  // point. Noting the text separately leaves room for the Tab.
  Then([this] { boxes.push_back(BoxText()); });
  Key(Tab);  // from Cancel to OK
  Key(Enter);
  WriteFileToSectors(disk, 0);
  EXPECT_EQ(offered, "                         Number of sectors: 1");
  EXPECT_EQ(boxes, std::vector<std::string>{"1 sector(s) starting from physical|sector 7 will be overwritten.|"
                                            "Continue this operation?"});
  EXPECT_EQ(DifferingSectors(image, img::Stamped(100)), std::vector<int64_t>{7});
  const std::vector<uint8_t> written = img::ReadFile(image, 7 * 512, 512);
  const std::vector<uint8_t> source = FileBytes(file);
  EXPECT_EQ(written, std::vector<uint8_t>(source.begin(), source.begin() + 512));
  EXPECT_EQ(WrittenBroadcasts(), std::vector<intptr_t>{7});
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, WritesChangeExactlyTheChosenSectors) {
  const std::string image = PrivateStamped(3000, "exact");
  const std::string pristine = img::Stamped(3000);
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  // The 100 bytes beyond 600 sectors must not reach the disk; the comparison below cuts them off
  // as well.
  const std::string file = SourceFile("source.bin", 512 * 600 + 100);
  EnterName(file);
  EnterRange(1000, 600);
  Key(Tab);
  Key(Enter);
  WriteFileToSectors(disk, 5);
  // Collected after each tool so that the order is kept: one broadcast per operation, carrying its
  // first sector.
  std::vector<intptr_t> broadcasts = WrittenBroadcasts();
  // 2500 + 500 = 3000, so the fill also covers the last sector of the disk.
  EnterRange(2500, 500);
  Key(Tab);
  Key(Enter);
  FillZeroSectors(disk, -1);
  for (intptr_t info : WrittenBroadcasts()) broadcasts.push_back(info);
  std::vector<int64_t> expected;
  for (int64_t s = 1000; s < 1600; ++s) expected.push_back(s);
  for (int64_t s = 2500; s < 3000; ++s) expected.push_back(s);
  EXPECT_EQ(DifferingSectors(image, pristine), expected);
  std::vector<uint8_t> head = FileBytes(file);
  head.resize(512 * 600);
  EXPECT_EQ(img::ReadFile(image, 1000 * 512, 512 * 600), head);
  EXPECT_EQ(img::ReadFile(image, 2500 * 512, 512 * 500), std::vector<uint8_t>(512 * 500, 0));
  EXPECT_EQ(broadcasts, (std::vector<intptr_t>{1000, 2500}));
  EXPECT_EQ(std::string(MessageLine.text), " Done: 500 sector(s) zero-filled");
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, NoToTheQuestionLeavesTheDriveReadOnly) {
  const std::string image = PrivateStamped(100, "declined");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  const std::string file = SourceFile("source.bin", 512 * 10);
  EnterName(file);
  Key(Enter);  // 10 sectors from 0
  Key(Enter);  // the focus is on Cancel
  WriteFileToSectors(disk, -1);
  EnterRange(0, 5);
  Key(Esc);
  FillZeroSectors(disk, -1);
  // The drive turns writable only after the question is answered with OK, so a No must leave no
  // trace in its mode either.
  EXPECT_FALSE(DriveWritable());
  EXPECT_TRUE(CmpLines(image, img::Stamped(100)).empty());
  EXPECT_TRUE(WrittenBroadcasts().empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, FileToSectorsClosesTheFileOnEveryWayOut) {
  const std::string image = PrivateStamped(100, "ways-out");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  const std::string small = SourceFile("small.bin", 511);
  const std::string file = SourceFile("ten.bin", 512 * 10);
  struct Case {
    const char* what;
    std::string name;
    std::function<void()> keys;
  } cases[] = {
      {"less than a sector", small, [] {}},
      {"range form cancelled", file, [] { Key(Esc); }},
      {"more sectors than the file has", file, [] { EnterRange(0, 11); }},
      {"range off the disk", file, [] { EnterRange(95, 10); }},
      {"question cancelled", file, [] {
         Key(Enter);
         Key(Esc);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnterName(c.name);
    c.keys();
    WriteFileToSectors(disk, 0);
    // Checked in each round, so that a handle left open is reported under the case that left it.
    EXPECT_TRUE(NoHandleLeftOpen());
  }
  EnterName(dir + "/missing.bin");
  Answer();
  WriteFileToSectors(disk, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not open|\"" + dir + "/missing.bin\""});
  EXPECT_TRUE(CmpLines(image, img::Stamped(100)).empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, DiskWriteFaultsAreSummedUpAndTheLoopGoesOn) {
  const std::string image = PrivateStamped(100, "write-fault");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  host::DiskFault fault;
  // Sector 12 lies in the middle of the range 10 to 14; that 13 and 14 are written shows that the
  // loop went on behind the fault.
  fault.firstLba = 12;
  fault.lastLba = 12;
  fault.op = host::FaultOp::Write;
  fault.status = 0x04;
  host::AddDiskFault(0x80, fault);
  const std::string file = SourceFile("source.bin", 512 * 10);
  EnterName(file);
  EnterRange(10, 5);
  Key(Tab);
  Key(Enter);
  Answer();
  WriteFileToSectors(disk, 0);
  std::vector<intptr_t> broadcasts = WrittenBroadcasts();
  EnterRange(50, 5);
  Key(Tab);
  Key(Enter);
  FillZeroSectors(disk, 0);  // no fault there
  for (intptr_t info : WrittenBroadcasts()) broadcasts.push_back(info);
  // The same fault struct is used again, still for writes, now on sector 52. The fill before it
  // ran without a fault there, so this one meets a sector that is already zero.
  fault.firstLba = fault.lastLba = 52;
  host::AddDiskFault(0x80, fault);
  EnterRange(50, 5);
  Key(Tab);
  Key(Enter);
  Answer();
  FillZeroSectors(disk, 0);
  for (intptr_t info : WrittenBroadcasts()) broadcasts.push_back(info);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Some errors occured while writing data",
                                             "Some errors occured while writing data"}));
  EXPECT_EQ(DifferingSectors(image, img::Stamped(100)), (std::vector<int64_t>{10, 11, 13, 14, 50, 51, 52, 53, 54}))
      << "sector 52 was zeroed by the first fill";
  EXPECT_EQ(broadcasts, (std::vector<intptr_t>{10, 50, 50})) << "after the summary, so that no box takes them";
}

TEST_F(SectorToolsTest, AFileReadErrorEndsTheCopyToSectors) {
  const std::string image = PrivateStamped(100, "read-fault");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  const std::string file = SourceFile("source.bin", 512 * 10);
  host::DosFaults faults;
  // Byte 1546 is in the file's fourth sector. Three sectors are read whole and reach 20 to 22; the
  // damaged fourth is not written in part. Unlike a disk fault, this ends the loop.
  faults.readErrorAt = 3 * 512 + 10;
  host::SetDosFaults(faults);
  EnterName(file);
  EnterRange(20, 10);
  Key(Tab);
  Key(Enter);
  Answer();
  WriteFileToSectors(disk, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Some errors occured while reading file"});
  EXPECT_EQ(DifferingSectors(image, img::Stamped(100)), (std::vector<int64_t>{20, 21, 22}));
  // The broadcast is sent although the copy broke off, since sectors were changed and viewers have
  // to hear of it.
  EXPECT_EQ(WrittenBroadcasts(), std::vector<intptr_t>{20});
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, ADriveAttachedReadOnlyRefusesTheWriteAfterOk) {
  const std::string image = PrivateStamped(100, "read-only");
  PhysicalDisk* disk = OpenImage(image, "ro");
  ASSERT_NE(disk, nullptr);
  const std::string file = SourceFile("source.bin", 512 * 10);
  EnterName(file);
  Key(Enter);
  Key(Tab);
  // The box noted here is the question itself, boxes[0]. The fill further down answers its
  // question without noting it, so three boxes are expected and not four.
  Answer(Enter);  // the question, answered OK
  Answer();
  WriteFileToSectors(disk, 0);
  EnterRange(0, 3);
  Key(Tab);
  Key(Enter);
  Answer();
  FillZeroSectors(disk, 0);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1], "Some errors occured while writing data");
  EXPECT_EQ(boxes[2], "Some errors occured while writing data");
  EXPECT_EQ(std::string(MessageLine.text), "write protect: attempted to write on write-protected diskette");
  EXPECT_TRUE(CmpLines(image, img::Stamped(100)).empty());
  // No sector was written, so nothing is announced, in contrast to a write that fails in part.
  EXPECT_TRUE(WrittenBroadcasts().empty());
  EXPECT_TRUE(NoHandleLeftOpen());
}

TEST_F(SectorToolsTest, EscDuringAZeroFillKeepsWhatWasWritten) {
  const std::string image = PrivateStamped(2000, "fill-esc");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  EnterRange(500, 1000);
  Key(Tab);
  // Armed with the focus already on OK, so that the Enter after it starts the loop whose polls are
  // counted.
  Then([] { EscAfterPolls(3); });
  Key(Enter);
  Answer();
  FillZeroSectors(disk, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Cancelled"});
  // Esc is pressed during the third poll and seen at the fourth, which leaves four sectors zeroed
  // out of 1000.
  EXPECT_EQ(DifferingSectors(image, img::Stamped(2000)), (std::vector<int64_t>{500, 501, 502, 503}));
  EXPECT_EQ(WrittenBroadcasts(), std::vector<intptr_t>{500});
}

TEST_F(SectorToolsTest, AWriteOverAPartitionTableReadsThePartitionsAgain) {
  const std::string image = Private(img::Make("partitioned.img", "partitioned.sh"), "table");
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  PartitionList* list = CreatePartitionList(disk);
  ASSERT_NE(list, nullptr);
  BuildPartitionList(*list);
  // Copied, because the list is rebuilt in place and the old number would be lost.
  const int rowsBefore = list->RowCount;
  EnterRange(0, 1);
  Key(Tab);
  Key(Enter);
  FillZeroSectors(disk, 0);
  // The test does not call BuildPartitionList again: the fill itself has to refresh the list after
  // it overwrites sector 0.
  EXPECT_LT(list->RowCount, rowsBefore) << "the MBR is gone";
  // The list belongs to the disk and is freed before TearDown frees the disk itself.
  FreePartitionList(disk);
}

}  // namespace
}  // namespace sector_rig
