// Index node writes, new INDX blocks and empty roots.
#include "ntfs/IndexNodeWrite.h"

#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/AttrSize.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/IndexNode.h"
#include "ntfs/IndexNodeEdit.h"
#include "ntfs/MftRecordWrite.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

// The update sequence array comes straight after the node header: 0x18 + 16 = 0x28.
constexpr uint32_t IndexBlockUsaOffset = 0x28;
constexpr uint32_t CollationFileName = 1;

NtfsResult WriteRoot(NtfsFile& folder, std::span<std::byte> node, uint32_t used) {
  int index = 0;
  NtfsAttr* root = FindAndLoadAttr(folder, AttrIndexRoot, I30Name, index);
  if (!root || root->NonResident) return ErrInvalid;
  // The length is set before the check, because ValidateIndexNode wants the chain to end exactly
  // at the node's end. A failed check leaves the attribute untouched, but the caller's node
  // already has the new length.
  SetNodeUsed(node, -1, used);
  if (!ValidateIndexNode(node.first(used), -1)) return ErrBadRecord;
  // Kept so that a failed write can put the value back to its former size.
  const uint64_t oldSize = root->DataSize;
  NtfsResult result = SetAttrSize(folder, *root, used);
  if (result != NtfsOk) return result;
  IoRequest io{1, reinterpret_cast<uint8_t*>(node.data()), uint16_t(used)};
  // The value is resized first, so the write fits it. From here the attribute is reached by its
  // index, which does not rely on `root` still pointing at it after the resize.
  result = WriteAttrData(folder.Volume, &folder, folder.Attrs[index], 0, io);
  if (result == NtfsOk && io.Count != used) result = ErrIo;
  // The outcome of this is dropped; the caller gets the error of the write.
  if (result != NtfsOk) SetAttrSize(folder, folder.Attrs[index], oldSize);
  return result;
}

NtfsResult WriteBlock(NtfsFile& folder, int64_t vcn, uint32_t vcnsPerBlock, uint32_t blockSize,
                      std::span<std::byte> node, uint32_t used) {
  int index = 0;
  NtfsAttr* allocation = FindAndLoadAttr(folder, AttrIndexAllocation, I30Name, index);
  // The VCN must be the start of a block, and the block size must fit the 16-bit count of an
  // IoRequest.
  if (!allocation || vcn < 0 || vcnsPerBlock == 0 || uint64_t(vcn) % vcnsPerBlock != 0 || blockSize > UINT16_MAX ||
      node.size() < blockSize || used > blockSize)
    return ErrInvalid;
  // VCNs become a block number, then bytes: VCN 16 with 8 VCNs per block of 4096 bytes is block 2,
  // at offset 8192.
  const uint64_t offset = uint64_t(vcn) / vcnsPerBlock * blockSize;
  if (offset + blockSize > allocation->DataSize) return ErrInvalid;
  SetNodeUsed(node, vcn, used);
  const std::span<std::byte> block = node.first(blockSize);
  if (!ValidateIndexNode(block, vcn)) return ErrBadRecord;
  // Stamping overwrites the last two bytes of each 512-byte stride, so it is done on a copy and
  // the caller's entries stay readable.
  auto* image = static_cast<std::byte*>(MemAlloc(int32_t(blockSize)));
  if (!image) return ErrNoMemory;
  std::memcpy(image, block.data(), blockSize);
  NtfsResult result = StampUpdateSequence({image, blockSize}) ? NtfsOk : ErrBadRecord;
  if (result == NtfsOk) {
    IoRequest io{1, reinterpret_cast<uint8_t*>(image), uint16_t(blockSize)};
    result = WriteAttrData(folder.Volume, &folder, *allocation, offset, io);
    if (result == NtfsOk && io.Count != blockSize) result = ErrIo;
  }
  // The block's own copy keeps the number it now carries on disk.
  if (result == NtfsOk) {
    const uint64_t usa = RecordBytes(block).Get(IndexBlockHeader::UsaOffset);
    // Only the first word of the array, the sequence number, is taken over; the words after it
    // belong to the stamped image. After a failed write the caller's number stays as it was.
    PutLe(block, usa, 2, RecordBytes({image, blockSize}).U16(usa));
  }
  MemFree(image);
  return result;
}

}  // namespace

