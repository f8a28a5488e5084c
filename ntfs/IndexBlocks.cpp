// Index node reads and entry parts.
#include "ntfs/IndexBlocks.h"

#include "ntfs/Fixups.h"
#include "ntfs/IndexNode.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"

// Loads index nodes into a caller's buffer, refuses them unless their lengths, position and
// structure agree, and cuts entries and their parts out of the checked bytes. Callers read a node
// first, take its first entry offset, and step through the entries from there by their lengths.
// The entry spans point into that buffer and hold only until it is overwritten. A node VCN of -1
// stands for the root.
NtfsResult ReadIndexRoot(NtfsFile& folder, std::span<std::byte> buffer, uint32_t& length) {
  length = 0;
  if (!folder.Volume) return ErrInvalid;
  const uint32_t size = folder.Volume->MftRecordSize;
  if (buffer.size() < size) return ErrInvalid;
  IoRequest request{0, reinterpret_cast<uint8_t*>(buffer.data()), uint16_t(size)};
  const NtfsResult result = ReadAttrByName(folder, AttrIndexRoot, I30Name, 0, request);
  if (result != NtfsOk) return result;
  length = request.Count;
  const std::span<const std::byte> value = buffer.first(length);
  const RecordBytes in(value);
  const uint64_t header = IndexRootValue::NodeHeaderAt;
  if (!in.Holds(header, IndexNodeHeader::Size)) return ErrBadRecord;
  const uint64_t indexLength = in.Get(IndexNodeHeader::IndexLength, header);
  // Both lengths count from the node header, so its offset is added before comparing with the
  // value. A root has no spare room, hence the two must be equal.
  if (in.Get(IndexNodeHeader::AllocatedLength, header) != indexLength || indexLength + header > length)
    return ErrBadRecord;
  return ValidateIndexNode(value, -1) ? NtfsOk : ErrBadRecord;
}

NtfsResult ReadIndexBlock(NtfsFile& folder, NtfsAttr& allocation, int64_t vcn, uint32_t vcnsPerBlock,
                          uint32_t blockSize, std::span<std::byte> buffer) {
  if (!folder.Volume || blockSize == 0 || blockSize > UINT16_MAX || buffer.size() < blockSize) return ErrInvalid;
  // With 8 VCNs per block and 3 blocks, VCN 12 is inside a block and VCN 24 is block 3, past the
  // end; both are refused.
  if (vcn < 0 || vcnsPerBlock == 0 || uint64_t(vcn) % vcnsPerBlock != 0 ||
      uint64_t(vcn) / vcnsPerBlock >= allocation.DataSize / blockSize)
    return ErrBadRecord;
  const uint64_t offset = uint64_t(vcn) / vcnsPerBlock * blockSize;
  IoRequest request{0, reinterpret_cast<uint8_t*>(buffer.data()), uint16_t(blockSize)};
  const NtfsResult result = ReadAttrData(folder.Volume, &folder, allocation, offset, request);
  if (result != NtfsOk) return result;
  if (request.Count != blockSize) return ErrIo;
  const std::span<std::byte> block = buffer.first(blockSize);
  // Until the fix-ups are applied the last two bytes of each sector hold check values, so no
  // header field is read before this.
  if (!ApplyFixups(block, IndxMagic)) return ErrBadRecord;
  const RecordBytes in(block);
  const uint64_t header = IndexBlockHeader::NodeHeaderAt;
  if (in.GetSigned(IndexBlockHeader::Vcn) != vcn) return ErrBadRecord;
  // Unlike the root, a block may have free room after its entries, but its allocated length must
  // reach exactly to the block's end.
  if (in.Get(IndexNodeHeader::IndexLength, header) + header > blockSize ||
      in.Get(IndexNodeHeader::AllocatedLength, header) + header != blockSize)
    return ErrBadRecord;
  return ValidateIndexNode(block, vcn) ? NtfsOk : ErrBadRecord;
}

uint64_t FirstEntryOffset(std::span<const std::byte> node, int64_t nodeVcn) {
  const uint64_t header = nodeVcn == -1 ? IndexRootValue::NodeHeaderAt : IndexBlockHeader::NodeHeaderAt;
  return header + RecordBytes(node).Get(IndexNodeHeader::FirstEntry, header);
}

std::span<const std::byte> IndexEntryAt(std::span<const std::byte> node, uint64_t offset) {
  const RecordBytes in(node);
  if (!in.Holds(offset, IndexEntry::HeaderSize)) return {};
  return in.Bytes(offset, in.Get(IndexEntry::Length, offset));
}

Utf16Bytes IndexEntryName(std::span<const std::byte> entry) {
  if (!IsRealIndexEntry(entry)) return {};
  const RecordBytes in(entry);
  // The key and its name lie before the child VCN, when there is one.
  const uint64_t length = in.Get(IndexEntry::Length);
  // An entry of 104 bytes with an 8-byte child VCN leaves 96 for header and key, so a name cannot
  // run into the VCN.
  const uint64_t tail = HasSubNode(entry) ? IndexEntry::ChildVcnSize : 0;
  if (length > entry.size() || length < tail) return {};
  const RecordBytes keyArea(entry.first(std::size_t(length - tail)));
  const uint64_t key = IndexEntry::Key.Offset;
  if (!keyArea.Holds(key, FileNameValue::FixedSize)) return {};
  const uint64_t units = keyArea.Get(FileNameValue::NameLength, key);
  const Utf16Bytes name = keyArea.Bytes(key + FileNameValue::Name.Offset, 2 * units);
  return keyArea.Fault() ? Utf16Bytes() : name;
}

int64_t IndexEntryRecord(std::span<const std::byte> entry) {
  return int64_t(RecordNumberOf(RecordBytes(entry).Get(IndexEntry::FileReference)));
}

uint32_t CountEntriesBefore(int64_t nodeVcn, std::span<const std::byte> node, uint64_t entryOffset) {
  const RecordBytes in(node);
  uint32_t count = 0;
  for (uint64_t at = FirstEntryOffset(node, nodeVcn); at < entryOffset && in.Holds(at, IndexEntry::HeaderSize);) {
    const uint64_t length = in.Get(IndexEntry::Length, at);
    // A length of zero would keep the walk at the same offset forever.
    if (length < IndexEntry::HeaderSize) break;
    ++count;
    at += length;
  }
  return count;
}
