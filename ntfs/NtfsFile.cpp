// Open files: record reads, the attribute table and its building.
#include "ntfs/NtfsFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/MemBlock.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"

namespace {

// The attribute table and the record list grow by 8 entries at a time, and
// once large by an eighth of what they hold: a file of thousands of
// attribute records (hard links, extents, named streams) is not copied
// entry by entry into ever larger blocks. Both come from MemAllocLarge, so
// that they grow past 64 KB as far as the heap allows.
constexpr int TableStep = 8;
// The window an $ATTRIBUTE_LIST that is not resident is read through.
constexpr uint32_t ListWindow = 1024;
// Fewer bytes than this cannot hold an entry, so the parser stops there and reports them as left
// over.
constexpr uint32_t ListEntryMin = 24;
// Also keeps every accepted record size within the 16-bit counts used for sizes and requests.
constexpr uint32_t MaxRecordBytes = 32768;

std::span<const std::byte> RecordOf(const NtfsFile& file) { return {file.Record, file.RecordSize}; }

// The size of the file's other records, read through $MFT: the volume's
// record size, which a record read at a raw sector need not share.
uint16_t MftRecordBytes(const NtfsFile& file) { return file.Volume ? file.Volume->MftRecordSize : file.RecordSize; }

bool SameName(const NtfsAttr& attr, Utf16Bytes name) { return CompareNamesExact(AttrNameOf(attr), name) == 0; }

// The sort order of the table: type (signed), name, start VCN.
int CompareKey(const NtfsAttr& attr, uint32_t type, Utf16Bytes name, int64_t startVcn) {
  // Types compare as signed numbers, so one with the top bit set sorts before
  // $STANDARD_INFORMATION. FindAttr ends its search early by the same rule; the two must stay
  // alike.
  if (int32_t(attr.Type) != int32_t(type)) return int32_t(attr.Type) < int32_t(type) ? -1 : 1;
  if (const int byName = CompareNamesExact(AttrNameOf(attr), name); byName != 0) return byName;
  return attr.StartVcn < startVcn ? -1 : attr.StartVcn > startVcn ? 1 : 0;
}

// Frees nothing. Blocks the file still owns must be released or handed on before this.
void ResetFile(NtfsFile& file) { file = NtfsFile{}; }

// Entries a table block has room for.
int Capacity(const void* table, std::size_t entry) { return table ? int(MemSize(table) / entry) : 0; }

// The capacity a full table of `count` entries grows to.
int64_t GrownCapacity(int count) {
  // A table of 8 entries grows to 16; one of 100 takes a step of 12 and grows to 112.
  const int64_t step = std::max<int64_t>(TableStep, count / 8);
  return (count + step + TableStep - 1) / TableStep * TableStep;
}

// Makes room for one more entry in a table of `count` entries; false when
// memory is short (the table stays as it was).
template <class T>
bool RoomForOneMore(T*& table, int count) {
  // The room is worked out from the block's own size, so no capacity has to be stored or kept in
  // step.
  if (count < Capacity(table, sizeof(T))) return true;
  // Entry counts are kept in 16 signed bits, so growth stops at INT16_MAX entries; a table that
  // full is refused like a shortage of memory.
  const int64_t room = std::min<int64_t>(GrownCapacity(count), INT16_MAX);
  return count < room && MemReallocLarge(table, uint32_t(room * int64_t(sizeof(T))));
}

// The entries of the attribute whose first fragment is `first`: itself and
// the continuations that follow it, at most its fragment count. A damaged
// list can put another first fragment of the same name among them, which
// is an attribute of its own.
int EntriesOf(const NtfsAttr* first, int available) {
  // A fragment count of 0 still stands for the entry itself, and `available` keeps the scan inside
  // the table.
  const int most = std::min<int>(std::max<int>(1, first->FragmentCount), available);
  int n = 1;
  while (n < most && first[n].Continuation) ++n;
  return n;
}

// The attribute record at `offset` of a record buffer, when the descriptor's
// placement is sound; empty otherwise.
std::span<const std::byte> PlacedRecord(std::span<const std::byte> record, const NtfsAttr& attr) {
  // Offset 0 is the header of the FILE record and so marks an entry that was never placed, such as
  // a list entry whose attribute was not found in its record.
  if (attr.OffsetInRecord == 0 || uint64_t(attr.OffsetInRecord) + attr.LengthInRecord > record.size()) return {};
  return record.subspan(attr.OffsetInRecord, attr.LengthInRecord);
}

// Whether an extension record belongs to `file`: in use, and naming the
// file's base record with its sequence number as its base.
bool BelongsTo(std::span<const std::byte> record, const NtfsFile& file) {
  const RecordBytes in(record);
  // The sequence number tells a base record from a later file that reuses the same record number:
  // an extension naming base 50 with sequence 3 does not belong to record 50 at sequence 4.
  const uint64_t base = in.Get(FileRecordHeader::BaseRecord);
  return (in.Get(FileRecordHeader::Flags) & FileRecordHeader::FlagInUse) != 0 &&
         RecordNumberOf(base) == uint64_t(uint32_t(file.BaseRecord)) && SequenceOf(base) == file.Sequence &&
         !in.Fault();
}

// Ties a descriptor to the place of its attribute record and takes over the header's sizes.
// SetAttrFromHeader drops RecordCopy and Runs without freeing them, so this is for entries that
// are not loaded.
void FillPlacement(NtfsAttr& attr, int32_t record, int32_t sector, std::span<const std::byte> walked,
                   std::size_t offset, std::span<const std::byte> attrRecord) {
  attr.HoldingRecord = record;
  attr.AttrId = uint16_t(RecordBytes(attrRecord).Get(AttrHeader::AttrId));
  attr.HoldingSector = sector;
  attr.State = AttrUnloaded;
  attr.LastLoadError = 0;
  SetAttrFromHeader(attr, walked.subspan(offset, attrRecord.size()), uint16_t(offset), uint16_t(attrRecord.size()));
}

void RemoveRecordNumber(NtfsFile& file, int32_t number) {
  // Starts at 1 because entry 0 is the base record, which must stay.
  for (int i = 1; i < file.RecordCount; ++i) {
    if (file.Records[i] != number) continue;
    std::memmove(&file.Records[i], &file.Records[i + 1], std::size_t(file.RecordCount - i - 1) * sizeof(int32_t));
    --file.RecordCount;
    return;
  }
}

NtfsResult ReadAttributeList(NtfsFile& file, int listIndex) {
  // This reference is good only until the first ParseAttributeList: that call inserts into the
  // table and can move the block. What is needed later is therefore copied out before, and the
  // reads in the loop look the list up again by type.
  NtfsAttr& list = file.Attrs[listIndex];
  if (!list.NonResident) {
    const auto size = uint32_t(list.DataSize);
    if (size == 0) return NtfsOk;
    auto* value = static_cast<std::byte*>(MemAlloc(int32_t(std::min<uint32_t>(size, MaxRecordBytes))));
    if (!value) return ErrNoMemory;
    ReadResidentValue(file, list, 0, size, value);
    uint32_t left = 0;
    const NtfsResult result = ParseAttributeList(file, {value, size}, left);
    MemFree(value);
    // A damaged entry ends the list, as in a list read from clusters: the
    // entries before it and the records' own attributes still make the
    // table.
    return result == ErrNoMemory ? ErrNoMemory : NtfsOk;
  }
  auto* window = static_cast<std::byte*>(MemAlloc(ListWindow));
  if (!window) return ErrNoMemory;
  NtfsResult result = NtfsOk;
  uint64_t remaining = list.DataSize, offset = 0;
  uint32_t pending = 0;
  // Every turn reads at least one byte and, unless the window is full of an
  // entry that does not fit it, consumes what it holds: the loop ends.
  while (remaining > 0) {
    // With 40-byte entries the first 1024 bytes hold 25 entries and 24 bytes of the next. Those 24
    // move to the front of the window, and the next read asks for up to 1000 bytes behind them.
    const auto want = uint32_t(std::min<uint64_t>(ListWindow - pending, remaining));
    if (want == 0) break;  // a full window that holds no whole entry
    IoRequest request{0, reinterpret_cast<uint8_t*>(window + pending), uint16_t(want)};
    // A failed or empty read ends the list without an error; the entries parsed so far stay in the
    // table.
    if (ReadAttrByName(file, AttrAttributeList, {}, offset, request) != NtfsOk || request.Count == 0) break;
    const uint32_t filled = pending + request.Count;
    uint32_t left = 0;
    result = ParseAttributeList(file, {window, filled}, left);
    if (result != NtfsOk) break;
    std::memmove(window, window + (filled - left), left);
    pending = left;
    offset += request.Count;
    remaining -= request.Count;
  }
  MemFree(window);
  // Only a shortage of memory is passed on, since the caller can still build the table from
  // whatever entries were found.
  return result == ErrNoMemory ? ErrNoMemory : NtfsOk;
}

}  // namespace