NtfsResult WriteIndexNode(NtfsFile& folder, int64_t vcn, uint32_t vcnsPerBlock, uint32_t blockSize,
                          std::span<std::byte> node, uint32_t usedBytes) {
  if (!folder.Volume || usedBytes > node.size()) return ErrInvalid;
  // The block geometry is used for INDX blocks alone; a root takes its size from `usedBytes`.
  return vcn == -1 ? WriteRoot(folder, node, usedBytes) : WriteBlock(folder, vcn, vcnsPerBlock, blockSize, node, usedBytes);
}

void InitIndexBlock(std::span<std::byte> buffer, const NtfsVolume&, int64_t vcn) {
  // The zero fill also leaves the node flags clear, which makes the block a leaf.
  std::memset(buffer.data(), 0, buffer.size());
  const auto size = uint32_t(buffer.size());
  // One word for the sequence number and one for each stride: 9 for 4096 bytes.
  const uint32_t count = size / FixupStride + 1;
  const uint32_t header = IndexBlockHeader::NodeHeaderAt;
  // Counted from the node header and rounded up past the array: for 4096 bytes (16 + 18 + 7) / 8 *
  // 8 = 40, so the end entry lies at 24 + 40 = 0x40.
  const uint32_t first = (IndexNodeHeader::Size + 2 * count + 7) / 8 * 8;
  PutField(buffer, IndexBlockHeader::Magic, IndxMagic);
  PutField(buffer, IndexBlockHeader::UsaOffset, IndexBlockUsaOffset);
  PutField(buffer, IndexBlockHeader::UsaCount, count);
  PutField(buffer, IndexBlockHeader::Vcn, uint64_t(vcn));
  PutField(buffer, IndexNodeHeader::FirstEntry, first, header);
  PutField(buffer, IndexNodeHeader::IndexLength, first + 16, header);
  // All the room after the block header, 4072 bytes in a 4096-byte block, while the index length
  // covers just the end entry and what precedes it.
  PutField(buffer, IndexNodeHeader::AllocatedLength, size - header, header);
  PutEndEntry(buffer.subspan(header + first), -1);
}

void BuildEmptyIndexRoot(const NtfsVolume& vol, std::span<std::byte, EmptyIndexRootSize> value) {
  std::memset(value.data(), 0, value.size());
  const std::span<std::byte> out(value);
  const uint32_t header = IndexRootValue::NodeHeaderAt;
  // The volume's own type code goes first; the constant stands in when that slot is zero.
  PutField(out, IndexRootValue::IndexedType, vol.AttrTypes[2] ? vol.AttrTypes[2] : AttrFileName);
  PutField(out, IndexRootValue::CollationRule, CollationFileName);
  PutField(out, IndexRootValue::BlockSize, vol.IndexRecordSize);
  // The VCNs per block are written as a 32-bit value.
  PutLe(out, IndexRootValue::ClustersPerBlock.Offset, 4, vol.IndexVcnUnits);
  PutField(out, IndexNodeHeader::FirstEntry, IndexNodeHeader::Size, header);
  // 16 bytes of node header and 16 of end entry give 32; with the 16 bytes before the node header
  // this fills the 48-byte value exactly.
  PutField(out, IndexNodeHeader::IndexLength, IndexNodeHeader::Size + 16, header);
  PutField(out, IndexNodeHeader::AllocatedLength, IndexNodeHeader::Size + 16, header);
  PutEndEntry(out.subspan(header + IndexNodeHeader::Size), -1);
}

NtfsResult AddIndexRoot(NtfsFile& file) {
  if (!file.Volume) return ErrInvalid;
  // The array has the exact size that the fixed-extent span parameter demands; another size would
  // not compile.
  std::byte value[EmptyIndexRootSize];
  BuildEmptyIndexRoot(*file.Volume, value);
  NtfsAttr* attr = nullptr;
  return AddResidentAttr(file, AttrIndexRoot, I30Name, value, EmptyIndexRootSize, attr);
}
