// The engine's creation, deletion and folder index routines one by one, on a
// mounted copy of the kit's ntfs-names volume: the records and entries a
// creation writes, the question when a name cannot enter its folder, the
// record given back, the shapes of the index as names go in and out, the
// deletion's stop on a failed name, and the lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "host/Disk.h"
#include "ntfs/AttrSize.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/ClusterAllocation.h"
#include "ntfs/DuplicatedInfo.h"
#include "ntfs/EngineQuestion.h"
#include "ntfs/FileCreation.h"
#include "ntfs/FileDeletion.h"
#include "ntfs/FlushFile.h"
#include "ntfs/FolderRepair.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/IndexEntryBuilding.h"
#include "ntfs/IndexInsertion.h"
#include "ntfs/IndexNode.h"
#include "ntfs/IndexNodeEdit.h"
#include "ntfs/IndexNodeWrite.h"
#include "ntfs/IndexRemoval.h"
#include "ntfs/MftAllocation.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"
#include "tests/ntfs/NtfsRecords.h"
#include "tests/ntfs/Utf16Text.h"
#include "tests/ntfs/WritableVolume.h"

namespace {

using namespace ntfs_test;

// Record numbers as the kit's image has them: 5 is the root folder of an NTFS volume, Case.txt is
// record 74 and case.txt record 75, both in folder 65, and README.TXT lies in the root. A rebuilt
// image with other numbers would need these changed with it.
constexpr int32_t Root = 5, CaseFolder = 65, Deep = 67, CaseUpper = 74, CaseLower = 75, Readme = 73;

// An open file that closes itself.
struct Open {
  NtfsFile f;
  // A constructor cannot hold a fatal gtest assertion, so a failed open is recorded with its
  // record number and the test runs on.
  Open(NtfsVolume& v, int32_t n) { EXPECT_EQ(OpenFile(f, &v, n), NtfsOk) << n; }
  // Leaves the file for a creation to fill. The destructor closes it as well when the creation was
  // refused, as with `refused` and `dup` below.
  Open() = default;
  ~Open() { CloseFile(f); }
  // A copy would close the same file a second time.
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
};

// The value of an attribute of a file, read through the engine.
Bytes Value(NtfsFile& f, uint32_t type, Utf16Bytes name = {}) {
  int index = 0;
  NtfsAttr* attr = FindAndLoadAttr(f, type, name, index);
  // A missing attribute reads as no bytes and records no failure; the caller's comparison has to
  // notice it.
  if (!attr) return {};
  Bytes b(std::size_t(attr->DataSize));
  // The count is 16 bits wide, so this helper suits values of up to 65535 bytes; 65536 would
  // become a request for 0. The leading 0 asks for a read, a 1 for a write.
  IoRequest io{0, reinterpret_cast<uint8_t*>(b.data()), uint16_t(b.size())};
  EXPECT_EQ(ReadAttrData(f.Volume, &f, *attr, 0, io), NtfsOk);
  return b;
}

// The folder's entry for `name` (exact): its bytes, empty when absent.
Bytes EntryOf(NtfsFile& folder, const std::string& name) {
  const std::vector<std::byte> key = Utf16FromUtf8(name);
  IndexCursor c;
  bool found = false;
  NtfsResult error = NtfsOk;
  Bytes entry;
  // The cursor is closed only when the search itself succeeded, whether or not the name was there.
  // A failed search gives the same empty result as an absent name.
  if (FindEntry(c, folder, key, found, error, IndexMatch::Exact)) {
    // Copied out before the cursor is closed, so that the result does not depend on it.
    if (found) entry.assign(c.Entry().begin(), c.Entry().end());
    FindCloseEntry(c);
  }
  return entry;
}

// The root node of a folder as it stands in its record in memory.
Bytes RootValue(NtfsFile& folder) { return Value(folder, AttrIndexRoot, I30Name); }

// Reads the record's header through the $MFT's data, not from an open file's copy. The first 24
// bytes hold the flags and lie clear of the last two bytes of a sector, which NTFS replaces by its
// fixups.
bool InUse(NtfsVolume& v, int32_t n) {
  Bytes head(24);
  IoRequest io{0, reinterpret_cast<uint8_t*>(head.data()), 24};
  EXPECT_EQ(ReadAttrByName(*v.Mft(), AttrData, {}, uint64_t(n) * v.MftRecordSize, io), NtfsOk);
  return Get(head, FileRecordHeader::Flags) & FileRecordHeader::FlagInUse;
}
// Looks at the $MFT's bitmap, the second place where a record is marked as taken: record 74 is bit
// 2 of byte 9. The tests check it beside InUse because a creation or deletion has to change both.
bool BitmapSays(NtfsVolume& v, int32_t n) {
  uint8_t byte = 0;
  IoRequest io{0, &byte, 1};
  EXPECT_EQ(ReadAttrByName(*v.Mft(), AttrBitmap, {}, uint64_t(n) / 8, io), NtfsOk);
  return (byte >> (n % 8)) & 1;
}

// The fields of a $FILE_NAME value are counted from the value's start, and inside an index entry
// the value starts at the key; hence the key's offset as base.
uint64_t DupField(const Bytes& entry, const RecordField& f) { return Get(entry, f, IndexEntry::Key.Offset); }

TEST(FileCreation, NewFilesAndFoldersHoldTheirAttributesAndEntries) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  Open folder(v, CaseFolder);
  int32_t lowest = -1;
  // Asked before the creation, so that the test knows which record it must take. The question
  // alone does not claim the record.
  ASSERT_EQ(FindFreeMftRecord(v, lowest), NtfsOk);
  int index = 0;
  const NtfsAttr* mftData = FindAndLoadAttr(*v.Mft(), AttrData, {}, index);
  ASSERT_NE(mftData, nullptr);
  // Kept as numbers to compare with the sizes found after the creation, when the attribute is
  // looked up afresh.
  const uint64_t allocated = mftData->AllocatedSize, dataSize = mftData->DataSize;