// ---- Record reads ----

bool CheckFileRecord(NtfsVolume* volume, std::byte* buffer) {
  // The fix-ups change the buffer in place, so a record goes through here once, directly after its
  // read from disk.
  return volume && buffer && ApplyFixups({buffer, volume->MftRecordSize}, FileMagic);
}

NtfsResult ReadMftRecord(NtfsVolume* volume, int64_t number, std::byte* buffer) {
  if (!volume || !volume->SystemFiles || number < 0 || number >= volume->MftRecordCount) return ErrInvalid;
  const uint16_t size = volume->MftRecordSize;
  // Record 0 comes from the volume's copy in memory, which is fixed up already. The other records
  // are read through the $MFT's $DATA. In both cases the buffer must hold the volume's record
  // size.
  if (number == 0) {
    std::memcpy(buffer, volume->Record0, size);
    return NtfsOk;
  }
  IoRequest request{0, reinterpret_cast<uint8_t*>(buffer), size};
  const NtfsResult result = ReadAttrByName(*volume->Mft(), AttrData, {}, uint64_t(number) * size, request);
  if (result != NtfsOk) return result;
  if (request.Count < size) return ErrIo;
  return CheckFileRecord(volume, buffer) ? NtfsOk : ErrBadRecord;
}

// Reads the first 8 bytes to learn the record's size, then the whole record. A `size` of 0 on
// entry accepts any size up to MaxRecordBytes, so the buffer must have room for that much; any
// other value demands exactly that size.
bool ReadFileRecordAtSector(int32_t sector, PhysicalDisk* disk, std::byte* buffer, uint16_t& size, bool uncached) {
  const uint16_t bps = disk->SectorSize;
  if (sector < 0 || sector >= disk->TotalSectors || bps == 0) return false;
  // Uncached reads go sector by sector through a sector buffer of their own.
  std::byte* one = nullptr;
  if (uncached && !(one = static_cast<std::byte*>(MemAlloc(bps)))) return false;
  std::byte head[8] = {};
  if (uncached) {
    // Cleared first, so a sector that cannot be read fails the magic test instead of being judged
    // by stale bytes.
    std::memset(one, 0, bps);
    ReadWriteSectors(2, disk, sector, 1, one);
    std::memcpy(head, one, sizeof head);
  } else {
    ReadDiskBytes(disk, sector, 0, head, sizeof head);
  }
  const RecordBytes in({head, sizeof head});
  // The first 8 bytes end with the update-sequence count, which alone tells the size: a count of 3
  // means 1024 bytes.
  const uint32_t bytes = FixupRecordSize(uint16_t(in.Get(FileRecordHeader::UsaCount)));
  const bool sound = in.Get(FileRecordHeader::Magic) == FileMagic && bytes != 0 && bytes <= MaxRecordBytes &&
                     (size == 0 || bytes == size);
  if (sound && uncached) {
    // The first sector is already in `one` from the look at the header, so reading resumes with
    // the second.
    for (uint32_t at = 0; at < bytes; at += bps) {
      if (at > 0) {
        // A sector that cannot be read leaves zeros, never the last one's bytes.
        std::memset(one, 0, bps);
        ReadWriteSectors(2, disk, int32_t(int64_t(sector) + at / bps), 1, one);
      }
      // With 4096-byte sectors a 1024-byte record ends inside its sector, and only its own bytes
      // may reach the buffer.
      std::memcpy(buffer + at, one, std::min<uint32_t>(bps, bytes - at));
    }
  } else if (sound) {
    ReadDiskBytes(disk, sector, 0, buffer, uint16_t(bytes));
  }
  if (one) MemFree(one);
  if (!sound) return false;
  // Set before the fix-ups are tried, so the caller learns the size even when they fail and the
  // result is false.
  size = uint16_t(bytes);
  // The disk reads are not consulted: the fix-ups decide.
  return ApplyFixups({buffer, bytes}, FileMagic);
}

