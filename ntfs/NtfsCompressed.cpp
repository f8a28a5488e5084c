// Compressed attribute reads: each unit classified from the runs, plain
// units read directly, compressed ones decoded chunk by chunk.
#include "ntfs/NtfsCompressed.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "ntfs/Lznt1.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"

namespace {

enum class UnitKind { Sparse, Plain, Compressed, Missing };

struct Unit {
  UnitKind Kind = UnitKind::Missing;
  uint64_t DataEnd = 0;  // compressed: the byte after the unit's compressed data
};

// Tells a unit's kind from the runs at its first VCN: a hole is a sparse
// unit; otherwise the clusters that follow until a hole, up to a whole unit,
// are its data, and a unit with fewer than 16 data clusters is compressed.
Unit ClassifyUnit(const NtfsAttr& attr, int64_t firstVcn, uint32_t bytesPerCluster) {
  Unit unit;
  int64_t lcn = NoCluster, left = 0;
  int64_t index = FindRun(&attr, firstVcn, lcn, left);
  if (index < 0 || lcn == RunUnmapped) return unit;
  if (lcn == RunSparse) {
    unit.Kind = UnitKind::Sparse;
    return unit;
  }
  int64_t data = left;
  RunInfo run;
  while (data < CompressionUnitClusters && GetRunByIndex(&attr, ++index, run) && run.Lcn >= 0) data += run.Length;
  if (data >= CompressionUnitClusters) {
    unit.Kind = UnitKind::Plain;
  } else {
    unit.Kind = UnitKind::Compressed;
    unit.DataEnd = uint64_t(firstVcn + data) * bytesPerCluster;
  }
  return unit;
}

// Working buffers of one read: a chunk with its header, and its output.
struct ChunkBuffers {
  std::byte* Source = nullptr;
  std::byte* Output = nullptr;
  ~ChunkBuffers() {
    if (Source) MemFree(Source);
    if (Output) MemFree(Output);
  }
  bool Get() {
    if (!Source) Source = static_cast<std::byte*>(MemAlloc(Lznt1ChunkSize + 2));
    if (!Output) Output = static_cast<std::byte*>(MemAlloc(Lznt1ChunkSize));
    return Source && Output;
  }
};

NtfsResult ReadAt(NtfsVolume* volume, NtfsAttr& attr, uint64_t at, std::byte* dest, uint32_t count, uint32_t& got) {
  IoRequest request{0, reinterpret_cast<uint8_t*>(dest), uint16_t(count)};
  const NtfsResult result = TransferAt(volume, &attr, 0, at, request);
  got = request.Count;
  return result;
}

// Reads the bytes [from, to) of compressed unit at `unitStart` into `out`;
// `done` counts the bytes delivered, on an error those before the fault.
NtfsResult ReadCompressedPiece(NtfsVolume* volume, NtfsAttr& attr, uint64_t unitStart, const Unit& unit,
                               uint64_t from, uint64_t to, std::byte* out, ChunkBuffers& buffers, uint64_t& done) {
  done = 0;
  if (!buffers.Get()) {
    ShowMessageLine("Not enough memory to decompress");
    return ErrNoMemory;
  }
  const uint64_t wantedChunk = (from - unitStart) / Lznt1ChunkSize;
  uint64_t chunkAt = unitStart;
  // The data of the unit ended: zeros from here to the end of the piece.
  const auto ended = [&] {
    done = to - from;
    return NtfsOk;
  };
  // Walk the chunk headers up to the chunk that holds `from`.
  for (uint64_t k = 0; k < wantedChunk; ++k) {
    if (unit.DataEnd < chunkAt + 2) return ended();
    std::byte header[2];
    uint32_t got = 0;
    const NtfsResult result = ReadAt(volume, attr, chunkAt, header, 2, got);
    if (result != NtfsOk) return result;
    if (got < 2) return ErrIo;
    const auto h = uint16_t(uint16_t(header[0]) | uint16_t(header[1]) << 8);
    if ((h & Lznt1SizeMask) == 0) return ended();
    chunkAt += 2 + ((h & Lznt1Compressed) ? (h & Lznt1SizeMask) + 1u : Lznt1ChunkSize);
    if (chunkAt > unit.DataEnd) {
      ShowMessageLine("Reading compressed file error");
      return ErrFailed;
    }
  }
  uint64_t pos = from;
  while (pos < to) {
    if (unit.DataEnd < chunkAt + 2) return ended();
    const auto span = uint32_t(std::min<uint64_t>(Lznt1ChunkSize + 2, unit.DataEnd - chunkAt));
    uint32_t got = 0;
    if (ReadAt(volume, attr, chunkAt, buffers.Source, span, got) != NtfsOk || got < span) return ErrFailed;
    const auto h = uint16_t(uint16_t(buffers.Source[0]) | uint16_t(buffers.Source[1]) << 8);
    if ((h & Lznt1SizeMask) == 0) return ended();
    const uint32_t stored = (h & Lznt1Compressed) ? (h & Lznt1SizeMask) + 1u : Lznt1ChunkSize;
    if (chunkAt + 2 + stored > unit.DataEnd) {
      ShowMessageLine("Reading compressed file error");
      return ErrFailed;
    }
    const uint64_t chunkStart = unitStart + (pos - unitStart) / Lznt1ChunkSize * Lznt1ChunkSize;
    const auto inChunk = uint32_t(pos - chunkStart);
    const auto want = uint32_t(std::min<uint64_t>(to - pos, Lznt1ChunkSize - inChunk));
    std::memset(buffers.Output, 0, Lznt1ChunkSize);
    const Lznt1Decoded decoded = DecompressLznt1(std::span(buffers.Output, inChunk + want),
                                                 std::span<const std::byte>(buffers.Source, 2 + stored));
    if (decoded.Damaged) {
      // The bytes decoded before the damage are the file's; the rest of the
      // chunk cannot be known.
      const uint32_t good = decoded.Produced > inChunk ? uint32_t(decoded.Produced - inChunk) : 0;
      std::memcpy(out, buffers.Output + inChunk, good);
      done += good;
      ShowMessageLine("Reading compressed file error");
      return ErrFailed;
    }
    std::memcpy(out, buffers.Output + inChunk, want);
    out += want;
    pos += want;
    done += want;
    chunkAt += 2 + stored;
  }
  return NtfsOk;
}

}  // namespace