  Open file;
  // The 7 is the length of the name in characters; creation takes it beside the text.
  ASSERT_EQ(CreateEmptyFile(folder.f, file.f, "new.txt", 7), NtfsOk);
  EXPECT_EQ(file.f.BaseRecord, lowest) << "the lowest free record, the $MFT not grown";
  FindAttr(*v.Mft(), AttrData, {}, index);
  EXPECT_EQ(v.Mft()->Attrs[index].DataSize, dataSize);
  EXPECT_EQ(v.Mft()->Attrs[index].AllocatedSize, allocated);
  EXPECT_TRUE(InUse(v, lowest));
  EXPECT_TRUE(BitmapSays(v, lowest));
  // Read back from the disk.
  Open made(v, lowest);
  const Bytes si = Value(made.f, AttrStandardInformation);
  // Fatal, because the lines below read fields at fixed offsets in this value.
  ASSERT_EQ(si.size(), StandardInformation::ShortSize);
  // These eight bytes are the creation time field. It gets a fixed text instead of a time, and the
  // folder's entry is expected to carry the same eight bytes further down.
  EXPECT_EQ(Bytes(si.begin(), si.begin() + 8), Of({'Q', 'u', 'e', 'l', 'v', 'a', 'r', 0}));
  EXPECT_EQ(Get(si, StandardInformation::Modified), DefaultNtTime);
  EXPECT_EQ(Get(si, StandardInformation::MftModified), DefaultNtTime);
  EXPECT_EQ(Get(si, StandardInformation::Accessed), DefaultNtTime);
  EXPECT_EQ(Get(si, StandardInformation::DosPermissions), NewFileAttributes);
  const Bytes name = Value(made.f, AttrFileName);
  // A file reference is a record number in the low 48 bits and a sequence number in the high 16;
  // both halves must name the folder the file was made in.
  EXPECT_EQ(RecordNumberOf(Get(name, FileNameValue::ParentReference)), uint64_t(CaseFolder));
  EXPECT_EQ(SequenceOf(Get(name, FileNameValue::ParentReference)), folder.f.Sequence);
  EXPECT_EQ(Get(name, FileNameValue::Namespace), 0u) << "POSIX";
  EXPECT_EQ(Get(name, FileNameValue::NameLength), 7u);
  EXPECT_TRUE(FindAttr(made.f, AttrData, {}, index));
  EXPECT_EQ(made.f.Attrs[index].NonResident, 0);
  EXPECT_EQ(made.f.Attrs[index].DataSize, 0u);
  // The folder's entry repeats the times, sizes 0 and the attributes.
  Open again(v, CaseFolder);
  const Bytes entry = EntryOf(again.f, "new.txt");
  ASSERT_FALSE(entry.empty());
  EXPECT_EQ(RecordNumberOf(Get(entry, IndexEntry::FileReference)), uint64_t(lowest));
  EXPECT_EQ(DupField(entry, FileNameValue::Created), Get(si, StandardInformation::Created));
  EXPECT_EQ(DupField(entry, FileNameValue::Modified), DefaultNtTime);
  EXPECT_EQ(DupField(entry, FileNameValue::AllocatedSize), 0u);
  EXPECT_EQ(DupField(entry, FileNameValue::DataSize), 0u);
  EXPECT_EQ(DupField(entry, FileNameValue::FileAttributes), NewFileAttributes);