// ---- Files ----

NtfsResult InitFile(NtfsFile& file, NtfsVolume* volume, int32_t number, int32_t sourceSector, std::byte* record,
                    uint16_t recordSize, bool buildTable) {
  // The old contents are dropped unfreed, so `file` must be closed or new. From here on it owns
  // `record`, which CloseFile frees.
  ResetFile(file);
  file.Volume = volume;
  file.BaseRecord = number;
  file.SourceSector = sourceSector;
  file.Record = record;
  file.RecordSize = recordSize;
  // Must be set before the table is built, because BelongsTo checks extension records against it.
  file.Sequence = uint16_t(RecordBytes({record, recordSize}).Get(FileRecordHeader::SequenceNumber));
  if (buildTable && BuildAttrTable(file) == ErrNoMemory) {
    // Frees the record buffer too, so the caller must not free it after an error. A table built
    // without the list or with some records left out is no error.
    CloseFile(file);
    return ErrNoMemory;
  }
  return NtfsOk;
}

NtfsResult OpenFile(NtfsFile& file, NtfsVolume* volume, int32_t number) {
  ResetFile(file);
  if (!volume) return ErrFailed;
  // An opened $MFT is a copy with blocks of its own, so closing it leaves the volume's file
  // untouched.
  if (number == MftRecordNumber && volume->SystemFiles && volume->Mft()->Record)
    return CloneFile(file, *volume->Mft()) ? NtfsOk : ErrNoMemory;
  auto* buffer = static_cast<std::byte*>(MemAlloc(volume->MftRecordSize));
  if (!buffer) return ErrNoMemory;
  const NtfsResult result = ReadMftRecord(volume, number, buffer);
  if (result != NtfsOk) {
    // The buffer still belongs to this function here; InitFile takes it over only in the last
    // step.
    MemFree(buffer);
    return result;
  }
  return InitFile(file, volume, number, -1, buffer, volume->MftRecordSize, true);
}

bool CloneFile(NtfsFile& dest, const NtfsFile& source) {
  // Done first, so a failed clone leaves `dest` empty and closed.
  ResetFile(dest);
  if (!source.Record) return false;
  NtfsFile copy = source;
  // The plain copy above still points at the source's blocks. They are cleared before anything can
  // fail, so that CloseFile(copy) frees only what the copy owns.
  copy.Attrs = nullptr;
  copy.AttrCount = 0;
  copy.Records = nullptr;
  copy.Record = static_cast<std::byte*>(MemDup(source.Record));
  if (!copy.Record) return false;
  if (source.Attrs && source.AttrCount > 0) {
    // Rounded up to whole steps: 13 entries get room for 16.
    const int room = (source.AttrCount + TableStep - 1) / TableStep * TableStep;
    copy.Attrs = static_cast<NtfsAttr*>(MemAllocLarge(uint32_t(room * sizeof(NtfsAttr))));
    if (!copy.Attrs) {
      CloseFile(copy);
      return false;
    }
    for (int i = 0; i < source.AttrCount;) {
      const NtfsAttr& first = source.Attrs[i];
      // A first fragment is cloned together with its continuations, since they share one name; the
      // loop then skips the whole group.
      const int n = first.Continuation ? 1 : EntriesOf(&first, source.AttrCount - i);
      if (first.Continuation) {
        // An entry without its first fragment: copied as it is, unloaded.
        copy.Attrs[i] = first;
        // The name belongs to another entry in the source, so taking the pointer over would leave
        // two files holding one block.
        copy.Attrs[i].Name = nullptr;
        copy.Attrs[i].NameLength = 0;
        copy.Attrs[i].RecordCopy = nullptr;
        copy.Attrs[i].Runs = nullptr;
        copy.Attrs[i].State = AttrUnloaded;
        copy.Attrs[i].FragmentsLoaded = 0;
        copy.AttrCount = int16_t(i + 1);
      } else if (!CloneAttr(&copy.Attrs[i], &first)) {
        CloseFile(copy);
        return false;
      } else {
        // Counted only once the group is complete: CloseFile after a later failure then frees
        // finished groups and does not touch the unfilled rest of the table.
        copy.AttrCount = int16_t(i + n);
      }
      i += n;
    }
  }
  if (source.Records && source.RecordCount > 0) {
    copy.Records = static_cast<int32_t*>(MemDup(source.Records));
    if (!copy.Records) {
      CloseFile(copy);
      return false;
    }
  }
  // The blocks pass to `dest` with the assignment, so `copy` must not be closed afterwards.
  dest = copy;
  return true;
}

