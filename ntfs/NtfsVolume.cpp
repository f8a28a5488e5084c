// Mount and unmount, and transfers at a cluster position.
#include "ntfs/NtfsVolume.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/UpcaseTable.h"

namespace {

// Units per record: the quotient when a record holds whole clusters, else
// minus the halvings that bring the record size down to 1.
int32_t UnitsPerRecord(uint32_t recordSize, uint32_t bytesPerCluster) {
  if (bytesPerCluster != 0 && recordSize / bytesPerCluster != 0) return int32_t(recordSize / bytesPerCluster);
  int32_t halvings = 0;
  for (uint32_t n = recordSize; n > 1; n >>= 1) ++halvings;
  return -halvings;
}

// The records of $MFT's data: its data size, but no more than the runs map
// (up to the last run that has clusters), over the record size. A damaged
// data size cannot make a walk over the MFT go on for records that no
// cluster holds.
int32_t MftRecordsOf(const NtfsVolume& v, const NtfsAttr* data) {
  if (v.MftRecordSize == 0) return 0;
  if (!data->NonResident) return int32_t(std::min<uint64_t>(data->DataSize / v.MftRecordSize, INT32_MAX));
  int64_t mappedEnd = 0;
  for (int f = data->FragmentsLoaded - 1; f >= 0 && mappedEnd == 0; --f) {
    const NtfsAttr& frag = data[f];
    for (uint32_t r = frag.RunsInFragment; r-- > 0;) {
      if (frag.Runs[r].Lcn >= 0) {
        mappedEnd = frag.Runs[r + 1].Vcn;
        break;
      }
    }
  }
  const uint64_t bpc = v.BytesPerCluster;
  const uint64_t mapped =
      bpc != 0 && uint64_t(mappedEnd) > UINT64_MAX / bpc ? UINT64_MAX : uint64_t(mappedEnd) * bpc;
  return int32_t(std::min<uint64_t>(std::min(data->DataSize, mapped) / v.MftRecordSize, INT32_MAX));
}

// A FILE record buffer holding a copy of record 0.
std::byte* Record0Copy(const NtfsVolume& v) { return static_cast<std::byte*>(MemDup(v.Record0)); }

// $MFT with an attribute list keeps later extents of its $DATA in extension
// records, which can only be read through $MFT itself. The handle is first
// built from record 0 alone (its own extent reaches the extension records of
// any volume that NTFS has made, as they come early in the MFT), and $MFT is
// then opened again through it. When that fails, the records of the first
// extent are still readable.
NtfsResult OpenMftThroughItsFirstExtent(NtfsVolume& v, NtfsFile& mft) {
  NtfsFile first;
  std::byte* record = Record0Copy(v);
  if (!record) return ErrNoMemory;
  if (InitFile(first, &v, MftRecordNumber, -1, record, v.MftRecordSize, false) != NtfsOk ||
      BuildAttrTable(first, false) == ErrNoMemory) {
    CloseFile(first);
    return ErrNoMemory;
  }
  int index = 0;
  const NtfsAttr* data = FindAndLoadAttr(first, AttrData, {}, index);
  if (!data) {
    const NtfsResult result = first.Attrs && index < first.AttrCount && first.Attrs[index].LastLoadError
                                  ? first.Attrs[index].LastLoadError
                                  : ErrInvalid;
    CloseFile(first);
    return result;
  }
  const int32_t reached = MftRecordsOf(v, data);
  CloseFile(mft);
  mft = first;
  v.MftRecordCount = reached;
  NtfsFile whole;
  record = Record0Copy(v);
  if (record && InitFile(whole, &v, MftRecordNumber, -1, record, v.MftRecordSize, true) == NtfsOk &&
      FindAndLoadAttr(whole, AttrData, {}, index)) {
    CloseFile(mft);
    mft = whole;
  } else {
    CloseFile(whole);
    ShowMessageLine("MFT extension records could not be read");
  }
  return NtfsOk;
}

}  // namespace

