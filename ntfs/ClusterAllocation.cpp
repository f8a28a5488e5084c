// Cluster allocation over the $Bitmap, and the MftZone.
#include "ntfs/ClusterAllocation.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/FlushFile.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"

namespace {

// Clusters are found by scanning the $Bitmap in blocks and taken by setting their bits. Searches
// go through ReadBits and FindZeroBitRun, and runs that touch at a block border are joined. A
// search changes nothing on disk, so a run it reports stays free until SetBitmapRange marks it,
// which is why AllocateClusters does both in that order. The zone's bounds in the volume are
// shared state: InitMftZone sets them, FindFreeClusters skips what lies between them, and
// AllocateClusters lowers the end when space runs out.
constexpr uint32_t BlockBytes = 1024;
// 8192 clusters to a block. Loops that step by this from 0 start every block on a byte boundary,
// as ReadBits needs.
constexpr uint64_t BlockBits = uint64_t(BlockBytes) * 8;

bool BitSet(const std::byte* bytes, uint64_t bit) { return (uint8_t(bytes[bit / 8]) >> (bit % 8)) & 1; }

void SetBit(std::byte* bytes, uint64_t bit, bool value) {
  const auto mask = std::byte(uint8_t(1u << (bit % 8)));
  bytes[bit / 8] = value ? bytes[bit / 8] | mask : bytes[bit / 8] & ~mask;
}

// A work buffer for one call.
struct Block {
  // Null when memory is short, so users test it before the first access.
  std::byte* data = static_cast<std::byte*>(MemAlloc(BlockBytes));
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (data) MemFree(data);
  }
};

// Reads up to `bits` bits of the bitmap from bit `first` (a multiple of 8)
// into `buffer`: the bits got, the rest of the `bits` set. `got` is 0 at the
// end of the bitmap's data.
NtfsResult ReadBits(NtfsVolume& vol, uint64_t first, uint64_t bits, std::byte* buffer, uint64_t& got) {
  // Rounded up to whole bytes: 13 bits ask for 2 bytes. A full block gives 1024, well within the
  // 16-bit count.
  const auto bytes = uint16_t((bits + 7) / 8);
  IoRequest request{0, reinterpret_cast<uint8_t*>(buffer), bytes};
  const NtfsResult result = ReadAttrByName(*vol.Bitmap, AttrData, {}, first / 8, request);
  // Capped at `bits`, so the 16 bits read for 13 wanted give 13. A failed read gives 0, and the
  // loop below then marks the whole buffer used.
  got = result == NtfsOk ? std::min<uint64_t>(uint64_t(request.Count) * 8, bits) : 0;
  // What the bitmap does not hold counts as used.
  if (request.Count < bytes) std::memset(buffer + request.Count, 0xFF, bytes - request.Count);
  for (uint64_t b = got; b < uint64_t(bytes) * 8; ++b) SetBit(buffer, b, true);
  return result;
}

struct Run {
  int64_t start = NoCluster;
  int64_t length = 0;
};

// The run of free clusters that starts at `lcn`, up to `wanted` clusters.
NtfsResult RunAt(NtfsVolume& vol, int64_t lcn, int64_t wanted, int64_t& length) {
  length = 0;
  const auto total = uint64_t(ClusterCount(vol));
  if (lcn < 0 || uint64_t(lcn) >= total) return NtfsOk;
  Block buffer;
  if (!buffer.data) return ErrNoMemory;
  uint64_t pos = uint64_t(lcn);
  while (length < wanted && pos < total) {
    // Reading starts at a byte boundary: cluster 13 is read from bit 8 and looked up at bit 5 of
    // the buffer.
    const uint64_t first = pos / 8 * 8;
    uint64_t got = 0;
    const NtfsResult result = ReadBits(vol, first, std::min(BlockBits, total - first), buffer.data, got);
    if (result != NtfsOk) return result;
    if (got == 0) break;
    uint64_t at = pos - first, n = 0;
    // The scan skips set bits, so a moved `at` means the cluster at `pos` is in use and the run
    // ends there. On the first pass that leaves the length 0, which FindFreeClusters turns into
    // ErrNoSpace.
    if (!FindZeroBitRun({buffer.data, BlockBytes}, got, at, n, uint64_t(wanted - length)) || at != pos - first) break;
    length += int64_t(n);
    pos += n;
    if (first + at + n < first + got) break;  // the run ended inside the block
  }
  return NtfsOk;
}

}  // namespace