void CloseFile(NtfsFile& file) {
  // A missing record marks a file that is not open, which makes a second close harmless.
  if (!file.Record) return;
  MemFree(file.Record);
  if (file.Records) MemFree(file.Records);
  // Freeing a first fragment also releases its continuations' data and their shared name, so those
  // entries are skipped. This has to happen before the table itself is freed.
  for (NtfsAttr& attr : file.Table())
    if (!attr.Continuation) FreeAttr(attr);
  if (file.Attrs) MemFree(file.Attrs);
  ResetFile(file);
}

// ---- The attribute table ----

NtfsResult InsertAttr(NtfsFile& file, uint32_t type, Utf16Bytes name, int64_t startVcn, int& index, bool& existed,
                      bool exact) {
  existed = false;
  // The new entry goes before the first one that sorts higher, or at the end. `first` becomes the
  // first fragment it continues, if there is one.
  int first = -1, at = file.AttrCount;
  for (int i = 0; i < file.AttrCount; ++i) {
    const NtfsAttr& e = file.Attrs[i];
    const int order = CompareKey(e, type, name, startVcn);
    if (order > 0) {
      at = i;
      break;
    }
    // Without `exact`, an equal entry does not stop the search and the new one lands behind it.
    // That lets a file hold several unnamed $FILE_NAME attributes.
    if (exact && order == 0) {
      existed = true;
      index = i;
      return NtfsOk;
    }
    // Only a start VCN other than 0 can continue an attribute. With an unnamed $DATA at VCN 0 in
    // the table, inserting one at VCN 100 makes it a continuation and raises the first one's
    // fragment count from 1 to 2.
    if (e.Type == type && e.StartVcn == 0 && !e.Continuation && startVcn != 0 && SameName(e, name)) first = i;
  }
  // NameLength has 8 bits, so a longer name is cut to 255 units.
  const std::size_t nameBytes = std::min<std::size_t>(name.size() / 2, 255) * 2;
  std::byte* copy = nullptr;
  if (nameBytes != 0 && first < 0) {
    copy = static_cast<std::byte*>(MemAlloc(int32_t(nameBytes)));
    if (!copy) return ErrNoMemory;
    std::memcpy(copy, name.data(), nameBytes);
  }
  // Room is made before any entry moves, so a failure leaves the table's contents as they were.
  // Growing can move the block: pointers into Attrs held by callers are stale after an insertion.
  if (!RoomForOneMore(file.Attrs, file.AttrCount)) {
    if (copy) MemFree(copy);
    return ErrNoMemory;
  }
  // Entries from `at` on move up by one, and so do their indexes. `first` lies before `at` in the
  // sort order and stays valid.
  std::memmove(&file.Attrs[at + 1], &file.Attrs[at], std::size_t(file.AttrCount - at) * sizeof(NtfsAttr));
  ++file.AttrCount;
  NtfsAttr& e = file.Attrs[at];
  // The slot still holds the bytes of the entry moved up, including pointers that now belong to
  // its new place.
  e = NtfsAttr{};
  e.Type = type;
  e.NameLength = uint8_t(nameBytes / 2);
  e.StartVcn = startVcn;
  if (first >= 0) {
    e.Name = file.Attrs[first].Name;
    e.Continuation = 1;
    e.FragmentCount = 0;
    ++file.Attrs[first].FragmentCount;
  } else {
    e.Name = copy;
    e.FragmentCount = 1;
  }
  index = at;
  return NtfsOk;
}

// Returns first fragments only and, among entries with equal type and name, the first one. `index`
// is left alone when nothing is found.
NtfsAttr* FindAttr(NtfsFile& file, uint32_t type, Utf16Bytes name, int& index) {
  for (int i = 0; i < file.AttrCount; ++i) {
    NtfsAttr& e = file.Attrs[i];
    if (e.Continuation) continue;
    // The table is sorted, so nothing behind a higher type, or a higher name of the same type, can
    // match.
    if (int32_t(e.Type) > int32_t(type)) return nullptr;
    if (e.Type != type) continue;
    const int order = CompareNamesExact(AttrNameOf(e), name);
    if (order > 0) return nullptr;
    if (order == 0) {
      index = i;
      return &e;
    }
  }
  return nullptr;
}

NtfsAttr* FindAndLoadAttr(NtfsFile& file, uint32_t type, Utf16Bytes name, int& index) {
  NtfsAttr* attr = FindAttr(file, type, name, index);
  // An attribute in state AttrChanged is not loaded again, which would replace its unwritten
  // change. After a failed load the reason is in LastLoadError.
  if (attr && attr->State == AttrUnloaded && LoadAttr(file, index) != NtfsOk) return nullptr;
  return attr;
}

NtfsAttr* FindAttrById(NtfsFile& file, int32_t record, uint16_t attrId, int& index) {
  for (int i = 0; i < file.AttrCount; ++i) {
    // Attribute ids are unique only within one FILE record, so the record number has to match as
    // well.
    if (file.Attrs[i].HoldingRecord == record && file.Attrs[i].AttrId == attrId) {
      index = i;
      return &file.Attrs[i];
    }
  }
  return nullptr;
}

