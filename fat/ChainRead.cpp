// Chain data through the runs.
#include "fat/ChainRead.h"

#include <algorithm>
#include <cstring>

#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatVolume.h"
#include "fat/RunList.h"

namespace {

// Zeros in place, the pointer staying, for the part of a request that lies
// past what it may deliver.
void ZeroTail(IoRequest& request, uint32_t from, uint32_t to) {
  if (!request.Write && to > from) std::memset(request.Buffer + from, 0, to - from);
}

// Moves over n bytes that cannot be read: zeros for a read, the caller's
// bytes left alone for a write.
void Skip(IoRequest& request, uint32_t n) {
  if (!request.Write) ZeroFill(request, n);
  else request.Buffer += n;
}

FatResult ReadRootRegion(FatVolume& v, uint64_t byteOffset, IoRequest& request) {
  const uint32_t count = request.Count;
  if (count == 0) return FatOk;
  const uint64_t bps = v.BytesPerSector;
  const uint64_t regionBytes = uint64_t(RootRegionSectors(v)) * bps;
  if (byteOffset >= regionBytes) {
    ZeroTail(request, 0, count);
    request.Count = 0;
    return FatNotReadable;
  }
  if (request.Write) {
    request.Count = 0;
    return FatNotReadable;
  }
  // The part that runs into the data area is no data of the region.
  const auto inside = uint32_t(std::min<uint64_t>(count, regionBytes - byteOffset));
  ZeroTail(request, inside, count);
  const DiskStatus status = ReadDiskBytes(v.Disk, v.RootSector, uint32_t(byteOffset), request.Buffer, uint16_t(inside));
  request.Buffer += inside;
  request.Count = uint16_t(inside);
  return status == 0 ? FatOk : FatNotReadable;
}

}  // namespace

FatResult ReadThroughRuns(const ClusterReader& reader, const RunList& runs, int64_t unit, uint32_t byteOffset,
                          IoRequest& request) {
  const uint32_t count = request.Count;
  if (count == 0) return FatOk;
  const uint64_t unitSize = reader.UnitSize;
  if (unitSize == 0 || unit < 0 || unit >= runs.TotalLength()) {
    ZeroTail(request, 0, count);
    request.Count = 0;
    return FatOk;
  }
  // The bytes from the position to the end of the list.
  // The bytes from the position to the end of the list, or the count when
  // there are more: no product of a length taken from a list can wrap.
  const uint64_t units = uint64_t(runs.TotalLength() - unit);
  const uint64_t reach = units > (uint64_t(count) + byteOffset) / unitSize ? uint64_t(count) + byteOffset
                                                                          : units * unitSize;
  const auto inside = uint32_t(std::min<uint64_t>(count, reach > byteOffset ? reach - byteOffset : 0));
  ZeroTail(request, inside, count);
  FatResult result = FatOk;
  // An offset past the unit moves the position on by whole units.
  unit += byteOffset / unitSize;
  uint64_t offset = byteOffset % unitSize;
  int32_t cluster = -1;
  int64_t left = 0;
  int32_t index = runs.FindRun(unit, cluster, left);
  uint32_t remaining = inside;
  while (remaining > 0 && index >= 0) {
    const uint64_t runBytes = uint64_t(left) * unitSize - offset;
    const auto piece = uint32_t(std::min<uint64_t>(remaining, runBytes));
    if (cluster < 0) {
      Skip(request, piece);
      result = FatNotReadable;
    } else {
      const uint16_t wanted = request.Count;
      request.Count = uint16_t(piece);
      const FatResult r = reader.Transfer(reader.Context, cluster, uint32_t(offset), request);
      request.Count = wanted;
      if (r != FatOk) result = r;
    }
    remaining -= piece;
    unit += left;
    offset = 0;
    if (remaining > 0) index = runs.FindRun(unit, cluster, left);
  }
  request.Count = uint16_t(inside);
  return result;
}

FatResult FatTransferClusters(void* context, int32_t cluster, uint32_t byteOffset, IoRequest& request) {
  FatVolume& v = *static_cast<FatVolume*>(context);
  const uint32_t count = request.Count;
  if (count == 0) return FatOk;
  const uint64_t bpc = v.BytesPerCluster;
  const uint64_t lastByte = uint64_t(byteOffset) + count - 1;
  if (cluster < 2 || bpc == 0 || int64_t(cluster) + int64_t(lastByte / bpc) > v.HighestCluster) {
    ShowMessageLine("read/write beyond the end of volume");
    Skip(request, count);
    return FatBeyondVolume;
  }
  if (request.Write) {
    request.Buffer += count;
    return FatNotReadable;
  }
  const int64_t sector = int64_t(cluster - 2) * v.SectorsPerCluster + v.FirstDataSector;
  if (sector > INT32_MAX) {
    Skip(request, count);
    return FatBeyondVolume;
  }
  const DiskStatus status = ReadDiskBytes(v.Disk, int32_t(sector), byteOffset, request.Buffer, uint16_t(count));
  request.Buffer += count;
  return status == 0 ? FatOk : FatNotReadable;
}

FatResult ReadChainBytes(FatVolume& v, const RunList& runs, uint64_t byteOffset, IoRequest& request) {
  int32_t first = -1, length = 0;
  if (runs.GetRun(0, first, length) && first == 0) return ReadRootRegion(v, byteOffset, request);
  const ClusterReader reader{&v, FatTransferClusters, v.BytesPerCluster};
  if (v.BytesPerCluster == 0) return ReadThroughRuns(reader, runs, 0, 0, request);
  return ReadThroughRuns(reader, runs, int64_t(byteOffset / v.BytesPerCluster),
                         uint32_t(byteOffset % v.BytesPerCluster), request);
}
