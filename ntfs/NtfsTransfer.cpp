// Data transfer through the runs, and attribute data reads.
#include "ntfs/NtfsTransfer.h"

#include <algorithm>
#include <cstring>

#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsCompressed.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsVolume.h"

namespace {

// Moves the request's pointer over `n` bytes that cannot be transferred: a
// read gets zeros there, a write leaves the caller's bytes alone.
void Skip(IoRequest& request, uint64_t n) {
  if (!request.Write) std::memset(request.Buffer, 0, std::size_t(n));
  request.Buffer += n;
}

// Zeros in place (the pointer stays) for the bytes of a read that lie
// beyond what it may deliver.
void ZeroTail(IoRequest& request, uint64_t from, uint64_t to) {
  if (!request.Write && to > from) std::memset(request.Buffer + from, 0, std::size_t(to - from));
}

// The bytes from `offset` in the first of `clusters` clusters to the end of
// the last, or `most` when there are more: no product of a cluster count
// taken from a record can wrap round.
uint64_t BytesUpTo(int64_t clusters, uint64_t bytesPerCluster, uint64_t offset, uint64_t most) {
  if (bytesPerCluster == 0) return 0;
  return uint64_t(clusters) > (most + offset) / bytesPerCluster ? most : uint64_t(clusters) * bytesPerCluster - offset;
}

// Attribute flags a read accepts: compressed, and sparse (which only says
// that some runs are holes).
constexpr uint16_t ReadableFlags = AttrHeader::FlagCompressed | AttrHeader::FlagSparse;

}  // namespace

NtfsResult TransferRuns(NtfsVolume* volume, NtfsAttr* attr, int64_t vcn, uint32_t byteOffset, IoRequest& request) {
  uint64_t count = request.Count;
  if (count == 0) return NtfsOk;
  const uint64_t bpc = volume->BytesPerCluster;
  const int64_t vcnCount = VcnCount(attr);
  if (vcn < 0 || vcn >= vcnCount) {
    ZeroTail(request, 0, count);
    request.Count = 0;
    return NtfsOk;
  }
  // The part past the last VCN is no data of the attribute.
  const uint64_t inRange = BytesUpTo(vcnCount - vcn, bpc, byteOffset, count);
  if (inRange < count) {
    ZeroTail(request, inRange, count);
    count = inRange;
  }
  int64_t lcn = NoCluster, left = 0;
  if (FindRun(attr, vcn, lcn, left) < 0) {
    Skip(request, count);
    request.Count = uint16_t(count);
    return ErrIo;
  }
  int f = 0;
  while (!(attr[f].Runs[0].Vcn <= vcn && vcn < attr[f].Runs[attr[f].RunsInFragment].Vcn)) ++f;
  const NtfsAttr* frag = &attr[f];
  uint32_t r = uint32_t(std::upper_bound(frag->Runs, frag->Runs + frag->RunsInFragment, vcn,
                                         [](int64_t v, const CachedRun& run) { return v < run.Vcn; }) -
                        frag->Runs - 1);
  NtfsResult result = NtfsOk;
  uint64_t remaining = count, total = 0;
  uint64_t offset = byteOffset;
  while (remaining > 0) {
    const CachedRun& run = frag->Runs[r];
    const int64_t runEnd = frag->Runs[r + 1].Vcn;
    const uint64_t piece = BytesUpTo(runEnd - vcn, bpc, offset, remaining);
    if (run.Lcn == RunSparse) {
      // A hole reads as zeros; nothing can be written into one here.
      Skip(request, piece);
      if (request.Write) result = ErrIo;
    } else if (run.Lcn == RunUnmapped) {
      Skip(request, piece);
      result = ErrIo;
    } else {
      IoRequest part{request.Write, request.Buffer, uint16_t(piece)};
      const NtfsResult moved = TransferClusters(volume, run.Lcn + (vcn - run.Vcn), offset, part);
      if (moved != NtfsOk) result = moved;
      request.Buffer = part.Buffer;
    }
    remaining -= piece;
    total += piece;
    offset = 0;
    vcn = runEnd;
    if (remaining == 0) break;
    if (++r >= frag->RunsInFragment) {
      r = 0;
      // A fragment without runs maps nothing: the next run is the next
      // fragment's first.
      do {
        ++f;
      } while (f < int(attr->FragmentsLoaded) && attr[f].RunsInFragment == 0);
      if (f >= int(attr->FragmentsLoaded)) {
        Skip(request, remaining);
        total += remaining;
        result = ErrIo;
        break;
      }
      frag = &attr[f];
    }
  }
  request.Count = uint16_t(total);
  return result;
}

