/*
 * Turns a packed panel item back into the facts of its line by reading the disk again. An index
 * item is looked up by its position in the open folder's index and described from the $FILE_NAME
 * copy in its entry. Other items lead to an MFT record, reached through $MFT or at a sector worked
 * out from a detected fragment, whose attributes are then walked. Entry and record bytes live in
 * MemBlocks that must outlive the spans over them. A small cache in front lets a repeated request
 * skip the reading.
 */
#include "ntfsui/PanelItemInfo.h"

#include <algorithm>
#include <cstring>

#include "core/TextConversions.h"
#include "host/CodePage866.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexNode.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/FilePanelScan.h"
#include "ntfsui/NtfsDetector.h"

namespace {

constexpr std::size_t MaxNameUnits = 255;
constexpr std::size_t StoredName = 31;
// 22 characters and the three dots make the 25 of MaxLineName.
constexpr std::size_t LongNameCut = 22;

// The $FILE_NAME key of an index entry, when sound.
std::span<const std::byte> EntryKey(std::span<const std::byte> entry) {
  if (!IsRealIndexEntry(entry)) return {};
  const RecordBytes in(entry);
  return SoundFileName(in.Bytes(IndexEntry::HeaderSize, in.Get(IndexEntry::KeyLength)));
}

// Whether `offset` is where an entry of the checked node starts: the chain
// is walked from the node's first entry.
bool EntryStartsAt(std::span<const std::byte> node, int64_t nodeVcn, uint64_t offset) {
  const RecordBytes in(node);
  // The offset comes from an earlier listing, so jumping straight to it could land inside an
  // entry; walking the lengths proves it is a boundary.
  uint64_t at = FirstEntryOffset(node, nodeVcn);
  while (at < offset) {
    const uint64_t length = in.Holds(at, IndexEntry::HeaderSize) ? in.Get(IndexEntry::Length, at) : 0;
    // A zero length would hold the walk in place forever, and one too short for a header cannot be
    // an entry.
    if (length < IndexEntry::HeaderSize) return false;
    if (!IsRealIndexEntry(IndexEntryAt(node, at))) return false;
    at += length;
  }
  return at == offset;
}

// The name of a $FILE_NAME value in code page 866, into `out` (at most
// out.size() - 1 characters and a NUL); its length in characters.
std::size_t OemName(std::span<const std::byte> value, std::span<char> out) {
  if (out.empty()) return 0;
  const RecordBytes in(value);
  const std::size_t units = std::min<std::size_t>(in.Get(FileNameValue::NameLength), MaxNameUnits);
  char16_t text[MaxNameUnits];
  for (std::size_t i = 0; i < units; ++i) text[i] = char16_t(in.U16(FileNameValue::FixedSize + 2 * i));
  uint8_t oem[MaxNameUnits + 1];
  Utf16ToOem(text, oem, host::kCp866Unicode.data() + 128, units);
  const std::size_t n = std::min(units, out.size() - 1);
  std::memcpy(out.data(), oem, n);
  out[n] = 0;
  return units;
}

void SetName(FileLineInfo& info, std::span<const std::byte> value, std::span<char> fullName, bool shorten) {
  char name[MaxNameUnits + 1];
  OemName(value, name);
  if (!fullName.empty()) {
    const std::size_t n = std::min(std::strlen(name), fullName.size() - 1);
    std::memcpy(fullName.data(), name, n);
    fullName[n] = 0;
  }
  if (shorten) {
    ShortenFileName(info.Name, name, MaxLineName);
  } else if (std::strlen(name) > std::size_t(MaxLineName)) {
    std::memcpy(info.Name, name, LongNameCut);
    // Copies the NUL with the dots: a 30-character name ends as 22 characters, three dots and a
    // NUL at index 25.
    std::memcpy(info.Name + LongNameCut, "...", 4);
  } else {
    std::memcpy(info.Name, name, std::min(std::strlen(name), StoredName) + 1);
    info.Name[StoredName] = 0;
  }
}

bool IndexItemInfo(PanelScanState& scan, PanelItem item, int64_t position, FileLineInfo& info,
                   std::span<char> fullName) {
  MemBlock buffer = nullptr;
  const auto entry = ReadIndexEntryAt(scan, buffer, position);
  if (entry.empty()) {
    // A refused position can still come with a buffer, since the node is read before the offset is
    // checked.
    if (buffer) MemFree(buffer);
    return false;
  }
  const RecordBytes in(entry);
  const auto key = EntryKey(entry);
  const RecordBytes name(key);
  info = FileLineInfo{};
  info.Key = item;
  SetName(info, key, fullName, true);
  info.FileNameFlags = uint32_t(name.Get(FileNameValue::FileAttributes));
  info.Folder = (info.FileNameFlags & FileNameValue::FileAttrFolder) != 0;
  info.SizeKnown = !info.Folder;
  info.Size = int64_t(name.Get(FileNameValue::DataSize));
  const uint64_t reference = in.Get(IndexEntry::FileReference);
  info.RecordNumber = int32_t(uint32_t(reference));
  info.Sequence = SequenceOf(reference);
  info.Modified = name.Get(FileNameValue::Modified);
  // The entry, key and name all point into buffer, so it is freed only after the last field is
  // copied.
  MemFree(buffer);
  return true;
}

bool RecordItemInfo(PanelScanState& scan, int32_t folder, PanelItem item, FileLineInfo& info,
                    std::span<char> fullName) {
  uint16_t size = 0;
  int32_t recordNumber = 0;
  int32_t sector = -1;
  std::byte* record = ReadPanelItemRecord(scan, item, size, recordNumber, sector);
  if (!record) return false;
  const std::span<const std::byte> bytes(record, size);
  bool indexRoot = false;
  std::span<const std::byte> stdInfo;
  std::span<const std::byte> data;
  std::span<const std::byte> chosen;
  bool chosenInFolder = false;
  for (AttrWalk walk(bytes); !walk.Done(); walk.Next()) {
    const auto attr = walk.Record();
    if (attr.empty()) continue;
    if (IsIndexRootI30Record(attr)) {
      indexRoot = true;
    } else if (IsStdInfoRecord(attr) && AttrName(attr).empty()) {
      if (stdInfo.empty()) stdInfo = ResidentValue(attr);
    } else if (IsUnnamedDataRecord(attr)) {
      if (data.empty()) data = attr;
    } else if (IsFileNameRecord(attr)) {
      const auto value = SoundFileName(ResidentValue(attr));
      if (value.empty()) continue;
      const RecordBytes fn(value);
      // A file with hard links has a name for each link, so the listed folder tells which one
      // belongs on this line.
      const bool inFolder = uint32_t(fn.Get(FileNameValue::ParentReference)) == uint32_t(folder);
      // Bit 0 is set in namespaces 1 (Win32) and 3 (Win32 and DOS), and clear in 0 (POSIX) and 2
      // (DOS).
      const bool win32 = (fn.Get(FileNameValue::Namespace) & 1) != 0;
      // The first sound name is a fallback, a name in this folder replaces one from elsewhere, and
      // a Win32 name replaces an earlier one in the folder. With a DOS name and then a Win32 name,
      // both in the folder, the second is kept; in the opposite order the first stays.
      if (chosen.empty() || (inFolder && (!chosenInFolder || win32))) {
        chosen = value;
        chosenInFolder = inFolder;
      }
    }
  }
  info = FileLineInfo{};
  info.Key = item;
  if (!chosen.empty()) SetName(info, chosen, fullName, false);
  else if (!fullName.empty()) fullName[0] = 0;
  info.ExtensionRecord = stdInfo.empty();
  info.Folder = indexRoot || IsFolderRecord(bytes);
  info.SizeKnown = !data.empty();
  if (!data.empty()) {
    const RecordBytes d(data);
    info.Size = IsResident(data) ? int64_t(d.Get(ResidentAttr::ValueLength))
                                 : int64_t(d.Get(NonResidentAttr::DataSize));
  }
  info.RecordNumber = recordNumber;
  info.Sequence = uint16_t(RecordBytes(bytes).Get(FileRecordHeader::SequenceNumber));
  if (!stdInfo.empty()) info.Modified = RecordBytes(stdInfo).Get(StandardInformation::Modified);
  MemBlock block = record;
  MemFree(block);
  return true;
}

}  // namespace

