// The NTFS object openers and their sector fallbacks.
#include "ntfsui/NtfsObjectOpeners.h"

#include <algorithm>

#include "disk/PhysicalDisk.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/ReverseLookups.h"
#include "ntfsui/NtfsStreamContext.h"
#include "ntfsui/NtfsVolumeLocator.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/HexTextView.h"

namespace {

// The largest FILE record read at a raw sector.
constexpr uint32_t MaxRawRecord = 32768;

uint32_t Clamp32(uint64_t n) { return uint32_t(std::min<uint64_t>(n, UINT32_MAX)); }

// Finds and loads the attribute (type, name) of the file: its index, or -1
// when the file has none or it cannot be loaded. A load that fails for
// memory is an error (false): the object would silently miss a part.
bool FindPartner(NtfsFile& file, uint32_t type, Utf16Bytes name, int& index) {
  index = -1;
  int found = -1;
  if (!FindAttr(file, type, name, found)) return true;
  const NtfsResult result = LoadAttr(file, found);
  if (result == ErrNoMemory) return false;
  if (result == NtfsOk) index = found;
  return true;
}

// The $INDEX_ROOT or $INDEX_ALLOCATION that pairs with entry `index`; on
// return `main` and `companion` are the indexes of the root-first pair
// (companion -1 without one). Other attributes stay alone. A partner
// damaged on the disk is left out; false when memory ran short.
bool PairIndex(NtfsFile& file, int index, int& main, int& companion) {
  main = index;
  companion = -1;
  const uint32_t type = file.Attrs[index].Type;
  const Utf16Bytes name = AttrNameOf(file.Attrs[index]);
  int other = -1;
  if (type == AttrIndexAllocation) {
    if (!FindPartner(file, AttrIndexRoot, name, other)) return false;
    if (other >= 0) {
      main = other;
      companion = index;
    }
  } else if (type == AttrIndexRoot) {
    if (!FindPartner(file, AttrIndexAllocation, name, other)) return false;
    companion = other;
  }
  return true;
}

}  // namespace

bool InitStreamDescriptor(NtfsVolume* volume, PhysicalDisk* disk, NtfsFile& file, int attrIndex,
                          int companionIndex, ObjectDescriptor& d) {
  if (!disk || disk->SectorSize == 0 || !file.Record || attrIndex < 0 || attrIndex >= file.AttrCount) return false;
  NtfsAttr& attr = file.Attrs[attrIndex];
  if (attr.State == AttrUnloaded) return false;
  if (!attr.NonResident ? attr.DataSize == 0 : VcnCount(&attr) == 0) return false;
  const NtfsAttr* companion = companionIndex >= 0 && companionIndex < file.AttrCount ? &file.Attrs[companionIndex] : nullptr;
  // A non-resident attribute is only ever loaded through a volume.
  if ((attr.NonResident || companion) && !volume) return false;

  const uint64_t ss = disk->SectorSize;
  const uint64_t frs = file.RecordSize;
  const uint64_t rootSectors = (frs + ss - 1) / ss;
  bool rootFirst = false;
  uint64_t recordSize = ss, records = 0, sectors = 0;
  if (companion) {
    const uint64_t n = uint64_t(VcnCount(companion));
    rootFirst = true;
    recordSize = volume->IndexRecordSize;
    records = (recordSize ? n * volume->BytesPerCluster / recordSize : 0) + 1;
    sectors = n * volume->SectorsPerCluster + rootSectors;
  } else if (!attr.NonResident) {
    recordSize = frs;
    records = 1;
    sectors = rootSectors;
  } else {
    const uint64_t n = uint64_t(VcnCount(&attr));
    sectors = n * volume->SectorsPerCluster;
    const bool mftData = attr.Type == AttrData && attr.NameLength == 0 &&
                         (file.BaseRecord == MftRecordNumber || file.BaseRecord == MftMirrRecordNumber);
    // An allocation without its root still shows one INDX block a record.
    if (mftData) recordSize = volume->MftRecordSize;
    if (attr.Type == AttrIndexAllocation) recordSize = volume->IndexRecordSize;
    records = recordSize ? n * volume->BytesPerCluster / recordSize : 0;
  }
  if (recordSize == 0 || recordSize > MaxMemBlock) return false;

  InitDescriptor(d, nullptr, disk, ObjectKind::Stream);
  auto* stream = new NtfsStreamContext(volume, disk, file, uint16_t(attrIndex),
                                       int16_t(companion ? companionIndex : -1));
  if (!stream) {
    FreeDescriptor(d);
    return false;
  }
  stream->Fields.RootFirst = rootFirst;
  stream->Fields.RecordSize = uint32_t(recordSize);
  stream->Fields.RecordCount = Clamp32(records);
  stream->Fields.SectorCount = Clamp32(sectors);
  d.Stream = stream;
  if (!stream->Attr()->NonResident && !rootFirst) {
    d.CursorOffset = int32_t(stream->Attr()->OffsetInRecord) + stream->Attr()->ValueOffset;
    d.CursorItem = -1;
  }
  d.ViewKind = ViewKind::None;
  return true;
}