  // A folder: record flags 3, attributes 0, the folder flag in its entry,
  // an empty root.
  Open sub;
  ASSERT_EQ(CreateEmptyFolder(again.f, "sub", 3, sub.f), NtfsOk);
  Open subRead(v, sub.f.BaseRecord);
  // 3 is in use (1) plus folder (2).
  EXPECT_EQ(RecordBytes({subRead.f.Record, subRead.f.RecordSize}).Get(FileRecordHeader::Flags), 3u);
  EXPECT_EQ(Get(Value(subRead.f, AttrStandardInformation), StandardInformation::DosPermissions), 0u);
  std::byte empty[EmptyIndexRootSize];
  BuildEmptyIndexRoot(v, empty);
  EXPECT_EQ(RootValue(subRead.f), Bytes(empty, empty + EmptyIndexRootSize));
  Open third(v, CaseFolder);
  EXPECT_EQ(DupField(EntryOf(third.f, "sub"), FileNameValue::FileAttributes), NewFolderAttributes);

  // 255 characters are a name, 256 are not.
  const std::string longest(255, 'x');
  Open named;
  // NTFS keeps the length of a name in one byte, so 255 is the most it can say; 256 would wrap to
  // 0.
  EXPECT_EQ(CreateEmptyFile(third.f, named.f, longest.data(), 255), NtfsOk);
  Open refused;
  EXPECT_EQ(CreateEmptyFile(third.f, refused.f, std::string(256, 'y').data(), 256), ErrInvalid);
}

// A second name in another folder: a second $FILE_NAME, one link more,
// both folders list it, and the deletion takes both entries.
TEST(FileCreation, AFileTakesASecondName) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  Open folder(v, CaseFolder);
  Open file;
  ASSERT_EQ(CreateEmptyFile(folder.f, file.f, "first.txt", 9), NtfsOk);
  Open root(v, Root);
  // 10 is the length of second.txt. The file is already in CaseFolder, so this gives the one
  // record a name in each of two folders.
  ASSERT_EQ(AddFileName(file.f, root.f, 10, 0, "second.txt", nullptr), NtfsOk);
  const int32_t n = file.f.BaseRecord;
  Open reread(v, n);
  EXPECT_EQ(RecordBytes({reread.f.Record, reread.f.RecordSize}).Get(FileRecordHeader::HardLinks), 2u);
  int names = 0;
  // Counts over the whole attribute table, since a lookup by type alone would not show whether
  // there are one or two names.
  for (const NtfsAttr& e : reread.f.Table()) names += e.Type == AttrFileName ? 1 : 0;
  EXPECT_EQ(names, 2);
  // Both folders are opened again, so their entries come from the volume and not from the copies
  // the calls above worked on.
  Open caseNow(v, CaseFolder), rootNow(v, Root);
  EXPECT_EQ(RecordNumberOf(Get(EntryOf(caseNow.f, "first.txt"), IndexEntry::FileReference)), uint64_t(n));
  EXPECT_EQ(RecordNumberOf(Get(EntryOf(rootNow.f, "second.txt"), IndexEntry::FileReference)), uint64_t(n));
  ASSERT_EQ(DeleteNtFile(reread.f), NtfsOk);
  Open caseAfter(v, CaseFolder), rootAfter(v, Root);
  EXPECT_TRUE(EntryOf(caseAfter.f, "first.txt").empty());
  EXPECT_TRUE(EntryOf(rootAfter.f, "second.txt").empty());
}