NtfsAttr* FirstFragment(NtfsFile& file, int& index) {
  if (index < 0 || index >= file.AttrCount) return nullptr;
  int j = index, steps = 0;
  while (j >= 0 && file.Attrs[j].Continuation) {
    --j;
    ++steps;
  }
  // A first fragment with a count of 3 covers itself and two steps back to it. A continuation
  // farther away belongs to no attribute, and `index` then stays as it was.
  if (j < 0 || steps >= file.Attrs[j].FragmentCount) return nullptr;
  index = j;
  return &file.Attrs[j];
}

NtfsResult SetAttrFromHeader(NtfsAttr& attr, std::span<const std::byte> record, uint16_t offset, uint16_t length) {
  const RecordBytes in(record);
  attr.AttrId = uint16_t(in.Get(AttrHeader::AttrId));
  attr.NonResident = uint8_t(in.Get(AttrHeader::NonResident) & 1);
  attr.Flags = uint16_t(in.Get(AttrHeader::Flags));
  attr.FragmentsLoaded = 0;
  // Pointers are cleared, not freed: a loaded attribute has to be unloaded before this. Type,
  // name, start VCN and the holding record are left to the caller.
  attr.RecordCopy = nullptr;
  attr.Runs = nullptr;
  attr.OffsetInRecord = offset;
  attr.LengthInRecord = length;
  if (!attr.NonResident) {
    const uint64_t valueLength = in.Get(ResidentAttr::ValueLength);
    const uint64_t valueOffset = in.Get(ResidentAttr::ValueOffset);
    attr.ValueOffset = uint16_t(valueOffset);
    attr.DataSize = attr.InitializedSize = valueLength;
    const uint64_t nameEnd = in.Get(AttrHeader::NameLength) ? in.Get(AttrHeader::NameOffset) : 0;
    const uint64_t recordLength = in.Get(AttrHeader::Length);
    // The room up to the end of the attribute record counts as allocated: 5 bytes at offset 24 in
    // a record of 32 give 8. An empty value, or offsets that do not fit together, fall back to the
    // value's length.
    attr.AllocatedSize = valueLength != 0 && nameEnd <= valueOffset && recordLength >= valueOffset
                             ? recordLength - valueOffset
                             : valueLength;
    attr.CompressionUnit = 0;
    attr.Indexed = uint16_t(in.Get(ResidentAttr::Indexed));
  } else {
    attr.AllocatedSize = in.Get(NonResidentAttr::AllocatedSize);
    attr.DataSize = in.Get(NonResidentAttr::DataSize);
    attr.InitializedSize = in.Get(NonResidentAttr::InitializedSize);
    attr.CompressionUnit = uint32_t(in.Get(NonResidentAttr::CompressionUnit));
    attr.TotalRuns = 0;
    attr.RunsInFragment = 0;
  }
  return NtfsOk;
}

// Copies the attribute record of every fragment, each checked against its descriptor, and chains
// their runs onto the first entry. Either all fragments load or none stays loaded.
NtfsResult LoadAttr(NtfsFile& file, int index) {
  if (index < 0 || index >= file.AttrCount) return ErrInvalid;
  NtfsAttr& attr = file.Attrs[index];
  if (attr.State != AttrUnloaded) return NtfsOk;
  // A continuation is loaded only through its first fragment, and an entry that was never placed
  // has no record to read.
  if (attr.Continuation || attr.OffsetInRecord == 0) {
    attr.LastLoadError = ErrInvalid;
    return ErrInvalid;
  }
  std::byte* other = nullptr;
  int32_t otherNumber = -1;
  NtfsResult result = NtfsOk;
  const int fragments = std::max<int>(1, attr.FragmentCount);
  for (int j = 0; j < fragments && result == NtfsOk; ++j) {
    if (index + j >= file.AttrCount) {
      result = ErrInvalid;
      break;
    }
    NtfsAttr& e = file.Attrs[index + j];
    // Fragments must lie directly behind the first one. Names are compared by pointer, as the
    // fragments of one attribute share a single block.
    if (j > 0 && (!attr.NonResident || !e.Continuation || e.Type != attr.Type || e.Name != attr.Name ||
                  e.NameLength != attr.NameLength)) {
      result = ErrInvalid;
      break;
    }
    // The FILE record holding this fragment.
    std::span<const std::byte> holder;
    // The base record is taken from memory, not read again from the disk.
    if (e.HoldingRecord == file.BaseRecord) {
      holder = RecordOf(file);
    } else if (other && e.HoldingRecord == otherNumber) {
      holder = {other, MftRecordBytes(file)};
    } else if (!file.Volume) {
      result = ErrInvalid;
      break;
    } else {
      if (!other) other = static_cast<std::byte*>(MemAlloc(MftRecordBytes(file)));
      if (!other) {
        result = ErrNoMemory;
        break;
      }
      // Until the read succeeds the buffer holds no known record, so it must not pass for the
      // previous one.
      otherNumber = -1;
      result = ReadMftRecord(file.Volume, e.HoldingRecord, other);
      if (result != NtfsOk) break;
      otherNumber = e.HoldingRecord;
      holder = {other, MftRecordBytes(file)};
    }
    const auto record = PlacedRecord(holder, e);
    const RecordBytes in(record);
    const bool resident = in.Get(AttrHeader::NonResident) == 0;
    const int64_t startVcn = resident ? 0 : in.GetSigned(NonResidentAttr::StartVcn);
    // The table may have been filled some time ago, or from the attribute list alone, so the
    // record must still show the same type, id, length, name and start VCN.
    if (record.empty() || !ValidateAttrRecord(record) || in.Get(AttrHeader::Type) != e.Type ||
        in.Get(AttrHeader::AttrId) != e.AttrId || in.Get(AttrHeader::Length) != e.LengthInRecord ||
        CompareNamesExact(AttrName(record), AttrNameOf(e)) != 0 || startVcn != e.StartVcn) {
      result = ErrInvalid;
      break;
    }
    if (j == 0 && !resident && !file.Volume) {
      result = ErrInvalid;
      break;
    }
    // If the first fragment covers VCNs 0-99 and the next claims to start at 80, it is skipped;
    // one fragment loaded out of two then fails the load.
    if (j > 0 && VcnCount(&attr) > e.StartVcn) continue;  // passed over; the count check below refuses it
    auto* copy = static_cast<std::byte*>(MemAlloc(int32_t(record.size())));
    if (!copy) {
      result = ErrNoMemory;
      break;
    }
    std::memcpy(copy, record.data(), record.size());
    if (j == 0) {
      const uint16_t fragmentCount = attr.FragmentCount;
      SetAttrFromHeader(attr, record, e.OffsetInRecord, e.LengthInRecord);
      attr.FragmentCount = fragmentCount;
      // A resident attribute has no runs to chain: the copy of its record, value included, is all
      // it needs.
      if (resident) {
        attr.RecordCopy = copy;
        attr.FragmentsLoaded = 1;
        attr.State = AttrLoaded;
        continue;
      }
      attr.State = AttrLoaded;
    }
    result = AddFragment(&attr, copy);
    // After a success the copy belongs to the fragment; only a refused one is still this
    // function's to free.
    if (result != NtfsOk) MemFree(copy);
  }
  if (other) MemFree(other);
  if (result == NtfsOk && attr.NonResident && attr.FragmentsLoaded != fragments) result = ErrInvalid;
  if (result != NtfsOk) {
    // Takes back the fragments chained before the error, so that a later load starts from nothing.
    if (attr.FragmentsLoaded) ReleaseFragments(&attr);
    attr.State = AttrUnloaded;
    attr.LastLoadError = result;
  }
  return result;
}