bool OpenAttributeObject(NtfsVolume* volume, PhysicalDisk* disk, NtfsFile& file, uint32_t type, Utf16Bytes name,
                         ObjectDescriptor& d) {
  int index = -1;
  if (!FindAndLoadAttr(file, type, name, index)) return false;
  int main = index, companion = -1;
  if (volume && !PairIndex(file, index, main, companion)) return false;
  return InitStreamDescriptor(volume, disk, file, main, companion, d);
}

bool OpenAttributeByIdObject(NtfsVolume* volume, PhysicalDisk* disk, NtfsFile& file, int32_t holdingRecord,
                             uint16_t attributeId, ObjectDescriptor& d, bool pair) {
  int index = -1;
  if (!FindAttrById(file, holdingRecord, attributeId, index) || !FirstFragment(file, index)) return false;
  if (LoadAttr(file, index) != NtfsOk) return false;
  int main = index, companion = -1;
  // Joining needs the volume: an allocation is only ever loaded through one.
  if (pair && volume && !PairIndex(file, index, main, companion)) return false;
  return InitStreamDescriptor(volume, disk, file, main, companion, d);
}

bool OpenRecordAttributeObject(NtfsVolume* volume, int32_t record, uint32_t type, Utf16Bytes name,
                               ObjectDescriptor& d) {
  if (!volume) return false;
  NtfsFile file;
  if (OpenFile(file, volume, record) != NtfsOk) {
    CloseFile(file);
    return false;
  }
  if (OpenAttributeObject(volume, volume->Disk, file, type, name, d)) return true;
  CloseFile(file);
  return false;
}

bool OpenAttributeAtSectorObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t sector, uint32_t type,
                                 Utf16Bytes name, ObjectDescriptor& d) {
  if (!disk || disk->SectorSize == 0 || sector < 0 || sector >= disk->TotalSectors) return false;
  std::byte word[2] = {};
  if (ReadDiskBytes(disk, sector, FileRecordHeader::UsaCount.Offset, word, sizeof word) != 0) return false;
  // The update-sequence count gives the record's size: one fix-up for each
  // 512 bytes, at most a 32 KiB record.
  const auto count = uint16_t(RecordBytes(word).U16(0));
  if (count <= 1 || count > MaxRawRecord / FixupStride + 1) return false;
  uint16_t size = uint16_t(FixupRecordSize(count));
  auto* buffer = static_cast<std::byte*>(MemAlloc(size));
  if (!buffer) return false;
  if (!ReadFileRecordAtSector(sector, disk, buffer, size, false)) {
    MemFree(buffer);
    return false;
  }
  NtfsFile file;
  // The file takes the buffer over, also when it fails for memory.
  if (InitFile(file, volume, -1, sector, buffer, size, true) != NtfsOk) return false;
  if (OpenAttributeObject(volume, disk, file, type, name, d)) return true;
  CloseFile(file);
  return false;
}

void InitVolumeSectorDescriptor(NtfsVolume* volume, PhysicalDisk* disk, int32_t sector, ObjectDescriptor& d) {
  InitDescriptor(d, PublishedVolumeLocator(volume), disk, ObjectKind::SectorRange);
  if (volume && sector >= volume->StartSector && int64_t(sector) < int64_t(volume->StartSector) + volume->TotalSectors) {
    d.Range.FirstSector = volume->StartSector;
    d.Range.SectorCount = volume->TotalSectors;
    d.CursorRecord = sector - volume->StartSector;
  } else {
    d.Range.FirstSector = 0;
    d.Range.SectorCount = disk ? disk->TotalSectors : 0;
    d.CursorRecord = sector;
  }
}

bool OpenMftRecordObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t record, int32_t fallbackSector,
                         ObjectDescriptor& d) {
  if (record != -1) {
    // A record the MFT does not hold never falls back to a sector.
    if (!volume || !volume->SystemFiles || record < 0 || record >= volume->MftRecordCount) return false;
    if (OpenRecordAttributeObject(volume, MftRecordNumber, AttrData, {}, d)) {
      d.CursorRecord = record;
      d.ViewKind = ViewKind::MftRecord;
      return true;
    }
  }
  if (fallbackSector == -1) return false;
  InitVolumeSectorDescriptor(volume, disk, fallbackSector, d);
  d.ViewKind = ViewKind::MftRecord;
  return true;
}

bool OpenDataObject(NtfsVolume* volume, int32_t record, ObjectDescriptor& d) {
  if (!OpenRecordAttributeObject(volume, record, AttrData, {}, d)) return false;
  d.ViewKind = DefaultViewKind;
  return true;
}