// The answerer of the tests: counts the questions and gives one answer.
int Asked = 0;
// The handler is a plain function that gets nothing but the text, so its answer and its records
// live outside it. A test sets Answer and clears Asked before each case.
bool Answer = false;
std::string LastQuestion;
bool AnswerQuestion(const char* text) {
  ++Asked;
  LastQuestion = text;
  return Answer;
}

// The sectors of a folder's INDX blocks.
void FailFirstIndexWrite(NtfsVolume& v, NtfsFile& folder) {
  int index = 0;
  NtfsAttr* allocation = FindAndLoadAttr(folder, AttrIndexAllocation, I30Name, index);
  // A fatal assertion here leaves this helper, not the test that called it. The caller then runs
  // on without a fault and fails on its count of questions.
  ASSERT_NE(allocation, nullptr);
  RunInfo first, last;
  ASSERT_TRUE(GetRunByIndex(allocation, 0, first));
  ASSERT_TRUE(GetRunByIndex(allocation, int64_t(TotalRuns(allocation)) - 1, last));
  // Faults from an earlier case must not count against this one.
  host::ClearDiskFaults(TestDrive);
  host::DiskFault fault;
  fault.op = host::FaultOp::Write;
  fault.status = 0xCC;
  fault.when = host::FaultWhen::FirstTries;
  fault.n = 1;
  fault.firstLba = uint64_t(NtfsClusterToSector(v, first.Lcn));
  // The range runs from the first cluster of the first run to the last sector of the last run,
  // with all that lies between. With a first run at cluster 100 and a last one of 4 clusters at
  // 120, it covers clusters 100 to 123.
  fault.lastLba = uint64_t(NtfsClusterToSector(v, last.Lcn + last.Length)) - 1;
  host::AddDiskFault(TestDrive, fault);
}

TEST(FileCreation, AFailedFolderEntryAsksAndNoGivesTheRecordBack) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  const EngineQuestionHandler old = SetEngineQuestionHandler(AnswerQuestion);
  // No comes first: its record is given back, so the Yes case starts from the same free record.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    Asked = 0;
    Answer = yes;
    Open deep(v, Deep);
    // Set after the folder is open and before the creation, so that the write of the new entry
    // into an index block is what fails.
    FailFirstIndexWrite(v, deep.f);
    int32_t number = -1;
    ASSERT_EQ(FindFreeMftRecord(v, number), NtfsOk);
    Open file;
    const std::string name = yes ? "kept.txt" : "given back.txt";
    const NtfsResult r = CreateEmptyFile(deep.f, file.f, name.data(), uint32_t(name.size()));
    // Cleared before the checks, so that what they read and write meets no fault.
    host::ClearDiskFaults(TestDrive);
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(LastQuestion, FolderEntryQuestion);
    Open reread(v, Deep);
    EXPECT_TRUE(EntryOf(reread.f, name).empty()) << "no folder lists it";
    // Yes keeps the file although its folder does not list it: the call reports success and the
    // record stays taken in both places. No hands the disk's error back to the caller.
    if (yes) {
      EXPECT_EQ(r, NtfsOk);
      EXPECT_TRUE(InUse(v, number));
      EXPECT_TRUE(BitmapSays(v, number));
    } else {
      EXPECT_EQ(r, ErrIo);
      EXPECT_FALSE(InUse(v, number));
      EXPECT_FALSE(BitmapSays(v, number));
      int32_t next = -1;
      ASSERT_EQ(FindFreeMftRecord(v, next), NtfsOk);
      EXPECT_EQ(next, number) << "the record is handed out again";
    }
  }
  SetEngineQuestionHandler(old);
}