// Keeps the descriptor, so the attribute can be loaded again. The state goes to AttrUnloaded even
// from AttrChanged: changes have to be flushed before this.
void UnloadAttr(NtfsAttr& attr) {
  if (attr.FragmentsLoaded) ReleaseFragments(&attr);
  attr.State = AttrUnloaded;
}

void FreeAttr(NtfsAttr& attr) {
  UnloadAttr(attr);
  // Continuations still point at the freed name, so they must be dropped together with their first
  // fragment.
  if (attr.Name && !attr.Continuation) MemFree(attr.Name);
  attr.Name = nullptr;
}

// `dest` needs room for the whole group. Sizes and placement are copied as they are, while name,
// record copies and runs get blocks of their own.
bool CloneAttr(NtfsAttr* dest, const NtfsAttr* source) {
  const int n = EntriesOf(source, std::max<int>(1, source->FragmentCount));
  for (int j = 0; j < n; ++j) {
    dest[j] = source[j];
    dest[j].RecordCopy = nullptr;
    dest[j].Runs = nullptr;
  }
  dest[0].FragmentsLoaded = 0;
  std::byte* name = nullptr;
  if (source->Name) {
    name = static_cast<std::byte*>(MemDup(source->Name));
    // The entries still carry the source's name pointer here. CloneFile has not counted them yet,
    // so its CloseFile does not free that name.
    if (!name) return false;
  }
  for (int j = 0; j < n; ++j) dest[j].Name = name;
  bool ok = true;
  const uint16_t loaded = source->State != AttrUnloaded ? source->FragmentsLoaded : 0;
  uint16_t made = 0;
  // `made` also counts the fragment that failed, because the loop steps on before it tests `ok`.
  // ReleaseFragments then reaches a record copy whose runs could not be duplicated.
  for (; made < loaded && ok; ++made) {
    if (source[made].RecordCopy) {
      dest[made].RecordCopy = static_cast<std::byte*>(MemDup(source[made].RecordCopy));
      ok = dest[made].RecordCopy != nullptr;
    }
    if (ok && source[made].Runs) {
      dest[made].Runs = static_cast<CachedRun*>(MemDup(source[made].Runs));
      ok = dest[made].Runs != nullptr;
    }
  }
  dest[0].FragmentsLoaded = made;
  if (!ok) {
    ReleaseFragments(dest);
    if (name) MemFree(name);
    for (int j = 0; j < n; ++j) dest[j].Name = nullptr;
    return false;
  }
  return true;
}

// ---- Values ----

NtfsResult ReadResidentValue(const NtfsFile&, const NtfsAttr& attr, uint32_t offset, uint32_t count,
                             std::byte* dest) {
  // Copies the part of the range inside the value and fills the rest with zeros: offset 4 and
  // count 16 on a 10-byte value give 6 bytes and 10 zeros, still NtfsOk. Without a loaded copy the
  // result is all zeros and ErrInvalid.
  uint64_t copied = 0;
  if (attr.RecordCopy) {
    const uint64_t size = MemSize(attr.RecordCopy);
    const uint64_t start = uint64_t(attr.ValueOffset) + offset;
    const uint64_t valueEnd = std::min<uint64_t>(size, uint64_t(attr.ValueOffset) + attr.DataSize);
    if (start < valueEnd) copied = std::min<uint64_t>(count, valueEnd - start);
    if (copied) std::memcpy(dest, attr.RecordCopy + start, std::size_t(copied));
  }
  if (copied < count) std::memset(dest + copied, 0, std::size_t(count - copied));
  return attr.RecordCopy ? NtfsOk : ErrInvalid;
}