bool OpenDataAtSectorObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t sector, ObjectDescriptor& d) {
  if (!OpenAttributeAtSectorObject(volume, disk, sector, AttrData, {}, d)) return false;
  d.ViewKind = DefaultViewKind;
  return true;
}

namespace {

// The last resort of the openers given a record and a sector: the record
// through the MFT, or the FILE record at the sector. A volume without a
// usable MFT refuses the record number at once; the known sector then
// still shows the record.
bool OpenRecordOrSector(NtfsVolume* volume, PhysicalDisk* disk, int32_t record, int32_t sector,
                        ObjectDescriptor& d) {
  const bool noMft = !volume || !volume->SystemFiles;
  return OpenMftRecordObject(volume, disk, noMft ? -1 : record, sector, d);
}

}  // namespace

bool OpenFileDataObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t record, int32_t sector,
                        ObjectDescriptor& d) {
  if ((sector != -1 && OpenAttributeAtSectorObject(volume, disk, sector, AttrData, {}, d)) ||
      (record != -1 && OpenRecordAttributeObject(volume, record, AttrData, {}, d))) {
    d.ViewKind = DefaultViewKind;
    return true;
  }
  return OpenRecordOrSector(volume, disk, record, sector, d);
}

bool OpenDirectoryObject(NtfsVolume* volume, int32_t record, ObjectDescriptor& d) {
  if (!OpenRecordAttributeObject(volume, record, AttrIndexAllocation, I30Name, d) &&
      !OpenRecordAttributeObject(volume, record, AttrIndexRoot, I30Name, d))
    return false;
  // Record 0: the MFT record with the root, when there is an allocation.
  d.CursorItem = 0;
  d.ViewKind = ViewKind::NtfsDirectory;
  return true;
}

bool OpenFolderObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t record, int32_t sector,
                      ObjectDescriptor& d) {
  if (record != -1 && volume && volume->SystemFiles && OpenDirectoryObject(volume, record, d)) return true;
  if (sector != -1 && (OpenAttributeAtSectorObject(volume, disk, sector, AttrIndexAllocation, I30Name, d) ||
                       OpenAttributeAtSectorObject(volume, disk, sector, AttrIndexRoot, I30Name, d))) {
    d.ViewKind = ViewKind::NtfsDirectory;
    return true;
  }
  return OpenRecordOrSector(volume, disk, record, sector, d);
}

bool OpenFolderEntryObject(NtfsVolume* volume, int32_t folderRecord, Utf16Bytes name, ObjectDescriptor& d) {
  if (!volume) return false;
  NtfsFile folder;
  if (OpenFile(folder, volume, folderRecord) != NtfsOk) {
    CloseFile(folder);
    return false;
  }
  int32_t node = 0, ordinal = 0;
  int index = -1;
  if (!LocateNameInFolder(folder, name, node, ordinal)) {
    CloseFile(folder);
    return false;
  }
  const uint32_t type = FindAndLoadAttr(folder, AttrIndexAllocation, I30Name, index) ? AttrIndexAllocation : AttrIndexRoot;
  if (!OpenAttributeObject(volume, volume->Disk, folder, type, I30Name, d)) {
    CloseFile(folder);
    return false;
  }
  d.CursorRecord = node;
  d.CursorItem = ordinal + 1;
  d.ViewKind = ViewKind::NtfsDirectory;
  return true;
}

bool OpenEntryInParentObject(NtfsVolume* volume, int32_t record, ObjectDescriptor& d) {
  if (!volume) return false;
  NtfsFile file;
  if (OpenFile(file, volume, record) != NtfsOk) {
    CloseFile(file);
    return false;
  }
  // The preferred $FILE_NAME: its parent and its name, copied out before
  // the file is closed.
  std::byte value[1024] = {};
  const NtfsAttr* chosen = ChooseFileName(volume, file, value);
  const RecordBytes in({value, chosen ? std::size_t(std::min<uint64_t>(chosen->DataSize, sizeof value)) : 0});
  const uint64_t parent = in.Get(FileNameValue::ParentReference);
  const uint64_t units = in.Get(FileNameValue::NameLength);
  const std::span<const std::byte> name = in.Bytes(FileNameValue::Name.Offset, 2 * units);
  CloseFile(file);
  if (!chosen || in.Fault()) return false;
  return OpenFolderEntryObject(volume, int32_t(uint32_t(parent)), name, d);
}

bool OpenRecordRefObject(PhysicalDisk* disk, const NtfsFile& file, ObjectDescriptor& d) {
  return OpenMftRecordObject(file.Volume, disk, file.BaseRecord, file.SourceSector, d);
}

bool OpenStreamRecordRef(const ObjectDescriptor& stream, ObjectDescriptor& slot) {
  const NtfsStreamContext* context = NtfsStreamOf(stream);
  return context && OpenRecordRefObject(stream.Disk, context->Fields.File, slot);
}

void InstallNtfsRecordRefOpener() { SetRecordRefOpener(OpenStreamRecordRef); }
