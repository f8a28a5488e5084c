// New files and folders.
#include "ntfs/FileCreation.h"

#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/DuplicatedInfo.h"
#include "ntfs/EngineQuestion.h"
#include "ntfs/FileDeletion.h"
#include "ntfs/FlushFile.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/IndexInsertion.h"
#include "ntfs/IndexNodeWrite.h"
#include "ntfs/MftAllocation.h"
#include "ntfs/MftBitmapBit.h"
#include "ntfs/MftRecordWrite.h"
#include "ntfs/NameCollation.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

// A new file is built in memory and becomes visible last. CreateFileRecord checks the name, picks
// a record, sets its bit in the $MFT's bitmap and adds the attributes; AddFileName then flushes
// the record and enters the name in the folder. A failure on the way closes the handle and gives
// the record back, unless the folder's index has changed already. On success the open handle is
// left to the caller.
constexpr uint32_t MaxNameLength = 255;
constexpr char CreationStamp[8] = {'Q', 'u', 'e', 'l', 'v', 'a', 'r', 0};
// Enough of the header for the magic, the sequence number and the flags, which are what
// ChooseRecord looks at.
constexpr uint32_t RecordHeadBytes = 24;

// The length counts bytes, and no terminator is needed. "." and ".." are refused, while "..."
// passes.
bool NameAllowed(const char* name, uint32_t length) {
  if (!name || length == 0 || length > MaxNameLength) return false;
  for (uint32_t i = 0; i < length; ++i)
    if (name[i] == 0 || name[i] == '/') return false;
  return !(length == 1 && name[0] == '.') && !(length == 2 && name[0] == '.' && name[1] == '.');
}

bool IsFolder(const NtfsFile& f) {
  return (RecordBytes({f.Record, f.RecordSize}).Get(FileRecordHeader::Flags) & FileRecordHeader::FlagFolder) != 0;
}

// Whether the folder lists the name already, in any case.
NtfsResult CheckNameFree(NtfsFile& folder, const char* name, uint32_t length) {
  // One 2-byte unit for each OEM character: a name of 5 takes 10 bytes.
  auto* key = static_cast<std::byte*>(MemAlloc(int32_t(2 * length)));
  if (!key) return ErrNoMemory;
  OemToUtf16({key, 2 * length}, {reinterpret_cast<const uint8_t*>(name), length});
  IndexCursor c;
  bool found = false;
  NtfsResult result = NtfsOk;
  if (FindEntry(c, folder, {key, 2 * length}, found, result)) {
    FindCloseEntry(c);
    if (found) result = ErrExists;
  }
  MemFree(key);
  return result;
}

// A free record: the lowest free one, or one the $MFT grows by when none is
// left; its header's sequence number (1 for a record never formatted or
// numbered 0). ErrBadRecord when its header says it is in use.
NtfsResult ChooseRecord(NtfsVolume& vol, int32_t& number, uint16_t& sequence) {
  NtfsResult result = FindFreeMftRecord(vol, number);
  // The $MFT is grown once and searched again; if that search fails too, its error is returned.
  if (result == ErrNoSpace) {
    result = GrowMft(vol);
    if (result != NtfsOk) return result;
    result = FindFreeMftRecord(vol, number);
  }
  if (result != NtfsOk) return result;
  std::byte head[RecordHeadBytes] = {};
  IoRequest io{0, reinterpret_cast<uint8_t*>(head), RecordHeadBytes};
  // The record is read as part of the $MFT's data: with records of 1024 bytes, number 40 starts at
  // byte 40960.
  result = ReadAttrByName(*vol.Mft(), AttrData, {}, uint64_t(number) * vol.MftRecordSize, io);
  if (result != NtfsOk) return result;
  if (io.Count != RecordHeadBytes) return ErrIo;
  const RecordBytes in(head);
  const bool formatted = in.Get(FileRecordHeader::Magic) == FileMagic;
  // Bitmap and header disagree about this record, so it is left alone and not overwritten.
  if (formatted && (in.Get(FileRecordHeader::Flags) & FileRecordHeader::FlagInUse)) return ErrBadRecord;
  // The number is taken over without being raised: a free record with 7 gives 7.
  sequence = formatted ? uint16_t(in.Get(FileRecordHeader::SequenceNumber)) : 0;
  if (sequence == 0) sequence = 1;
  return NtfsOk;
}

