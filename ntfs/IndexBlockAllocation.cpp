// INDX block allocation through the $I30 bitmap.
#include "ntfs/IndexBlockAllocation.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/AttrRemoval.h"
#include "ntfs/AttrSize.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/IndexNodeEdit.h"
#include "ntfs/IndexNodeWrite.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"

namespace {

// Finds, marks and releases index blocks by changing single bits in the folder's bitmap attribute.
// An allocation makes sure both attributes exist, scans for the lowest clear bit, enlarges the
// bitmap or the block data when nothing is free, and sets the bit as its last step. Freeing goes
// through the same bit change with the value reversed. Block numbers and VCNs are converted with
// the caller's count of VCNs per block.
constexpr uint32_t PieceBytes = 1024;
constexpr uint32_t BitmapGrowth = 8;

NtfsAttr* Loaded(NtfsFile& folder, uint32_t type, int& index) { return FindAndLoadAttr(folder, type, I30Name, index); }

// One byte of the bitmap read, changed and written back.
NtfsResult ChangeBit(NtfsFile& folder, uint64_t bit, bool value) {
  int index = 0;
  NtfsAttr* bitmap = Loaded(folder, AttrBitmap, index);
  if (!bitmap) return ErrInvalid;
  if (bit / 8 >= bitmap->DataSize) return ErrInvalid;
  uint8_t byte = 0;
  IoRequest read{0, &byte, 1};
  NtfsResult result = ReadAttrData(folder.Volume, &folder, *bitmap, bit / 8, read);
  if (result != NtfsOk) return result;
  // A short read would leave the byte at 0, and writing it back would clear the bits of up to
  // seven other blocks.
  if (read.Count != 1) return ErrIo;
  // Bit 13 lies in byte 1 with mask 0x20; the other seven bits go back as they were read.
  const auto mask = uint8_t(1u << (bit % 8));
  byte = value ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
  IoRequest write{1, &byte, 1};
  result = WriteAttrData(folder.Volume, &folder, folder.Attrs[index], bit / 8, write);
  if (result == NtfsOk && write.Count != 1) result = ErrIo;
  return result;
}

// The first clear bit below `limit`, or `limit`.
NtfsResult FirstClearBit(NtfsFile& folder, NtfsAttr& bitmap, uint64_t limit, uint64_t& bit) {
  bit = limit;
  auto* piece = static_cast<uint8_t*>(MemAlloc(PieceBytes));
  if (!piece) return ErrNoMemory;
  NtfsResult result = NtfsOk;
  const uint64_t bytes = std::min<uint64_t>(bitmap.DataSize, (limit + 7) / 8);
  for (uint64_t at = 0; at < bytes && bit == limit;) {
    const auto want = uint16_t(std::min<uint64_t>(PieceBytes, bytes - at));
    IoRequest io{0, piece, want};
    result = ReadAttrData(folder.Volume, &folder, bitmap, at, io);
    if (result == NtfsOk && io.Count != want) result = ErrIo;
    if (result != NtfsOk) break;
    for (uint32_t i = 0; i < want && bit == limit; ++i) {
      if (piece[i] == 0xFF) continue;
      for (unsigned b = 0; b < 8; ++b) {
        const uint64_t n = (at + i) * 8 + b;
        // The last byte can hold bits for blocks that do not exist: with a limit of 10, bits 2 to
        // 7 of byte 1 are passed over and the answer stays at the limit.
        if (n >= limit) break;
        if (!((piece[i] >> b) & 1)) {
          bit = n;
          break;
        }
      }
    }
    at += want;
  }
  MemFree(piece);
  return result;
}

// A first $INDEX_ALLOCATION $I30 with one block allocated, and its bitmap.
NtfsResult AddAllocation(NtfsFile& folder, uint32_t blockSize) {
  int index = 0;
  if (FindAttr(folder, AttrBitmap, I30Name, index)) return ErrInvalid;
  NtfsAttr* attr = nullptr;
  NtfsResult result = AddResidentAttr(folder, AttrIndexAllocation, I30Name, nullptr, 0, attr);
  if (result != NtfsOk) return result;
  const std::byte zeros[BitmapGrowth] = {};
  result = AddResidentAttr(folder, AttrBitmap, I30Name, zeros, BitmapGrowth, attr);
  if (result == NtfsOk) {
    // The second AddResidentAttr was handed the same attr variable, so the allocation is looked up
    // again by type and name.
    FindAttr(folder, AttrIndexAllocation, I30Name, index);
    result = MakeNonResident(folder, folder.Attrs[index], blockSize);
  }
  return result;
}

// Each attribute is looked up right before it is dropped, so the first removal cannot make the
// second index stale. One that is absent is skipped.
void DropAllocationAttrs(NtfsFile& folder) {
  int index = 0;
  if (FindAttr(folder, AttrBitmap, I30Name, index)) DropNewAttr(folder, index);
  if (FindAttr(folder, AttrIndexAllocation, I30Name, index)) DropNewAttr(folder, index);
}

NtfsResult TakeBlock(NtfsFile& folder, uint32_t vcnsPerBlock, uint32_t blockSize, int64_t& vcn) {
  int ai = 0, bi = 0;
  NtfsAttr* allocation = Loaded(folder, AttrIndexAllocation, ai);
  NtfsAttr* bitmap = Loaded(folder, AttrBitmap, bi);
  if (!allocation || !bitmap) return ErrInvalid;
  const uint64_t blocks = allocation->DataSize / blockSize;
  // An 8-byte bitmap covers 64 blocks; with 65 blocks the last would have no bit, and the index is
  // refused.
  if (bitmap->DataSize * 8 < blocks) return ErrInvalid;
  uint64_t bit = 0;
  NtfsResult result = FirstClearBit(folder, *bitmap, blocks, bit);
  if (result != NtfsOk) return result;
  // Keeps the VCN within a signed 32-bit value: with 8 VCNs per block the highest block number
  // accepted is 268435455.
  if (bit > uint64_t(INT32_MAX) / vcnsPerBlock) return ErrNoSpace;
  // Reached only when the scan found nothing free and the bitmap ends exactly at the last block:
  // 64 used blocks and 8 bytes give bit 64, which would be in byte 8, so the bitmap grows to 16
  // bytes.
  if (bit / 8 >= bitmap->DataSize) {
    // Every bit in use: 8 more bytes of clear bits.
    result = SetAttrSize(folder, *bitmap, bitmap->DataSize + BitmapGrowth);
    if (result != NtfsOk) return result;
  }
  if (bit == blocks) {
    // A block past the end: the allocation grows and the block is written
    // empty before its bit says it is in use.
    allocation = Loaded(folder, AttrIndexAllocation, ai);
    if (!allocation) return ErrInvalid;
    result = SetAttrSize(folder, *allocation, (blocks + 1) * blockSize);
    if (result != NtfsOk) return result;
    auto* block = static_cast<std::byte*>(MemAlloc(int32_t(blockSize)));
    if (!block) return ErrNoMemory;
    // ReadIndexBlock refuses a block that names another VCN, so this one is set up for its own
    // place: block 3 with 8 VCNs per block is VCN 24.
    InitIndexBlock({block, blockSize}, *folder.Volume, int64_t(bit * vcnsPerBlock));
    const int64_t at = int64_t(bit * vcnsPerBlock);
    result = WriteIndexNode(folder, at, vcnsPerBlock, blockSize, {block, blockSize}, NodeUsed({block, blockSize}, at));
    MemFree(block);
    if (result != NtfsOk) return result;
  }
  result = ChangeBit(folder, bit, true);
  if (result == NtfsOk) vcn = int64_t(bit * vcnsPerBlock);
  return result;
}

}  // namespace