TEST(FileDeletion, FreeingARecordRaisesItsSequenceNumber) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  // The sequence number put into the record, and the one freeing must leave. 7 becomes 8; 0xFFFF
  // wraps to 1, passing over 0; a 0 stays 0.
  struct Case {
    uint16_t before, after;
  };
  for (const Case& k : {Case{0xFFFF, 1}, Case{0, 0}, Case{7, 8}}) {
    SCOPED_TRACE(k.before);
    Open folder(v, CaseFolder);
    Open file;
    ASSERT_EQ(CreateEmptyFile(folder.f, file.f, "seq.txt", 7), NtfsOk);
    const int32_t n = file.f.BaseRecord;
    Bytes head(24);
    IoRequest read{0, reinterpret_cast<uint8_t*>(head.data()), 24};
    ASSERT_EQ(ReadAttrByName(*v.Mft(), AttrData, {}, uint64_t(n) * v.MftRecordSize, read), NtfsOk);
    // The header is changed in the $MFT's data, behind the open file. All 24 bytes go back, but
    // only the two of the sequence number differ.
    Put(head, FileRecordHeader::SequenceNumber, k.before);
    IoRequest write{1, reinterpret_cast<uint8_t*>(head.data()), 24};
    ASSERT_EQ(WriteAttrByName(*v.Mft(), AttrData, {}, uint64_t(n) * v.MftRecordSize, write), NtfsOk);
    ASSERT_EQ(FreeMftRecord(v, n), NtfsOk);
    // A new request, because a transfer can change the count of the one it was given.
    IoRequest again{0, reinterpret_cast<uint8_t*>(head.data()), 24};
    ASSERT_EQ(ReadAttrByName(*v.Mft(), AttrData, {}, uint64_t(n) * v.MftRecordSize, again), NtfsOk);
    EXPECT_EQ(Get(head, FileRecordHeader::SequenceNumber), k.after);
    EXPECT_FALSE(InUse(v, n));
    EXPECT_FALSE(BitmapSays(v, n));
    // Its entry stays for this case only; take it out by the file.
    Open reread(v, CaseFolder);
    int index = 0;
    // The open file still has its name loaded though its record is freed, and that is enough to
    // find the entry. Left in place, the entry would make the next case's seq.txt a name that
    // exists.
    ASSERT_TRUE(FindAndLoadAttr(file.f, AttrFileName, {}, index));
    EXPECT_EQ(RemoveNameFromFolder(reread.f, file.f, file.f.Attrs[index]), NtfsOk);
  }
  EXPECT_EQ(FreeMftRecord(v, 5), ErrInvalid) << "a system file";
}

TEST(FileDeletion, OnlyAMissingEntryLetsTheDeletionGoOn) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  {
    // Case.txt's entry gone first: its deletion says so and frees all the
    // same; case.txt stays.
    Open folder(v, CaseFolder);
    // Opened before the entry is taken out; the same open file then serves both the removal and
    // the deletion.
    Open file(v, CaseUpper);
    int index = 0;
    ASSERT_TRUE(FindAndLoadAttr(file.f, AttrFileName, {}, index));
    ASSERT_EQ(RemoveNameFromFolder(folder.f, file.f, file.f.Attrs[index]), NtfsOk);
    // The error is returned, yet the record is freed: a missing entry means there is nothing left
    // in the folder to take out.
    EXPECT_EQ(DeleteNtFile(file.f), ErrNameNotFound);
    EXPECT_FALSE(InUse(v, CaseUpper));
    EXPECT_FALSE(BitmapSays(v, CaseUpper));
    Open reread(v, CaseFolder);
    EXPECT_FALSE(EntryOf(reread.f, "case.txt").empty());
  }
  {
    // A name whose folder cannot be searched (its parent reference points
    // at a file): nothing is freed.
    Open file(v, CaseLower);
    int index = 0;
    NtfsAttr* name = FindAndLoadAttr(file.f, AttrFileName, {}, index);
    ASSERT_NE(name, nullptr);
    Bytes value(8);
    // Record 73 with sequence number 1, that is 0x0001000000000049. The parent reference is the
    // first field of a $FILE_NAME value, so it is written at offset 0.
    PutLe(value, 0, 8, uint64_t(Readme) | uint64_t(1) << 48);
    ASSERT_EQ(WriteResidentValue(file.f, *name, 0, 8, value.data()), NtfsOk);
    // Unlike a missing entry, this error stops the deletion before the record is touched.
    // Otherwise an entry could be left that points at a freed record.
    EXPECT_EQ(DeleteNtFile(file.f), ErrInvalid);
    EXPECT_TRUE(InUse(v, CaseLower));
    EXPECT_TRUE(BitmapSays(v, CaseLower));
    Open reread(v, CaseFolder);
    EXPECT_FALSE(EntryOf(reread.f, "case.txt").empty());
  }
}