// The handle of the new record, its buffer holding a new header.
NtfsResult OpenNewRecord(NtfsFile& file, NtfsVolume& vol, int32_t number, uint16_t sequence) {
  file = NtfsFile{};
  file.Volume = &vol;
  file.BaseRecord = number;
  file.SourceSector = -1;
  file.Sequence = sequence;
  file.RecordSize = vol.MftRecordSize;
  file.Record = static_cast<std::byte*>(MemAlloc(vol.MftRecordSize));
  if (!file.Record) {
    file = NtfsFile{};
    return ErrNoMemory;
  }
  const NtfsResult result = AddRecordNumber(file, number);
  if (result != NtfsOk) {
    CloseFile(file);
    return result;
  }
  InitFileRecordBuffer(file);
  return NtfsOk;
}

}  // namespace

void DefaultFileTime(uint64_t& time) { time = DefaultNtTime; }

NtfsResult AddStandardInfo(NtfsFile& file, uint32_t attributes) {
  std::byte value[StandardInformation::ShortSize] = {};
  const std::span<std::byte> out(value);
  uint64_t time = 0;
  DefaultFileTime(time);
  // In NTFS the first 8 bytes are the creation time; here they take the fixed stamp, and the three
  // other times get the default.
  std::memcpy(value, CreationStamp, sizeof CreationStamp);
  PutField(out, StandardInformation::Modified, time);
  PutField(out, StandardInformation::MftModified, time);
  PutField(out, StandardInformation::Accessed, time);
  // The folder flag is kept out of this attribute. It goes into the $FILE_NAME and, as a flag of
  // its own, into the record header.
  PutField(out, StandardInformation::DosPermissions, attributes & ~FileNameValue::FileAttrFolder);
  NtfsAttr* attr = nullptr;
  return AddResidentAttr(file, AttrStandardInformation, {}, value, sizeof value, attr);
}

NtfsResult AddEmptyData(NtfsFile& file) {
  NtfsAttr* attr = nullptr;
  return AddResidentAttr(file, AttrData, {}, nullptr, 0, attr);
}

NtfsResult AddFileName(NtfsFile& file, NtfsFile& folder, uint32_t nameLen, uint8_t nameSpace, const char* name,
                       const DuplicatedInfo* info, bool* indexChanged) {
  if (indexChanged) *indexChanged = false;
  if (!name || nameLen == 0 || nameLen > MaxNameLength) return ErrInvalid;
  const uint32_t size = FileNameValue::FixedSize + 2 * nameLen;
  auto* value = static_cast<std::byte*>(MemAlloc(int32_t(size)));
  if (!value) return ErrNoMemory;
  // Without `info` the times, sizes and attributes stay 0.
  std::memset(value, 0, size);
  const std::span<std::byte> out(value, size);
  // The record number fills the low bits and the sequence the top 16: record 5 with sequence 5
  // gives 0x0005000000000005. The cast to 32 bits keeps a sign from spreading into the sequence.
  PutField(out, FileNameValue::ParentReference, uint64_t(uint32_t(folder.BaseRecord)) | uint64_t(folder.Sequence) << 48);
  if (info) std::memcpy(value + DuplicatedInfoAt, info->Bytes, sizeof info->Bytes);
  PutField(out, FileNameValue::NameLength, nameLen);
  PutField(out, FileNameValue::Namespace, nameSpace);
  OemToUtf16(out.subspan(FileNameValue::Name.Offset), {reinterpret_cast<const uint8_t*>(name), nameLen});
  int existing = 0;
  // Asked before the new name is added, because afterwards the search would find that one.
  const bool named = FindAttr(file, AttrFileName, {}, existing) != nullptr;
  NtfsAttr* attr = nullptr;
  // Beside the names the file has (hard links, a DOS name).
  NtfsResult result = AddResidentAttr(file, AttrFileName, {}, value, size, attr, true);
  MemFree(value);
  if (result != NtfsOk) return result;
  if (named) {
    // Another name of a file that has one: one link more.
    const std::span<std::byte> header(file.Record, file.RecordSize);
    PutField(header, FileRecordHeader::HardLinks, RecordBytes(header).Get(FileRecordHeader::HardLinks) + 1);
  }
  // The record is on disk, complete, before any folder lists it.
  const int index = int(attr - file.Attrs);
  result = FlushFile(file);
  if (result != NtfsOk) return result;
  bool changed = false;
  result = AddNameToFolder(folder, file, file.Attrs[index], nullptr, IndexMatch::NoCase, &changed);
  if (result == NtfsOk) result = FlushFile(folder);
  // Handed out on failure too: CreateFileRecord must know whether an entry may name the record
  // before it frees it.
  if (indexChanged) *indexChanged = changed;
  // A Yes turns the failure into success, so the caller keeps a file that its folder may not list.
  if (result != NtfsOk && AskEngineQuestion(FolderEntryQuestion)) result = NtfsOk;
  return result;
}