NtfsResult AllocateIndexBlock(NtfsFile& folder, uint32_t vcnsPerBlock, uint32_t blockSize, int64_t& vcn) {
  vcn = -1;
  if (!folder.Volume || vcnsPerBlock == 0 || blockSize == 0 || blockSize > UINT16_MAX) return ErrInvalid;
  int index = 0;
  const bool fresh = !FindAttr(folder, AttrIndexAllocation, I30Name, index);
  NtfsResult result = fresh ? AddAllocation(folder, blockSize) : NtfsOk;
  if (result == NtfsOk) result = TakeBlock(folder, vcnsPerBlock, blockSize, vcn);
  if (result != NtfsOk && fresh) DropAllocationAttrs(folder);
  if (result != NtfsOk) vcn = -1;
  return result;
}

void DropNewIndexAllocation(NtfsFile& folder) { DropAllocationAttrs(folder); }

NtfsResult FreeIndexBlock(NtfsFile& folder, int64_t vcn, uint32_t vcnsPerBlock, uint32_t) {
  if (!folder.Volume || vcn < 0 || vcnsPerBlock == 0) return ErrInvalid;
  // The division rounds down, so a VCN inside a block clears that block's bit: VCN 26 with 8 per
  // block gives bit 3.
  return ChangeBit(folder, uint64_t(vcn) / vcnsPerBlock, false);
}