NtfsResult WriteResidentValue(NtfsFile& file, NtfsAttr& attr, uint32_t offset, uint32_t count,
                              const std::byte* source) {
  // The holding record must be one the file lists as its own; otherwise the change is refused
  // before anything is touched.
  bool held = attr.HoldingRecord == file.BaseRecord;
  for (int i = 0; i < file.RecordCount && !held; ++i) held = file.Records[i] == attr.HoldingRecord;
  if (!held) return ErrUnsupported;
  if (!attr.RecordCopy || attr.NonResident) return ErrInvalid;
  const uint64_t start = uint64_t(attr.ValueOffset) + offset;
  // The value is overwritten in place and never grows, so a range that passes its end is refused
  // whole.
  if (uint64_t(offset) + count > attr.DataSize || start + count > MemSize(attr.RecordCopy)) return ErrInvalid;
  std::memcpy(attr.RecordCopy + start, source, count);
  // Only the copy has changed so far; this state marks it for the next flush.
  attr.State = AttrChanged;
  return NtfsOk;
}

// The buffer must hold file.RecordSize bytes on every path.
NtfsResult ReadRecordOfAttr(NtfsFile& file, const NtfsAttr& attr, std::byte* buffer) {
  if (attr.HoldingRecord == file.BaseRecord) {
    std::memcpy(buffer, file.Record, file.RecordSize);
    return NtfsOk;
  }
  const uint16_t size = MftRecordBytes(file);
  if (size == file.RecordSize) return ReadMftRecord(file.Volume, attr.HoldingRecord, buffer);
  // A file read at a raw sector can have another record size than the
  // volume's records: the buffer gets what fits of the holding record.
  auto* record = static_cast<std::byte*>(MemAlloc(size));
  if (!record) return ErrNoMemory;
  const NtfsResult result = ReadMftRecord(file.Volume, attr.HoldingRecord, record);
  const std::size_t fits = std::min<std::size_t>(size, file.RecordSize);
  std::memcpy(buffer, record, fits);
  // With a file record of 4096 bytes and volume records of 1024, the buffer gets 1024 bytes and
  // 3072 zeros.
  std::memset(buffer + fits, 0, file.RecordSize - fits);
  MemFree(record);
  return result;
}

// Picks by namespace: one with bit 0 set (Win32, or Win32 and DOS in one) wins at once, else DOS
// (2) is preferred to POSIX (0). The caller's buffer needs 1024 bytes and ends up with the chosen
// value.
NtfsAttr* ChooseFileName(NtfsVolume* volume, NtfsFile& file, std::byte* buffer) {
  constexpr uint32_t Room = 1024;
  int chosen = -1;
  uint8_t chosenSpace = 0;
  const auto read = [&](int i) {
    NtfsAttr& attr = file.Attrs[i];
    IoRequest request{0, reinterpret_cast<uint8_t*>(buffer), uint16_t(std::min<uint64_t>(attr.DataSize, Room))};
    return ReadAttrData(volume, &file, attr, 0, request) == NtfsOk;
  };
  for (int i = 0; i < file.AttrCount; ++i) {
    const NtfsAttr& e = file.Attrs[i];
    if (e.Continuation) continue;
    // Unnamed attributes sort before named ones of the same type, so no candidate can follow.
    if (int32_t(e.Type) > int32_t(AttrFileName) || (e.Type == AttrFileName && e.NameLength != 0)) break;
    if (e.Type != AttrFileName || LoadAttr(file, i) != NtfsOk || !read(i)) continue;
    const auto space = uint8_t(RecordBytes({buffer, Room}).Get(FileNameValue::Namespace));
    // With a DOS name followed by a Win32 name, the first is taken for want of another, then
    // replaced, and the search ends.
    if (chosen < 0 || (chosenSpace == 0 && space != 0) || (!(chosenSpace & 1) && (space & 1))) {
      chosen = i;
      chosenSpace = space;
    }
    if (chosenSpace & 1) break;
  }
  if (chosen < 0) return nullptr;
  // The buffer holds the last value read, which can be one that was passed over, as when a POSIX
  // name follows a DOS name.
  read(chosen);
  return &file.Attrs[chosen];
}

void CopyToRequest(IoRequest& request, const std::byte* source, uint32_t count) {
  std::memcpy(request.Buffer, source, count);
  // Only the pointer moves on; setting Count is left to the caller.
  request.Buffer += count;
}

// ---- Building the table ----

NtfsResult AddRecordNumber(NtfsFile& file, int32_t number) {
  // Each number is kept once, so that BuildAttrTable does not walk a record twice when several
  // list entries name it.
  for (int i = 0; i < file.RecordCount; ++i)
    if (file.Records[i] == number) return NtfsOk;
  if (!RoomForOneMore(file.Records, file.RecordCount)) return ErrNoMemory;
  file.Records[file.RecordCount++] = number;
  return NtfsOk;
}