void InitVolume(NtfsVolume& v, const NtfsVolumeParams& p) {
  const uint32_t types[] = {AttrStandardInformation, AttrAttributeList,   AttrFileName, AttrData,
                            AttrIndexRoot,           AttrIndexAllocation, AttrBitmap};
  std::copy(std::begin(types), std::end(types), v.AttrTypes);
  v.StartSector = p.StartSector;
  v.BytesPerSector = p.BytesPerSector;
  v.SectorsPerCluster = p.SectorsPerCluster;
  v.BytesPerCluster = uint32_t(p.BytesPerSector) * p.SectorsPerCluster;
  v.MftRecordSize = uint16_t(p.MftRecordSize);
  v.ClustersPerMftRecord = UnitsPerRecord(v.MftRecordSize, v.BytesPerCluster);
  v.IndexRecordSize = uint32_t(p.IndexRecordSize);
  v.ClustersPerIndexRecord = UnitsPerRecord(v.IndexRecordSize, v.BytesPerCluster);
  v.IndexVcnUnits = uint16_t(v.ClustersPerIndexRecord > 0 ? v.ClustersPerIndexRecord
                             : p.BytesPerSector ? v.IndexRecordSize / p.BytesPerSector
                                                : 0);
  v.TotalSectors = p.TotalSectors;
  v.MftCluster = p.MftCluster != 0 ? p.MftCluster : p.MftMirrCluster;
  v.Record0 = nullptr;
  v.SystemFiles = v.MftMirr = v.Bitmap = nullptr;
  v.Upcase = nullptr;
  v.MftRecordCount = 0;
}

NtfsResult LoadSystemFiles(NtfsVolume& v) {
  v.MftRecordCount = 1;
  auto* block = static_cast<NtfsFile*>(MemAlloc(int32_t(3 * sizeof(NtfsFile))));
  NtfsResult result = ErrNoMemory;
  if (block) {
    for (int i = 0; i < 3; ++i) new (&block[i]) NtfsFile;
    v.SystemFiles = block;
    result = OpenFile(block[0], &v, MftRecordNumber);
    int index = 0, list = 0;
    const NtfsAttr* data = result == NtfsOk ? FindAndLoadAttr(block[0], AttrData, {}, index) : nullptr;
    if (result == NtfsOk && !data && FindAttr(block[0], AttrAttributeList, {}, list)) {
      result = OpenMftThroughItsFirstExtent(v, block[0]);
      if (result == NtfsOk) data = FindAttr(block[0], AttrData, {}, index);
    } else if (result == NtfsOk && !data) {
      // Without its data the $MFT reaches no record but 0.
      result = block[0].Attrs && index < block[0].AttrCount && block[0].Attrs[index].LastLoadError
                   ? block[0].Attrs[index].LastLoadError
                   : ErrInvalid;
    }
    if (result == NtfsOk && data) {
      v.MftRecordCount = MftRecordsOf(v, data);
    } else {
      if (result == NtfsOk) result = ErrInvalid;
      CloseFile(block[0]);
    }
  }
  if (result != NtfsOk) {
    if (block) MemFree(block);
    v.SystemFiles = nullptr;
    v.MftRecordCount = 0;
    ShowMessageLine("Could not load MFT");
    return result;
  }
  if (OpenFile(block[1], &v, MftMirrRecordNumber) == NtfsOk) {
    v.MftMirr = &block[1];
  } else {
    ShowMessageLine("Error loading MFTMirr");
  }
  if (OpenFile(block[2], &v, BitmapRecordNumber) == NtfsOk) {
    v.Bitmap = &block[2];
  } else {
    ShowMessageLine("Error loading Bitmap");
  }
  v.Upcase = ReadUpcaseTable(v);
  return NtfsOk;
}

NtfsVolume* OpenVolume(PhysicalDisk* disk, const NtfsVolumeParams& params) {
  void* block = MemAlloc(int32_t(sizeof(NtfsVolume)));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(NtfsVolume));
  auto* v = new (block) NtfsVolume;
  v->Disk = disk;
  InitVolume(*v, params);
  v->Record0 = static_cast<std::byte*>(MemAlloc(v->MftRecordSize));
  if (!v->Record0) {
    MemFree(block);
    return nullptr;
  }
  if (v->MftCluster != 0) {
    IoRequest request{0, reinterpret_cast<uint8_t*>(v->Record0), v->MftRecordSize};
    TransferClusters(v, v->MftCluster, 0, request);
    // The fix-ups decide: a record that could not be read fails them.
    if (!CheckFileRecord(v, v->Record0)) {
      ShowMessageLine("MFT record error");
    } else {
      LoadSystemFiles(*v);
    }
  }
  return v;
}