// Positions run through the index as one line: the first RecordSize bytes stand for the index
// root, and the index blocks follow, IndexRecordSize bytes each.
std::span<const std::byte> ReadIndexEntryAt(PanelScanState& scan, MemBlock& buffer, int64_t position) {
  buffer = nullptr;
  if (!scan.FolderOpen || position < 0) return {};
  NtfsFile& folder = scan.FolderFile;
  const int64_t recordSize = folder.RecordSize;
  std::span<const std::byte> node;
  // -1 marks the index root for the entry walk; an index block gets its own VCN below.
  int64_t vcn = -1;
  uint64_t offset = 0;
  if (position < recordSize) {
    buffer = MemAlloc(int32_t(recordSize));
    if (!buffer) return {};
    uint32_t length = 0;
    if (ReadIndexRoot(folder, {static_cast<std::byte*>(buffer), std::size_t(recordSize)}, length) != NtfsOk) {
      MemFree(buffer);
      return {};
    }
    node = {static_cast<const std::byte*>(buffer), std::min<std::size_t>(length, std::size_t(recordSize))};
    offset = uint64_t(position);
  } else {
    const int64_t blockSize = scan.IndexRecordSize;
    int index = -1;
    // The block size is tested before the lookup because it is the divisor below and the length of
    // the allocation.
    NtfsAttr* allocation = blockSize > 0 && blockSize <= MaxMemBlock
                               ? FindAndLoadAttr(folder, AttrIndexAllocation, I30Name, index)
                               : nullptr;
    if (!allocation) return {};
    // With 1024-byte records and 4096-byte blocks, position 9304 lies 8280 bytes past the root:
    // block 2, offset 88. At one cluster a block its VCN is 2.
    const int64_t block = (position - recordSize) / blockSize;
    offset = uint64_t((position - recordSize) % blockSize);
    vcn = block * scan.ClustersPerIndexRecord;
    buffer = MemAlloc(int32_t(blockSize));
    if (!buffer) return {};
    if (ReadIndexBlock(folder, *allocation, vcn, uint32_t(scan.ClustersPerIndexRecord), uint32_t(blockSize),
                       {static_cast<std::byte*>(buffer), std::size_t(blockSize)}) != NtfsOk) {
      MemFree(buffer);
      return {};
    }
    node = {static_cast<const std::byte*>(buffer), std::size_t(blockSize)};
  }
  if (!EntryStartsAt(node, vcn, offset)) return {};
  const auto entry = IndexEntryAt(node, offset);
  // Callers read the key without testing it again, so an entry lacking a sound one is refused
  // here.
  if (EntryKey(entry).empty()) return {};
  return entry;
}