NtfsResult ReadCompressed(NtfsVolume* volume, NtfsAttr& attr, uint64_t offset, IoRequest& request) {
  uint64_t count = request.Count;
  std::memset(request.Buffer, 0, std::size_t(count));
  if (offset >= attr.DataSize) {
    request.Count = 0;
    return NtfsOk;
  }
  count = std::min(count, attr.DataSize - offset);
  if (offset >= attr.InitializedSize) {
    request.Buffer += count;
    request.Count = uint16_t(count);
    return NtfsOk;
  }
  const uint64_t tail = offset + count > attr.InitializedSize ? offset + count - attr.InitializedSize : 0;
  const uint64_t end = offset + count - tail;
  const uint64_t bpc = volume->BytesPerCluster;
  const uint64_t unitBytes = CompressionUnitClusters * bpc;
  ChunkBuffers buffers;
  NtfsResult result = NtfsOk;
  auto* out = reinterpret_cast<std::byte*>(request.Buffer);
  uint64_t pos = offset;
  while (pos < end) {
    const uint64_t unitStart = pos / unitBytes * unitBytes;
    const uint64_t pieceEnd = std::min(end, unitStart + unitBytes);
    const Unit unit = ClassifyUnit(attr, int64_t(unitStart / bpc), uint32_t(bpc));
    std::byte* piece = out + (pos - offset);
    switch (unit.Kind) {
      case UnitKind::Missing:
        result = ErrFailed;
        break;
      case UnitKind::Sparse:
        break;
      case UnitKind::Plain: {
        uint32_t got = 0;
        result = ReadAt(volume, attr, pos, piece, uint32_t(pieceEnd - pos), got);
        if (result == NtfsOk && got < pieceEnd - pos) result = ErrIo;
        break;
      }
      case UnitKind::Compressed: {
        uint64_t done = 0;
        result = ReadCompressedPiece(volume, attr, unitStart, unit, pos, pieceEnd, piece, buffers, done);
        // On an error the bytes before the fault count, and no more.
        if (result != NtfsOk) pos += done;
        break;
      }
    }
    if (result != NtfsOk) break;
    pos = pieceEnd;
  }
  const uint64_t produced = result == NtfsOk ? count : pos - offset;
  request.Buffer += produced;
  request.Count = uint16_t(produced);
  return result;
}