bool FindZeroBitRun(std::span<const std::byte> bytes, uint64_t bitEnd, uint64_t& bitPos, uint64_t& runLength,
                    uint64_t wanted) {
  runLength = 0;
  // Keeps the scan inside the buffer even when the caller's end lies past it.
  bitEnd = std::min<uint64_t>(bitEnd, uint64_t(bytes.size()) * 8);
  uint64_t pos = bitPos;
  // Set bits, whole bytes of them at a time once aligned.
  while (pos < bitEnd) {
    // The 8 bits left before `bitEnd` are required so that a whole-byte step cannot jump over the
    // end.
    if (pos % 8 == 0 && bitEnd - pos >= 8 && bytes[pos / 8] == std::byte{0xFF}) {
      pos += 8;
    } else if (BitSet(bytes.data(), pos)) {
      ++pos;
    } else {
      break;
    }
  }
  // The position is moved to the end as well, so a caller looping on it stops.
  if (pos >= bitEnd) {
    bitPos = pos;
    return false;
  }
  bitPos = pos;
  uint64_t n = 0;
  // With `wanted` 0 this answers true and a length of 0, and a caller that advances by the length
  // would stand still. FindFreeClusters refuses such a count beforehand.
  while (pos < bitEnd && n < wanted) {
    // A byte step must also fit what is still wanted: for 10 clear bits it takes one byte, then
    // two single bits.
    if (pos % 8 == 0 && bitEnd - pos >= 8 && wanted - n >= 8 && bytes[pos / 8] == std::byte{0}) {
      pos += 8;
      n += 8;
    } else if (!BitSet(bytes.data(), pos)) {
      ++pos;
      ++n;
    } else {
      break;
    }
  }
  runLength = n;
  return true;
}

NtfsResult InitMftZone(NtfsVolume& vol) {
  // The early returns below leave the zone empty, which excludes nothing from a search.
  vol.MftZoneFirst = vol.MftZoneEnd = 0;
  if (!vol.Mft()) return ErrInvalid;
  int index = 0;
  const NtfsAttr* data = FindAndLoadAttr(*vol.Mft(), AttrData, {}, index);
  if (!data || !data->NonResident) return ErrInvalid;
  const int64_t vcns = VcnCount(data);
  if (vcns <= 0) return ErrInvalid;
  // The cluster of the last VCN, where the file would go on, which need not be its highest LCN.
  const int64_t last = VcnToLcn(data, vcns - 1);
  if (last < 0 || last + 1 > MaxClusterNumber) return ErrInvalid;
  const int64_t start = last + 1;
  vol.MftZoneFirst = vol.MftZoneEnd = int32_t(start);
  // At least 1, since a count of 0 would be refused without a search. On a volume of 1000 clusters
  // up to 500 are asked for; if 120 are free from cluster 300 on, the zone is 300 to 420, the end
  // not included.
  int64_t lcn = start, count = std::max<int64_t>(1, ClusterCount(vol) / 2);
  const NtfsResult result = FindFreeClusters(vol, lcn, count, AllocAtLcn);
  if (result != NtfsOk) return result;
  vol.MftZoneEnd = int32_t(start + count);
  return NtfsOk;
}