bool IndexEntryIsFolder(PanelScanState& scan, int64_t position) {
  MemBlock buffer = nullptr;
  const auto entry = ReadIndexEntryAt(scan, buffer, position);
  bool folder = false;
  if (!entry.empty())
    folder = (RecordBytes(EntryKey(entry)).Get(FileNameValue::FileAttributes) & FileNameValue::FileAttrFolder) != 0;
  if (buffer) MemFree(buffer);
  return folder;
}

void FragmentRecordSector(const MftFragmentTable* table, PanelItem item, int32_t& recordNumber, int32_t& kind,
                          int32_t& sector) {
  int64_t value = 0;
  UnpackPanelItem(item, recordNumber, kind, value);
  sector = -1;
  if (kind < 0 || !table || kind >= table->Count) return;
  const MftFragment& f = table->Fragments[size_t(kind)];
  if (f.FirstRecord < 0 || recordNumber < f.FirstRecord || recordNumber >= f.EndRecord()) return;
  // Record 110 in a fragment that starts at record 100 and sector 5000, with 2 sectors a record,
  // is at 5020. The 64-bit sum keeps a large product from wrapping before the range check.
  const int64_t s = int64_t(f.FirstSector) + int64_t(recordNumber - f.FirstRecord) * f.SectorsPerRecord;
  if (s >= 0 && s <= INT32_MAX) sector = int32_t(s);
}