// `length` returns the bytes not consumed at the end of `data`. A caller reading in pieces puts
// them in front of the next piece.
NtfsResult ParseAttributeList(NtfsFile& file, std::span<const std::byte> data, uint32_t& length) {
  std::size_t pos = 0;
  NtfsResult result = NtfsOk;
  while (data.size() - pos >= ListEntryMin) {
    const RecordBytes in(data.subspan(pos));
    const uint64_t entryLength = in.Get(AttrListEntry::Length);
    // Entries are 8-aligned and at least a header long; anything else is a
    // damaged list, which ends here.
    if (entryLength < ListEntryMin || entryLength % 8 != 0) {
      result = ErrInvalid;
      break;
    }
    if (entryLength > data.size() - pos) break;  // goes on behind the data given
    const auto entry = data.subspan(pos, std::size_t(entryLength));
    // Moved on before the checks below, so a skipped entry is not met again.
    pos += std::size_t(entryLength);
    const RecordBytes e(entry);
    const uint64_t number = RecordNumberOf(e.Get(AttrListEntry::Reference));
    const int64_t startVcn = e.GetSigned(AttrListEntry::StartVcn);
    if (number > uint64_t(INT32_MAX) || startVcn < 0) continue;
    // Comes before the name check on purpose of order: an entry with an unusable name is skipped,
    // but its record is still walked later and its attributes enter the table under their own
    // names.
    result = AddRecordNumber(file, int32_t(number));
    if (result != NtfsOk) break;
    const uint64_t nameLength = e.Get(AttrListEntry::NameLength);
    const uint64_t nameOffset = e.Get(AttrListEntry::NameOffset);
    if (nameLength != 0 && (nameOffset >= entryLength || 2 * nameLength > entryLength - nameOffset)) continue;
    const Utf16Bytes name = nameLength ? entry.subspan(std::size_t(nameOffset), std::size_t(2 * nameLength)) : Utf16Bytes();
    int index = 0;
    bool existed = false;
    result = InsertAttr(file, uint32_t(e.Get(AttrListEntry::Type)), name, startVcn, index, existed, false);
    if (result != NtfsOk) break;
    NtfsAttr& attr = file.Attrs[index];
    // Record number and id are what BuildAttrTable finds this entry by. Its offset stays 0, not
    // placed, until the attribute itself is met in that record.
    attr.HoldingRecord = int32_t(number);
    attr.AttrId = uint16_t(e.Get(AttrListEntry::AttrId));
    attr.HoldingSector = -1;
    attr.State = AttrUnloaded;
    attr.LastLoadError = 0;
  }
  length = uint32_t(data.size() - pos);
  return result;
}

NtfsResult BuildAttrTable(NtfsFile& file, bool useList) {
  // The base record has to be entry 0: the walk below takes that one from memory, and
  // RemoveRecordNumber never removes it.
  NtfsResult result = AddRecordNumber(file, file.BaseRecord);
  if (result != NtfsOk) return result;
  const auto base = RecordOf(file);
  int listIndex = -1;
  for (AttrWalk walk(base); useList && !walk.Done(); walk.Next()) {
    const auto attr = walk.Record();
    if (attr.empty()) continue;
    // Attribute records are stored in ascending order of type, so no list can follow a higher one.
    if (RecordBytes(attr).Get(AttrHeader::Type) > AttrAttributeList) break;
    if (!IsAttrListRecord(attr)) continue;
    bool existed = false;
    result = InsertAttr(file, AttrAttributeList, {}, 0, listIndex, existed, false);
    if (result != NtfsOk) return result;
    FillPlacement(file.Attrs[listIndex], file.BaseRecord, file.SourceSector, base, walk.Offset(), attr);
    break;
  }
  // Loaded before the other attributes are entered, because its entries decide which further
  // records are walked. Without a list, or with one that cannot be loaded, only the base record's
  // attributes make the table.
  const NtfsResult listLoad = listIndex >= 0 ? LoadAttr(file, listIndex) : ErrInvalid;
  if (listLoad == ErrNoMemory) return ErrNoMemory;
  const bool fromList = listLoad == NtfsOk;
  if (fromList) {
    result = ReadAttributeList(file, listIndex);
    int index = 0;
    // Looked up again because the list's entries may have been inserted in front of it and shifted
    // its index.
    if (NtfsAttr* list = FindAttr(file, AttrAttributeList, {}, index)) UnloadAttr(*list);
    if (result != NtfsOk) return result;
  }
  std::byte* other = nullptr;
  for (int r = 0; r < file.RecordCount; ++r) {
    const int32_t number = file.Records[r];
    std::span<const std::byte> record = base;
    if (r > 0) {
      if (!other) other = static_cast<std::byte*>(MemAlloc(MftRecordBytes(file)));
      if (!other) {
        result = ErrNoMemory;
        break;
      }
      // An extension record that cannot be read, or that names another
      // file as its base (a stale list on a damaged volume), is none of
      // this file's: its attributes are not adopted and it leaves the
      // record list, so that nothing later frees it with this file.
      if (ReadMftRecord(file.Volume, number, other) != NtfsOk || !BelongsTo({other, MftRecordBytes(file)}, file)) {
        RemoveRecordNumber(file, number);
        // The next number has moved into this place, so the same index is visited again.
        --r;
        continue;
      }
      record = {other, MftRecordBytes(file)};
    }
    for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
      const auto attr = walk.Record();
      if (attr.empty() || IsAttrListRecord(attr)) continue;
      const RecordBytes in(attr);
      const auto type = uint32_t(in.Get(AttrHeader::Type));
      const bool nonResident = in.Get(AttrHeader::NonResident) != 0;
      const int64_t startVcn = nonResident ? in.GetSigned(NonResidentAttr::StartVcn) : 0;
      if (startVcn < 0) continue;
      int index = -1;
      NtfsAttr* found = fromList ? FindAttrById(file, number, uint16_t(in.Get(AttrHeader::AttrId)), index) : nullptr;
      // An entry already placed is not taken twice: a second attribute record with the same id
      // gets an entry of its own.
      if (found && (found->Type != type || found->StartVcn != startVcn || found->OffsetInRecord != 0)) found = nullptr;
      // Attributes the list does not mention are still added, so an incomplete list hides nothing
      // that its records contain.
      if (!found) {
        bool existed = false;
        result = InsertAttr(file, type, AttrName(attr), startVcn, index, existed, false);
        if (result == ErrNoMemory) break;
        if (result != NtfsOk) continue;
      }
      FillPlacement(file.Attrs[index], number, file.SourceSector, record, walk.Offset(), attr);
    }
    if (result == ErrNoMemory) break;
  }
  if (other) MemFree(other);
  return result == ErrNoMemory ? ErrNoMemory : NtfsOk;
}
