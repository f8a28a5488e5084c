// Folder entry refresh and folder index repair.
#include "ntfs/FolderRepair.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "ntfs/AttrSize.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/DuplicatedInfo.h"
#include "ntfs/FlushFile.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/IndexEntryBuilding.h"
#include "ntfs/IndexInsertion.h"
#include "ntfs/IndexNodeEdit.h"
#include "ntfs/IndexNodeWrite.h"
#include "ntfs/IndexRemoval.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

constexpr uint32_t RecordHeadBytes = 32;
// The smallest bitmap value created for a folder that has none: 8 bytes, enough bits for 64 index
// blocks.
constexpr uint32_t BitmapMinimum = 8;

bool IsName(const NtfsAttr& e) { return e.Type == AttrFileName && !e.Continuation && e.NameLength == 0; }

// The parent record number of a loaded $FILE_NAME, or -1.
int64_t ParentOf(NtfsFile& file, NtfsAttr& attr) {
  // Only the first 8 bytes, the parent reference, are read, but a value too short to be a whole
  // $FILE_NAME is refused first.
  std::byte head[8] = {};
  if (attr.NonResident || attr.DataSize < FileNameValue::MinSize ||
      ReadResidentValue(file, attr, 0, sizeof head, head) != NtfsOk)
    return -1;
  return int64_t(RecordNumberOf(RecordBytes(head).Get(FileNameValue::ParentReference)));
}

int32_t Percent64(int64_t part, int64_t total) {
  // Both values are clamped before they are narrowed, so that a large one cannot wrap to a
  // negative number.
  return Percent(int32_t(std::min<int64_t>(part, INT32_MAX)), int32_t(std::min<int64_t>(total, INT32_MAX)));
}

// Writes `count` bytes of `bytes` at `offset` of the loaded attribute.
NtfsResult WriteAll(NtfsFile& file, NtfsAttr& attr, uint64_t offset, std::byte* bytes, uint32_t count) {
  // The request's count is 16 bits wide, so `count` must not exceed 65535. Larger values have to
  // be written in pieces, as EmptyBlocks does for the bitmap. A write that stores fewer bytes than
  // asked counts as ErrIo.
  IoRequest io{1, reinterpret_cast<uint8_t*>(bytes), uint16_t(count)};
  const NtfsResult result = WriteAttrData(file.Volume, &file, attr, offset, io);
  return result != NtfsOk ? result : io.Count != count ? ErrIo : NtfsOk;
}

// The emptied root: written over the old value, which is cut to it, or
// added when the folder has none.
NtfsResult EmptyRoot(NtfsFile& folder) {
  std::byte value[EmptyIndexRootSize];
  BuildEmptyIndexRoot(*folder.Volume, value);
  int index = 0;
  if (FindAndLoadAttr(folder, AttrIndexRoot, I30Name, index)) {
    // The new value goes in before the size is cut, so a failed write leaves the attribute's size
    // as it was.
    NtfsResult result = WriteAll(folder, folder.Attrs[index], 0, value, EmptyIndexRootSize);
    if (result != NtfsOk) return result;
    return SetAttrSize(folder, folder.Attrs[index], EmptyIndexRootSize);
  }
  NtfsAttr* attr = nullptr;
  return AddResidentAttr(folder, AttrIndexRoot, I30Name, value, EmptyIndexRootSize, attr) == NtfsOk ? NtfsOk
                                                                                                    : ErrInvalid;
}