void CloseVolume(NtfsVolume* v) {
  if (!v) return;
  if (v->Record0) MemFree(v->Record0);
  if (v->SystemFiles) {
    for (int i = 0; i < 3; ++i) CloseFile(v->SystemFiles[i]);
    MemFree(v->SystemFiles);
  }
  v->MftMirr = v->Bitmap = nullptr;
  FreeUpcaseTable(v->Upcase);
  v->MftRecordCount = 0;
}

void FreeVolume(NtfsVolume*& v) {
  if (!v) return;
  CloseVolume(v);
  MemFree(v);
}

int64_t ClusterCount(const NtfsVolume& v) { return ClusterCountOf(v.TotalSectors, v.SectorsPerCluster); }

NtfsResult TransferClusters(NtfsVolume* v, int64_t lcn, uint64_t byteOffset, IoRequest& request) {
  const uint16_t count = request.Count;
  if (count == 0) return NtfsOk;
  const uint64_t bpc = v->BytesPerCluster;
  // All in 64 bits: a damaged LCN near 2^31 or a large offset cannot wrap
  // round onto a sector inside the volume.
  const bool inside = bpc != 0 && lcn >= 0 && lcn < ClusterCount(*v) && byteOffset <= UINT64_MAX - count &&
                      (byteOffset + count - 1) / bpc < uint64_t(ClusterCount(*v) - lcn);
  if (!inside) {
    ShowMessageLine("read/write beyond the end of volume");
    // A read gets defined bytes; a write leaves the caller's data alone.
    if (!request.Write) std::memset(request.Buffer, 0, count);
    request.Buffer += count;
    return ErrIo;
  }
  const int64_t sector = int64_t(v->StartSector) + lcn * v->SectorsPerCluster + int64_t(byteOffset / v->BytesPerSector);
  const auto offset = uint32_t(byteOffset % v->BytesPerSector);
  DiskStatus status = 0;
  if (sector > INT32_MAX) {
    status = DiskInvalidSector;
    if (!request.Write) std::memset(request.Buffer, 0, count);
  } else if (request.Write && offset == 0 && count % v->BytesPerSector == 0) {
    // Whole sectors go in one transfer: a record is never torn between
    // calls.
    status = WriteDiskSectors(v->Disk, int32_t(sector), count / v->BytesPerSector, request.Buffer);
  } else if (request.Write) {
    status = WriteDiskBytes(v->Disk, int32_t(sector), offset, request.Buffer, count);
  } else if (offset == 0 && count >= 2 * v->BytesPerSector) {
    // A long read takes its whole sectors in large calls past the sector
    // cache, and the part of a sector at its end through it.
    const uint32_t whole = count / v->BytesPerSector;
    const uint32_t tail = count % v->BytesPerSector;
    status = ReadDiskSectors(v->Disk, int32_t(sector), int32_t(whole), request.Buffer);
    if (tail != 0) {
      const int64_t last = sector + whole;
      const DiskStatus end =
          last > INT32_MAX ? (std::memset(request.Buffer + count - tail, 0, tail), DiskInvalidSector)
                           : ReadDiskBytes(v->Disk, int32_t(last), 0, request.Buffer + count - tail, uint16_t(tail));
      if (end != 0) status = end;
    }
  } else {
    status = ReadDiskBytes(v->Disk, int32_t(sector), offset, request.Buffer, count);
  }
  request.Buffer += count;
  return status == 0 ? NtfsOk : ErrIo;
}

int64_t NtfsSectorToCluster(const NtfsVolume& v, int64_t sector) {
  if (sector < v.StartSector || v.SectorsPerCluster == 0) return -1;
  const int64_t c = (sector - v.StartSector) / v.SectorsPerCluster;
  return c < ClusterCount(v) ? c : -1;
}

int64_t NtfsClusterToSector(const NtfsVolume& v, int64_t lcn) {
  if (lcn < 0 || lcn >= ClusterCount(v)) return -1;
  return int64_t(v.StartSector) + lcn * v.SectorsPerCluster;
}