NtfsResult FindFreeClusters(NtfsVolume& vol, int64_t& lcn, int64_t& count, uint16_t flags) {
  const int64_t wanted = count;
  const auto fail = [&](NtfsResult r) {
    lcn = NoCluster;
    count = 0;
    return r;
  };
  if (!vol.Bitmap) return fail(ErrInvalid);
  if (wanted <= 0) return fail(ErrNoSpace);
  Run best;
  // The zone is not looked at on this path, which InitMftZone and the fallback in AllocateClusters
  // rely on.
  if (flags & AllocAtLcn) {
    int64_t length = 0;
    const NtfsResult result = RunAt(vol, lcn, wanted, length);
    if (result != NtfsOk) return fail(result);
    if (length == 0) return fail(ErrNoSpace);
    best = {lcn, length};
  } else {
    Block buffer;
    if (!buffer.data) return ErrNoMemory;
    const auto total = uint64_t(ClusterCount(vol));
    const auto zoneFirst = uint64_t(std::max<int32_t>(vol.MftZoneFirst, 0));
    const auto zoneEnd = uint64_t(std::max<int32_t>(vol.MftZoneEnd, vol.MftZoneFirst));
    Run current;
    for (uint64_t first = 0; first < total; first += BlockBits) {
      const uint64_t bits = std::min(BlockBits, total - first);
      if (zoneFirst <= first && first + bits <= zoneEnd) {
        current = {};  // wholly inside the zone: not even read
        continue;
      }
      uint64_t got = 0;
      const NtfsResult result = ReadBits(vol, first, bits, buffer.data, got);
      if (result != NtfsOk) return fail(result);
      if (got == 0) break;
      // A block partly in the zone gets the zone's bits set in the buffer alone, not on disk. For
      // the block from 8192 and a zone of 10000 to 12000 these are bits 1808 to 3807.
      for (uint64_t b = std::max(zoneFirst, first); b < std::min(zoneEnd, first + got); ++b)
        SetBit(buffer.data, b - first, true);
      uint64_t pos = 0, n = 0;
      while (pos < got && FindZeroBitRun({buffer.data, BlockBytes}, got, pos, n, uint64_t(wanted))) {
        const auto at = int64_t(first + pos);
        // Joins runs over a block border: clusters 8190 and 8191 end one block, and a run at 8192
        // continues them.
        if (current.length > 0 && current.start + current.length == at) {
          current.length += int64_t(n);
        } else {
          current = {at, int64_t(n)};
        }
        // Strictly longer, so the first of equally long runs is kept.
        if (current.length > best.length) best = current;
        // A joined run can exceed the request, 6 + 8 clusters for 10 wanted, so `wanted` is
        // reported and not the run's length.
        if (best.length >= wanted) {
          lcn = best.start;
          count = wanted;
          return NtfsOk;
        }
        pos += n;
      }
      if (got < bits) break;
    }
    if (best.length == 0) return fail(ErrNoSpace);
  }
  lcn = best.start;
  count = std::min(best.length, wanted);
  // `lcn` and `count` are already set here, so even the ErrNoSpace of AllocWhole reports the run
  // found.
  return (flags & AllocWhole) && count < wanted ? ErrNoSpace : NtfsOk;
}

NtfsResult AllocateClusters(NtfsVolume& vol, int64_t& lcn, int64_t& count, uint16_t flags) {
  const int64_t wanted = count;
  if (!(flags & AllocAtLcn) && lcn != NoCluster) {
    // Copies, because a failed search overwrites its arguments and the request is needed again.
    // Any failure here, a read error included, leads on to the general search.
    int64_t at = lcn, n = wanted;
    if (FindFreeClusters(vol, at, n, flags | AllocAtLcn) == NtfsOk) {
      lcn = at;
      count = n;
      return SetBitmapRange(vol, lcn, count, true);
    }
    lcn = 0;
    count = wanted;
  }
  NtfsResult result = FindFreeClusters(vol, lcn, count, flags);
  const int64_t zone = int64_t(vol.MftZoneEnd) - vol.MftZoneFirst;
  if (result == ErrNoSpace && !(flags & AllocAtLcn) && zone > 0) {
    // Nothing else is free: the zone gives up its last clusters.
    const int64_t take = zone > wanted ? wanted : (flags & AllocWhole) ? 0 : zone;
    if (take > 0) {
      vol.MftZoneEnd = int32_t(vol.MftZoneEnd - take);
      lcn = vol.MftZoneEnd;
      count = take;
      result = FindFreeClusters(vol, lcn, count, flags | AllocAtLcn);
    }
  }
  if (result != NtfsOk) return result;
  return SetBitmapRange(vol, lcn, count, true);
}