// Every block of the allocation rewritten empty, and its bitmap cleared.
NtfsResult EmptyBlocks(NtfsFile& folder) {
  NtfsVolume& vol = *folder.Volume;
  const uint32_t blockSize = vol.IndexRecordSize;
  // A block size of 0 would divide by zero below, and 0 VCN units would place every block at VCN
  // 0.
  if (blockSize == 0 || blockSize > UINT16_MAX || vol.IndexVcnUnits == 0) return ErrInvalid;
  int index = 0;
  NtfsAttr* allocation = FindAndLoadAttr(folder, AttrIndexAllocation, I30Name, index);
  if (!allocation) return ErrInvalid;
  // A partial block at the end is dropped: with 4096-byte blocks, 10000 bytes become 8192, which
  // is 2 blocks. The descriptor is marked changed because FlushFile stores sizes only from changed
  // descriptors.
  const uint64_t whole = allocation->DataSize / blockSize * blockSize;
  if (whole != allocation->DataSize) {
    allocation->DataSize = whole;
    allocation->InitializedSize = std::min(allocation->InitializedSize, whole);
    allocation->State = AttrChanged;
  }
  const uint64_t blocks = whole / blockSize;
  NtfsResult result = NtfsOk;
  int bi = 0;
  if (NtfsAttr* bitmap = FindAndLoadAttr(folder, AttrBitmap, I30Name, bi)) {
    const uint64_t size = bitmap->DataSize;
    auto* zeros = static_cast<std::byte*>(MemAlloc(1024));
    if (!zeros) {
      result = ErrNoMemory;
    } else {
      std::memset(zeros, 0, 1024);
      // Cleared in pieces of at most 1024 bytes: a bitmap of 2500 bytes takes writes of 1024, 1024
      // and 452. A failed piece is remembered while the rest are still cleared.
      for (uint64_t at = 0; at < size; at += 1024) {
        const NtfsResult r = WriteAll(folder, folder.Attrs[bi], at, zeros, uint32_t(std::min<uint64_t>(1024, size - at)));
        if (r != NtfsOk) result = r;
      }
      MemFree(zeros);
    }
  } else {
    // One bit for each block, rounded up to whole bytes and then to the minimum: 100 blocks need
    // 13 bytes, while 3 blocks need 1 and get 8.
    const uint64_t bytes = std::max<uint64_t>((blocks + 7) / 8, BitmapMinimum);
    if (bytes > uint64_t(MaxMemBlock)) return ErrUnsupported;
    auto* zeros = static_cast<std::byte*>(MemAlloc(int32_t(bytes)));
    if (!zeros) return ErrNoMemory;
    std::memset(zeros, 0, std::size_t(bytes));
    NtfsAttr* attr = nullptr;
    const NtfsResult added = AddResidentAttr(folder, AttrBitmap, I30Name, zeros, uint32_t(bytes), attr);
    MemFree(zeros);
    if (added != NtfsOk) return added;
  }
  auto* block = static_cast<std::byte*>(MemAlloc(int32_t(blockSize)));
  if (!block) return ErrNoMemory;
  for (uint64_t n = 0; n < blocks; ++n) {
    const std::span<std::byte> b(block, blockSize);
    const auto vcn = int64_t(n * vol.IndexVcnUnits);
    // The one buffer serves all blocks and is set up anew each time, because a block's header
    // depends on its VCN. With 8 units to a block the VCNs run 0, 8, 16. A block that fails to
    // write does not stop the others.
    InitIndexBlock(b, vol, vcn);
    const NtfsResult r = WriteIndexNode(folder, vcn, vol.IndexVcnUnits, blockSize, b, NodeUsed(b, vcn));
    if (r != NtfsOk) result = r;
  }
  MemFree(block);
  return result;
}

}  // namespace

// Builds one set of duplicated information from the file, then for each of its names opens the
// parent folder, replaces the entry there and flushes that folder. A name that fails is skipped
// over and the last error is returned, so an error does not mean that no folder was refreshed.
NtfsResult RefreshFolderEntries(NtfsFile& file) {
  if (!file.Volume) return ErrFailed;
  DuplicatedInfo info;
  BuildDuplicatedInfo(file, info);
  int first = 0;
  if (!FindAndLoadAttr(file, AttrFileName, {}, first)) return ErrInvalid;
  NtfsResult result = NtfsOk;
  // The names are taken as one unbroken run of $FILE_NAME descriptors, so the loop ends at the
  // first descriptor of another type.
  for (int i = first; i < file.AttrCount && file.Attrs[i].Type == AttrFileName; ++i) {
    if (!IsName(file.Attrs[i])) continue;
    const bool wasLoaded = file.Attrs[i].State != AttrUnloaded;
    if (const NtfsResult r = LoadAttr(file, i); r != NtfsOk) {
      result = r;
      continue;
    }
    const int64_t parent = ParentOf(file, file.Attrs[i]);
    NtfsFile folder;
    // OpenFile takes a 32-bit record number. A parent that is unknown (-1) or too large is refused
    // here rather than cut down to the number of some other record.
    NtfsResult r = parent < 0 || parent > INT32_MAX ? ErrInvalid : OpenFile(folder, file.Volume, int32_t(parent));
    if (r == NtfsOk) {
      std::byte* entry = BuildIndexEntry(file, file.Attrs[i], &info);
      if (!entry) {
        CloseFile(folder);
        return ErrNoMemory;
      }
      r = UpdateNameInFolder(folder, {entry, MemSize(entry)});
      MemFree(entry);
      if (r == NtfsOk) r = FlushFile(folder);
    }
    CloseFile(folder);
    // Puts the descriptor back as it was found. One that was loaded before the call stays loaded,
    // and one in the changed state is kept because its copy is not yet on disk.
    if (!wasLoaded && file.Attrs[i].State == AttrLoaded) UnloadAttr(file.Attrs[i]);
    if (r != NtfsOk) result = r;
  }
  return result;
}