std::byte* ReadItemRecord(PhysicalDisk* disk, NtfsVolume* volume, uint16_t recordSize, int32_t recordNumber,
                          int32_t sector) {
  if (recordSize == 0) return nullptr;
  MemBlock block = MemAlloc(recordSize);
  if (!block) return nullptr;
  auto* record = static_cast<std::byte*>(block);
  bool ok = false;
  if (sector == -1) {
    ok = volume && ReadMftRecord(volume, recordNumber, record) == NtfsOk;
  } else {
    uint16_t size = recordSize;
    ok = ReadFileRecordAtSector(sector, disk, record, size, false);
  }
  if (!ok) {
    MemFree(block);
    return nullptr;
  }
  return record;
}

std::byte* ReadPanelItemRecord(PanelScanState& scan, PanelItem item, uint16_t& size, int32_t& recordNumber,
                               int32_t& sector) {
  size = 0;
  recordNumber = -1;
  sector = -1;
  // At the top level the items are plain folder record numbers, not packed PanelItems, so
  // unpacking one would mislead.
  if (scan.Folder == -1) return nullptr;
  int32_t kind = 0;
  FragmentRecordSector(scan.Document.Fragments, item, recordNumber, kind, sector);
  // A fragment record outside its fragment has no sector, and no $MFT
  // record of the same number stands in for it.
  if (kind >= 0 && sector == -1) return nullptr;
  size = scan.RecordSize;
  return ReadItemRecord(scan.Disk, scan.Volume, size, recordNumber, sector);
}

bool GetPanelItemInfo(PanelScanState& scan, int32_t folder, PanelItem item, FileLineInfo& info,
                      std::span<char> fullName) {
  if (!fullName.empty()) fullName[0] = 0;
  int32_t record = 0;
  int32_t kind = 0;
  int64_t value = 0;
  UnpackPanelItem(item, record, kind, value);
  if (kind == IndexItemKind) return IndexItemInfo(scan, item, value, info, fullName);
  return RecordItemInfo(scan, folder, item, info, fullName);
}

// Entries are matched by item alone, although a record's name can depend on the folder, so the
// cache must be cleared when the folder changes. The pointer returned names slot 0, whose content
// the next Lookup may replace.
const FileLineInfo* FileLineCache::Lookup(PanelScanState& scan, int32_t folder, PanelItem item) {
  for (int i = 0; i < Count; ++i) {
    if (!(Entries[i].Key == item)) continue;
    if (i > 0) {
      // Copied out first, since the shift overwrites slot i.
      const FileLineInfo hit = Entries[i];
      std::memmove(static_cast<void*>(Entries + 1), Entries, sizeof(FileLineInfo) * std::size_t(i));
      Entries[0] = hit;
    }
    return &Entries[0];
  }
  FileLineInfo info;
  // A failure is not cached, so the next request reads again.
  if (!GetPanelItemInfo(scan, folder, item, info, {})) return nullptr;
  // A full cache drops its last entry, the least recently used, which makes room for the shift.
  if (Count == Size) --Count;
  std::memmove(static_cast<void*>(Entries + 1), Entries, sizeof(FileLineInfo) * std::size_t(Count));
  Entries[0] = info;
  ++Count;
  return &Entries[0];
}