// A stale record whose name another file now holds, and a name differing
// only in case, leave the other file's entry alone.
TEST(IndexRemoval, MatchesTheRecordAsWellAsTheName) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  Open folder(v, CaseFolder);
  Open upper(v, CaseUpper), lower(v, CaseLower);
  int index = 0;
  ASSERT_TRUE(FindAndLoadAttr(upper.f, AttrFileName, {}, index));
  // The name given is Case.txt but the file is record 75, while the entry says 74. The name fits
  // and the record does not, so nothing is removed.
  EXPECT_EQ(RemoveNameFromFolder(folder.f, lower.f, upper.f.Attrs[index]), ErrNameNotFound);
  EXPECT_FALSE(EntryOf(folder.f, "Case.txt").empty());
  ASSERT_TRUE(FindAndLoadAttr(lower.f, AttrFileName, {}, index));
  EXPECT_EQ(RemoveNameFromFolder(folder.f, lower.f, lower.f.Attrs[index]), NtfsOk);
  Open reread(v, CaseFolder);
  EXPECT_FALSE(EntryOf(reread.f, "Case.txt").empty());
  EXPECT_TRUE(EntryOf(reread.f, "case.txt").empty());
}

TEST(IndexRemoval, KeyReplacementKeepsTheKeyLengthAndRefreshCarriesTheSizes) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  Open file(v, Readme);
  int index = 0;
  NtfsAttr* name = FindAndLoadAttr(file.f, AttrFileName, {}, index);
  ASSERT_NE(name, nullptr);
  std::byte* entry = BuildIndexEntry(file.f, *name, nullptr);
  ASSERT_NE(entry, nullptr);
  // The built entry is a block the caller owns; its bytes are copied by the block's size and the
  // block is freed at once.
  Bytes longer(entry, entry + MemSize(entry));
  MemFree(entry);
  // Only the length field grows by 2, one UTF-16 character; the bytes of the key stay as they are.
  // A replacement works in place, so a key of another length has to be refused.
  Put(longer, IndexEntry::KeyLength, Get(longer, IndexEntry::KeyLength) + 2);
  Open root(v, Root);
  const Bytes before = EntryOf(root.f, "README.TXT");
  EXPECT_EQ(UpdateNameInFolder(root.f, longer), ErrInvalid);
  EXPECT_EQ(EntryOf(root.f, "README.TXT"), before);
  // A new size reaches the entry.
  ASSERT_TRUE(FindAndLoadAttr(file.f, AttrData, {}, index));
  // The size passes through three steps: the attribute, the file's record, then the entries of the
  // folders that list the file. The folder is opened again afterwards to see the result.
  ASSERT_EQ(SetAttrSize(file.f, file.f.Attrs[index], 12345), NtfsOk);
  ASSERT_EQ(FlushFile(file.f), NtfsOk);
  ASSERT_EQ(RefreshFolderEntries(file.f), NtfsOk);
  Open reread(v, Root);
  EXPECT_EQ(DupField(EntryOf(reread.f, "README.TXT"), FileNameValue::DataSize), 12345u);
}

TEST(IndexInsertion, LookupsTakeNoCaseAndRefuseWhatIsNoName) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  Open root(w.vol(), Root);
  // Starts as an error, so that a lookup that forgot to set it would be noticed.
  NtfsResult err = ErrFailed;
  EXPECT_EQ(LookupNameInFolder(root.f, "readme.txt", err), Readme);
  EXPECT_EQ(err, NtfsOk);
  // An absent name is -1 without an error, a refused one -1 with an error; a caller must look at
  // both.
  EXPECT_EQ(LookupNameInFolder(root.f, "nothing here", err), -1);
  EXPECT_EQ(err, NtfsOk);
  EXPECT_EQ(LookupNameInFolder(root.f, std::string(256, 'a').c_str(), err), -1);
  EXPECT_EQ(err, ErrInvalid);
  EXPECT_EQ(LookupNameInFolder(root.f, "", err), -1);
  // An empty name comes back with the out of memory code, not with the one for a name too long;
  // callers that tell errors apart must expect it.
  EXPECT_EQ(err, ErrNoMemory);
}