// The old bits are not compared, so freeing clusters that are free already succeeds.
NtfsResult FreeClusters(NtfsVolume& vol, int64_t lcn, int64_t count) { return SetBitmapRange(vol, lcn, count, false); }

NtfsResult SetBitmapRange(NtfsVolume& vol, int64_t firstBit, int64_t count, bool value) {
  if (!vol.Bitmap) return ErrInvalid;
  // The count is compared with what remains after `firstBit`; adding the two first could overflow.
  if (firstBit < 0 || count < 0 || count > ClusterCount(vol) - firstBit) return ErrInvalid;
  if (count == 0) return NtfsOk;
  Block buffer;
  if (!buffer.data) return ErrNoMemory;
  const auto from = uint64_t(firstBit), to = uint64_t(firstBit + count);
  // Blocks of up to 1024 bytes, the first starting at the range's first byte.
  for (uint64_t byte = from / 8; byte < (to + 7) / 8;) {
    const uint64_t bytes = std::min<uint64_t>(BlockBytes, (to + 7) / 8 - byte);
    const uint64_t blockFirst = byte * 8, blockEnd = (byte + bytes) * 8;
    // A block that also holds bits outside the range has to be read first, or its neighbours' bits
    // would be lost. Bits 5 to 20 touch 3 bytes, and bits 0 to 4 and 21 to 23 must survive.
    const bool whole = from <= blockFirst && blockEnd <= to;
    if (whole) {
      std::memset(buffer.data, value ? 0xFF : 0x00, std::size_t(bytes));
    } else {
      IoRequest read{0, reinterpret_cast<uint8_t*>(buffer.data), uint16_t(bytes)};
      const NtfsResult result = ReadAttrByName(*vol.Bitmap, AttrData, {}, byte, read);
      if (result != NtfsOk) return result;
      if (read.Count != bytes) return ErrIo;
      for (uint64_t b = std::max(from, blockFirst); b < std::min(to, blockEnd); ++b)
        SetBit(buffer.data, b - blockFirst, value);
    }
    IoRequest write{1, reinterpret_cast<uint8_t*>(buffer.data), uint16_t(bytes)};
    const NtfsResult result = WriteAttrByName(*vol.Bitmap, AttrData, {}, byte, write);
    if (result != NtfsOk) return result;
    // A write cut at the allocation still succeeds, so the count has to be checked too.
    if (write.Count != bytes) return ErrIo;
    byte += bytes;
  }
  // Sizes and a resident value reach the disk with the record, hence the flush once all blocks are
  // written.
  return FlushFile(*vol.Bitmap);
}

// The zone's clusters count as free here, unlike in an ordinary search. A result of 0 can also
// mean that there was no bitmap handle or no memory.
uint64_t CountFreeClusters(NtfsVolume& vol, int64_t& longestRun) {
  longestRun = 0;
  Block buffer;
  if (!vol.Bitmap || !buffer.data) return 0;
  const auto total = uint64_t(ClusterCount(vol));
  uint64_t free = 0;
  int64_t current = 0;
  for (uint64_t first = 0; first < total; first += BlockBits) {
    const uint64_t bits = std::min(BlockBits, total - first);
    uint64_t got = 0;
    if (ReadBits(vol, first, bits, buffer.data, got) != NtfsOk || got == 0) break;
    for (uint64_t b = 0; b < got;) {
      const std::byte byte = buffer.data[b / 8];
      // Whole bytes are taken at once only if all 8 bits lie before `got`; a mixed byte goes bit
      // by bit. `current` lives outside the block loop, so a run crossing a border is measured in
      // full.
      if (b % 8 == 0 && got - b >= 8 && (byte == std::byte{0} || byte == std::byte{0xFF})) {
        if (byte == std::byte{0}) {
          free += 8;
          current += 8;
        } else {
          longestRun = std::max(longestRun, current);
          current = 0;
        }
        b += 8;
        continue;
      }
      if (BitSet(buffer.data, b)) {
        longestRun = std::max(longestRun, current);
        current = 0;
      } else {
        ++free;
        ++current;
      }
      ++b;
    }
    if (got < bits) break;
  }
  // A run that reaches the end meets no set bit to close it.
  longestRun = std::max(longestRun, current);
  return free;
}