// Empties the root first, then the blocks, and only then enters the names again from the MFT, so
// that no old entry is left to meet a new one. A failure on the root ends the repair at once.
NtfsResult RepairFolderIndex(NtfsFile& folder) {
  if (!folder.Volume || !folder.Record) return ErrInvalid;
  NtfsResult result = EmptyRoot(folder);
  if (result != NtfsOk) return result;
  int index = 0;
  if (FindAttr(folder, AttrIndexAllocation, I30Name, index)) {
    result = EmptyBlocks(folder);
    // These two errors stop the repair before any name is entered again. Other errors, such as a
    // block that could not be written, are kept for the result while the rebuild goes on.
    if (result == ErrNoMemory || result == ErrUnsupported) return result;
  }
  if (const NtfsResult rebuilt = ReindexFromMft(folder); rebuilt != NtfsOk) result = rebuilt;
  const std::span<std::byte> header(folder.Record, folder.RecordSize);
  // Changes only the record in memory. It reaches the disk when the base record is next written,
  // which is not done here.
  PutField(header, FileRecordHeader::Flags, RecordBytes(header).Get(FileRecordHeader::Flags) | FileRecordHeader::FlagFolder);
  return result;
}

// Finds the folder's files without using its index: each MFT record's header is read, the likely
// ones are opened, and every name whose parent is this folder is entered. A record that fails is
// passed over, so one bad record does not cost the folder its other files; the last error is
// returned.
NtfsResult ReindexFromMft(NtfsFile& folder) {
  NtfsVolume* vol = folder.Volume;
  if (!vol || !vol->Mft()) return ErrInvalid;
  const int32_t count = vol->MftRecordCount;
  const uint16_t size = vol->MftRecordSize;
  NtfsResult result = NtfsOk;
  for (int32_t r = 0; r < count; ++r) {
    ShowMessageLineF("mft record: %ld  %ld%%", FormatArgs().Push32(uint32_t(r)).Push32(uint32_t(Percent64(r, count))));
    // The header is read raw, without fix-ups. That is enough here, since the first word they
    // replace is at offset 510, far behind these 32 bytes.
    std::byte head[RecordHeadBytes] = {};
    IoRequest io{0, reinterpret_cast<uint8_t*>(head), RecordHeadBytes};
    // The record number is widened before it is multiplied: record 5000000 of 1024 bytes starts at
    // 5120000000, beyond 32 bits.
    NtfsResult e = ReadAttrByName(*vol->Mft(), AttrData, {}, uint64_t(r) * size, io);
    if (e == NtfsOk && io.Count != RecordHeadBytes) e = ErrIo;
    if (e != NtfsOk) {
      result = e;
      continue;
    }
    const RecordBytes in(head);
    // Records never written, free ones, and extension records (no links)
    // name no file.
    if (in.Get(FileRecordHeader::Magic) != FileMagic || in.Get(FileRecordHeader::HardLinks) == 0 ||
        !(in.Get(FileRecordHeader::Flags) & FileRecordHeader::FlagInUse))
      continue;
    NtfsFile file;
    if ((e = OpenFile(file, vol, r)) != NtfsOk) {
      result = e;
      continue;
    }
    DuplicatedInfo info;
    if (BuildDuplicatedInfo(file, info)) {
      int first = 0;
      FindAttr(file, AttrFileName, {}, first);
      for (int i = first; i < file.AttrCount && file.Attrs[i].Type == AttrFileName; ++i) {
        if (!IsName(file.Attrs[i])) continue;
        if ((e = LoadAttr(file, i)) != NtfsOk) {
          result = e;
          continue;
        }
        // Each name is tested by itself, so a file with two names in this folder gets two entries,
        // and its names in other folders are left alone. ParentOf gives -1 for an unreadable name,
        // which matches no folder.
        if (ParentOf(file, file.Attrs[i]) == folder.BaseRecord &&
            (e = AddNameToFolder(folder, file, file.Attrs[i], &info, IndexMatch::Exact)) != NtfsOk)
          result = e;
        UnloadAttr(file.Attrs[i]);
      }
    }
    CloseFile(file);
  }
  // The closing line is shown only when every step succeeded; after an error the last progress
  // line stays.
  if (result == NtfsOk) ShowMessageLine(" 100%");
  return result;
}