// A new folder's index through its shapes: the root grows in its record,
// then moves into a block when the record is full, and becomes a small
// index again when its last name leaves.
TEST(IndexInsertion, AFolderGrowsIntoBlocksAndShrinksBack) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  Open parent(v, Root);
  Open folder;
  ASSERT_EQ(CreateEmptyFolder(parent.f, "grows", 5, folder.f), NtfsOk);
  std::vector<int32_t> made;
  const auto add = [&](int i) {
    // Long names fill the record after a few files. The number in front keeps them distinct.
    std::string name = std::to_string(i) + std::string(150, 'g');
    Open file;
    EXPECT_EQ(CreateEmptyFile(folder.f, file.f, name.data(), uint32_t(name.size())), NtfsOk);
    made.push_back(file.f.BaseRecord);
  };
  const uint32_t before = uint32_t(RootValue(folder.f).size());
  add(0);
  // 151 characters are the digit 0 and 150 letters. With NTFS's 16 bytes of entry header and 66 of
  // fixed name fields that makes 16 + 66 + 302 = 384, already a multiple of 8.
  const uint32_t entry = uint32_t(RoundUp8(IndexEntry::HeaderSize + FileNameValue::FixedSize + 2 * 151));
  EXPECT_EQ(RootValue(folder.f).size(), before + entry);
  int index = 0;
  // Stops at the first file that brings an index allocation; the limit of 20 keeps a root that
  // never moves from looping on, and the next assertion catches it.
  for (int i = 1; i < 20 && !FindAttr(folder.f, AttrIndexAllocation, I30Name, index); ++i) add(i);
  ASSERT_TRUE(FindAttr(folder.f, AttrIndexAllocation, I30Name, index)) << "the root moved into a block";
  Open reread(v, folder.f.BaseRecord);
  const Bytes root = RootValue(reread.f);
  // 0x20 bytes of root and node headers, then one end entry: 16 bytes and the 8 of its child's
  // VCN.
  ASSERT_EQ(root.size(), 0x20u + 24u);
  EXPECT_EQ(Get(root, IndexNodeHeader::Flags, IndexRootValue::NodeHeaderAt) & 1, 1u);
  EXPECT_EQ(Get(root, IndexEntry::Flags, 0x20), 3u) << "an end entry with a child";
  EXPECT_EQ(GetLe(root, 0x20 + 16, 8), 0u) << "the child is VCN 0";
  ASSERT_TRUE(FindAndLoadAttr(reread.f, AttrIndexAllocation, I30Name, index));
  EXPECT_EQ(reread.f.Attrs[index].NonResident, 1);
  EXPECT_EQ(reread.f.Attrs[index].DataSize, v.IndexRecordSize);
  // One block exists and bit 0 marks it as used; the bitmap is 8 bytes long even for a single
  // block.
  EXPECT_EQ(Value(reread.f, AttrBitmap, I30Name), Of({1, 0, 0, 0, 0, 0, 0, 0}));
  // Every name listed, in order, and a name there refused.
  IndexCursor c;
  NtfsResult error = NtfsOk;
  ASSERT_TRUE(FindFirstEntry(c, reread.f, error));
  std::size_t listed = 0;
  do {
    // The walk also stops at end entries, which hold no name and are not counted.
    listed += c.IsReal ? 1 : 0;
  } while (FindNextEntry(c, error));
  FindCloseEntry(c);
  // The walk ends the same way at the last entry and on a failure; only the error tells them
  // apart.
  EXPECT_EQ(error, NtfsOk);
  EXPECT_EQ(listed, made.size());
  Open dup;
  // The first name made, with its letters in upper case: names that differ only in case collide
  // here.
  const std::string again = "0" + std::string(150, 'G');
  EXPECT_EQ(CreateEmptyFile(reread.f, dup.f, again.data(), uint32_t(again.size())), ErrExists);

  // Every name out again.
  for (int32_t n : made) {
    Open file(v, n);
    EXPECT_EQ(DeleteNtFile(file.f), NtfsOk);
  }
  Open emptied(v, folder.f.BaseRecord);
  const Bytes small = RootValue(emptied.f);
  // The end entry has lost its child, so it is 16 bytes instead of 24, and the flag for a large
  // index is gone.
  ASSERT_EQ(small.size(), 0x20u + 16u);
  EXPECT_EQ(Get(small, IndexNodeHeader::Flags, IndexRootValue::NodeHeaderAt) & 1, 0u);
  EXPECT_EQ(Value(emptied.f, AttrBitmap, I30Name), Of({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(FindAttr(emptied.f, AttrIndexAllocation, I30Name, index)) << "the allocation keeps its clusters";
}

// A root that no longer fits its record while no cluster is free: the
// insertion fails with 0x8007 and leaves the root whole, so that the
// folder written after it still lists every name.
TEST(IndexInsertion, ARootThatCannotMoveIntoABlockStaysWhole) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  Open parent(v, Root);
  Open folder;
  ASSERT_EQ(CreateEmptyFolder(parent.f, "small", 5, folder.f), NtfsOk);
  Open filler(v, Readme);
  int index = 0;
  ASSERT_TRUE(FindAndLoadAttr(filler.f, AttrData, {}, index));
  int64_t longest = 0;
  // README.TXT is made as large as all free clusters together; the count after the flush proves
  // that none is left.
  ASSERT_EQ(SetAttrSize(filler.f, filler.f.Attrs[index], CountFreeClusters(v, longest) * v.BytesPerCluster), NtfsOk);
  ASSERT_EQ(FlushFile(filler.f), NtfsOk);
  ASSERT_EQ(CountFreeClusters(v, longest), 0u);
  std::vector<std::string> made;
  NtfsResult result = NtfsOk;
  Bytes root;
  for (int i = 0; i < 20 && result == NtfsOk; ++i) {
    // Taken before every creation, so that after the failing one it still holds the root that must
    // be found unchanged.
    root = RootValue(folder.f);
    const std::string name = std::to_string(i) + std::string(150, 's');
    Open file;
    result = CreateEmptyFile(folder.f, file.f, name.data(), uint32_t(name.size()));
    if (result == NtfsOk) made.push_back(name);
  }
  EXPECT_EQ(result, ErrNoSpace);
  // Without at least one success the loop at the end would check nothing.
  EXPECT_FALSE(made.empty());
  EXPECT_FALSE(FindAttr(folder.f, AttrIndexAllocation, I30Name, index)) << "no allocation is left behind";
  EXPECT_EQ(RootValue(folder.f), root) << "the root as it was";
  ASSERT_EQ(FlushFile(folder.f), NtfsOk);
  Open reread(v, folder.f.BaseRecord);
  for (const std::string& name : made) EXPECT_FALSE(EntryOf(reread.f, name).empty()) << name;
}

// The root's first entry of Deep leaves; its predecessor, the largest name
// below it, takes its place with its child.
TEST(IndexRemoval, AnInnerEntryGivesWayToItsPredecessor) {
  WritableVolume w("ntfs-names");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  Open deep(v, Deep);
  const Bytes root = RootValue(deep.f);
  // The -1 selects the root node, whose bytes these are, in place of a block.
  const uint32_t first = NodeFirstEntry(root, -1);
  const std::span<const std::byte> e = IndexEntryAt(root, first);
  ASSERT_TRUE(IsRealIndexEntry(e));
  ASSERT_TRUE(HasSubNode(e));
  const int64_t child = SubNodeVcn(e);
  const int32_t record = int32_t(IndexEntryRecord(e));
  // The predecessor: through the child, then the end entries, to a leaf.
  IndexCursor c;
  NtfsResult error = NtfsOk;
  ASSERT_TRUE(FindFirstEntry(c, deep.f, error));
  std::string predecessor;
  std::string previous;
  do {
    // In a do loop `continue` goes on to the condition, so the cursor still moves forward.
    if (!c.IsReal) continue;
    const std::string name = Utf8FromUtf16(IndexEntryName(c.Entry()));
    // The walk goes in name order, so the real entry seen just before the one to be deleted is its
    // predecessor.
    if (IndexEntryRecord(c.Entry()) == record) predecessor = previous;
    previous = name;
  } while (FindNextEntry(c, error));
  FindCloseEntry(c);
  // Empty if the record was not met or came first; neither can be for an entry with names below
  // it.
  ASSERT_FALSE(predecessor.empty());
  Open file(v, record);
  ASSERT_EQ(DeleteNtFile(file.f), NtfsOk);
  Open reread(v, Deep);
  const Bytes after = RootValue(reread.f);
  const std::span<const std::byte> now = IndexEntryAt(after, NodeFirstEntry(after, -1));
  EXPECT_EQ(Utf8FromUtf16(IndexEntryName(now)), predecessor);
  // The child is the same block as before: the predecessor moved up out of it, and the names still
  // there stay below the new entry.
  EXPECT_EQ(SubNodeVcn(now), child);
}

}  // namespace