NtfsResult TransferAt(NtfsVolume* volume, NtfsAttr* attr, int64_t vcn, uint64_t byteOffset, IoRequest& request) {
  if (request.Count == 0) return NtfsOk;
  if (!volume || !attr->NonResident || volume->BytesPerCluster == 0) {
    request.Count = 0;
    return ErrInvalid;
  }
  const uint64_t clusters = byteOffset / volume->BytesPerCluster;
  const auto offset = uint32_t(byteOffset % volume->BytesPerCluster);
  // A position past every VCN the engine handles is past the attribute.
  const int64_t at = vcn < 0 || clusters > uint64_t(INT64_MAX / 2) || vcn > INT64_MAX / 2 ? -1 : vcn + int64_t(clusters);
  return TransferRuns(volume, attr, at, offset, request);
}

NtfsResult ReadAttrData(NtfsVolume* volume, NtfsFile* file, NtfsAttr& attr, uint64_t offset, IoRequest& request) {
  request.Write = 0;
  uint64_t count = request.Count;
  if (count == 0) return NtfsOk;
  if ((attr.Flags & ~ReadableFlags) != 0) {
    ZeroTail(request, 0, count);
    request.Count = 0;
    return ErrUnsupported;
  }
  if (attr.State == AttrUnloaded) {
    ZeroTail(request, 0, count);
    request.Count = 0;
    return ErrInvalid;
  }
  if (offset >= attr.DataSize) {
    ZeroTail(request, 0, count);
    request.Count = 0;
    return NtfsOk;
  }
  if (count > attr.DataSize - offset) {
    ZeroTail(request, attr.DataSize - offset, count);
    count = attr.DataSize - offset;
  }
  if (!attr.NonResident) {
    const NtfsFile none;
    const NtfsResult result = ReadResidentValue(file ? *file : none, attr, uint32_t(offset), uint32_t(count),
                                                reinterpret_cast<std::byte*>(request.Buffer));
    request.Buffer += count;
    request.Count = uint16_t(count);
    return result;
  }
  if (!volume || volume->BytesPerCluster == 0 || volume->BytesPerCluster > 65536) {
    ZeroTail(request, 0, count);
    request.Count = 0;
    return ErrInvalid;
  }
  // Past the initialized size the data reads as zeros.
  const uint64_t readable = offset >= attr.InitializedSize ? 0 : std::min(count, attr.InitializedSize - offset);
  NtfsResult result = NtfsOk;
  uint64_t done = 0;
  if (readable > 0) {
    IoRequest part{0, request.Buffer, uint16_t(readable)};
    if (attr.Flags & AttrHeader::FlagCompressed) {
      result = ReadCompressed(volume, attr, offset, part);
    } else {
      result = TransferAt(volume, &attr, 0, offset, part);
    }
    done = part.Count;
    // Data that the runs do not reach is missing, not zeros.
    if (result == NtfsOk && done < readable) result = ErrIo;
    request.Buffer += done;
    if (result != NtfsOk) {
      ZeroTail(request, 0, count - done);
      request.Count = uint16_t(done);
      return result;
    }
  }
  Skip(request, count - done);
  request.Count = uint16_t(count);
  return NtfsOk;
}

NtfsResult ReadAttrByName(NtfsFile& file, uint32_t type, Utf16Bytes name, uint64_t offset, IoRequest& request) {
  request.Write = 0;
  int index = 0;
  NtfsAttr* attr = FindAttr(file, type, name, index);
  NtfsResult result = attr ? NtfsOk : ErrInvalid;
  const bool wasLoaded = attr && attr->State != AttrUnloaded;
  if (attr && !wasLoaded) result = LoadAttr(file, index);
  if (result != NtfsOk) {
    std::memset(request.Buffer, 0, request.Count);
    request.Count = 0;
    return result;
  }
  result = ReadAttrData(file.Volume, &file, file.Attrs[index], offset, request);
  if (!wasLoaded) UnloadAttr(file.Attrs[index]);
  return result;
}

bool TestAttrBit(NtfsFile& file, NtfsAttr& attr, uint64_t bit) {
  uint8_t byte = 0;
  IoRequest request{0, &byte, 1};
  if (ReadAttrData(file.Volume, &file, attr, bit / 8, request) != NtfsOk || request.Count != 1) return false;
  return (byte >> (bit % 8)) & 1;
}