NtfsResult CreateFileRecord(NtfsFile& folder, NtfsFile& file, const char* name, uint32_t nameLen,
                            uint32_t attributes) {
  // Whatever the handle held is dropped without being closed, so pass one that is not open.
  file = NtfsFile{};
  NtfsVolume* vol = folder.Volume;
  int index = 0;
  if (!vol || !vol->Mft() || !FindAndLoadAttr(*vol->Mft(), AttrData, {}, index)) return ErrInvalid;
  // These checks and the name search come before ChooseRecord, which may grow the $MFT, so a
  // refused name changes nothing.
  if (!NameAllowed(name, nameLen) || !IsFolder(folder) || !FindAttr(folder, AttrIndexRoot, I30Name, index))
    return ErrInvalid;
  NtfsResult result = CheckNameFree(folder, name, nameLen);
  if (result != NtfsOk) return result;
  int32_t number = -1;
  uint16_t sequence = 0;
  result = ChooseRecord(*vol, number, sequence);
  if (result != NtfsOk) return result;
  // The bit is taken before the record is built, so that a further search does not pick the same
  // number.
  result = SetMftRecordBit(*vol, number, true);
  if (result != NtfsOk) return result;
  result = OpenNewRecord(file, *vol, number, sequence);
  const bool folderWanted = (attributes & FileNameValue::FileAttrFolder) != 0;
  if (result == NtfsOk) result = AddStandardInfo(file, attributes);
  // A folder gets an index root in place of the unnamed $DATA.
  if (result == NtfsOk) result = folderWanted ? AddIndexRoot(file) : AddEmptyData(file);
  if (result == NtfsOk && folderWanted) {
    const std::span<std::byte> header(file.Record, file.RecordSize);
    // Has to be set before AddFileName, which flushes the record.
    PutField(header, FileRecordHeader::Flags, FileRecordHeader::FlagInUse | FileRecordHeader::FlagFolder);
  }
  DuplicatedInfo info;
  if (result == NtfsOk) {
    std::byte times[StandardInformation::DosPermissions.Offset] = {};
    IoRequest io{0, reinterpret_cast<uint8_t*>(times), uint16_t(sizeof times)};
    // Read back from the attribute just added, so that the name and $STANDARD_INFORMATION carry
    // the same times. The sizes stay 0, as the file is empty.
    result = ReadAttrByName(file, AttrStandardInformation, {}, 0, io);
    std::memcpy(info.Bytes, times, sizeof times);
    // Unmasked, so a folder's $FILE_NAME keeps the folder flag.
    PutLe(info.Bytes, FileNameValue::FileAttributes.Offset - DuplicatedInfoAt, 4, attributes);
  }
  bool indexChanged = false;
  if (result == NtfsOk) result = AddFileName(file, folder, nameLen, 0, name, &info, &indexChanged);
  if (result == NtfsOk) return NtfsOk;
  // The record goes back, unless an entry of the folder may name it.
  const bool written = file.Record &&
                       (RecordBytes({file.Record, file.RecordSize}).Get(FileRecordHeader::BytesInUse) >
                        RecordBytes({file.Record, file.RecordSize}).Get(FileRecordHeader::FirstAttribute) + 8);
  // `written` looks into the record buffer and is therefore worked out before the close. It is
  // true once the record holds more than the 8 bytes from its first attribute position: with that
  // at 56, 64 bytes in use mean no attribute yet.
  CloseFile(file);
  // The record stays allocated, or an entry could end up naming a record that is handed out again.
  if (indexChanged) return result;
  if (written && FreeMftRecord(*vol, number) != NtfsOk) return result;
  // No attribute was added, so just the bit is taken back. The caller gets the first error,
  // whatever the cleanup returns.
  if (!written) SetMftRecordBit(*vol, number, false);
  return result;
}

NtfsResult CreateEmptyFile(NtfsFile& folder, NtfsFile& file, const char* name, uint32_t nameLen) {
  // Refused before the handle is touched, whereas the checks in CreateFileRecord come after it has
  // been reset.
  if (nameLen > MaxNameLength) return ErrInvalid;
  return CreateFileRecord(folder, file, name, nameLen, NewFileAttributes);
}

NtfsResult CreateEmptyFolder(NtfsFile& folder, const char* name, uint32_t nameLen, NtfsFile& file) {
  // The length is left to NameAllowed, which refuses more than 255.
  return CreateFileRecord(folder, file, name, nameLen, NewFolderAttributes);
}
