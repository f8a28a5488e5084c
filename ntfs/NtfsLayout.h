// The NTFS on-disk records as layout tables, one namespace per record: each
// field once, with its offset, size, label and format, and `Fields` listing
// the record's rows in offset order. Every parser of the engine reads through
// these rows, and so do the structure views and the tests; no other place
// spells an offset of these records. All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntfs/RecordField.h"

// Magic numbers: the first four bytes of a record read as a 32-bit value.
inline constexpr uint32_t FileMagic = 0x454C4946;  // "FILE"
inline constexpr uint32_t IndxMagic = 0x58444E49;  // "INDX"

// Update-sequence fix-ups stamp the last word of every 512-byte block of a
// record, whatever the sector size of the disk.
inline constexpr uint32_t FixupStride = 512;

// Attribute types.
inline constexpr uint32_t AttrStandardInformation = 0x10;
inline constexpr uint32_t AttrAttributeList = 0x20;
inline constexpr uint32_t AttrFileName = 0x30;
inline constexpr uint32_t AttrObjectId = 0x40;
inline constexpr uint32_t AttrSecurityDescriptor = 0x50;
inline constexpr uint32_t AttrVolumeName = 0x60;
inline constexpr uint32_t AttrVolumeInformation = 0x70;
inline constexpr uint32_t AttrData = 0x80;
inline constexpr uint32_t AttrIndexRoot = 0x90;
inline constexpr uint32_t AttrIndexAllocation = 0xA0;
inline constexpr uint32_t AttrBitmap = 0xB0;
inline constexpr uint32_t AttrSymbolicLink = 0xC0;  // $REPARSE_POINT from NTFS 3.0 on
inline constexpr uint32_t AttrEnd = 0xFFFFFFFF;  // ends the attribute records of a FILE record

// A file reference: the record number in the low 48 bits, the sequence
// number in the high 16.
inline constexpr uint64_t RecordNumberOf(uint64_t reference) { return reference & 0xFFFFFFFFFFFFull; }
inline constexpr uint16_t SequenceOf(uint64_t reference) { return uint16_t(reference >> 48); }

namespace FileRecordHeader {
inline constexpr RecordField Magic{0x00, 4, "file ID (\"FILE\")", "%-4c"};
inline constexpr RecordField UsaOffset{0x04, 2, "fixups offset", "0x%04hx"};
inline constexpr RecordField UsaCount{0x06, 2, "fixups number", "%hu"};
inline constexpr RecordField LogSequence{0x08, 8, "$LogFile seq. num", "0x%016Ix"};
inline constexpr RecordField SequenceNumber{0x10, 2, "sequence number", "%hu"};
inline constexpr RecordField HardLinks{0x12, 2, "hard links number", "%hu"};
inline constexpr RecordField FirstAttribute{0x14, 2, "attributes offset", "0x%04hx"};
inline constexpr RecordField Flags{0x16, 2, "flags", "%016hbb"};
inline constexpr RecordField BytesInUse{0x18, 4, "used size", "0x%08hx"};
inline constexpr RecordField BytesAllocated{0x1C, 4, "record size", "0x%08hx"};
// Shown as the low 32 bits of the reference and its sequence number.
inline constexpr RecordField BaseRecord{0x20, 8, "base rec, (seq.)", "%lu (%hu)"};
inline constexpr RecordField NextAttrId{0x28, 2, "next attr id", "%hu"};
inline constexpr RecordField Reserved2A{0x2A, 2, "0x2A uint16", "0x%04hx"};
// Present only when the update-sequence array starts at RecordNumberUsaOffset
// or later (older records keep the array at 0x2A).
inline constexpr RecordField RecordNumber{0x2C, 4, "this mft number", "%lu"};
inline constexpr RecordField Fields[] = {Magic,     UsaOffset,      UsaCount,       LogSequence, SequenceNumber,
                                         HardLinks, FirstAttribute, Flags,          BytesInUse,  BytesAllocated,
                                         BaseRecord, NextAttrId,    Reserved2A,     RecordNumber};
inline constexpr uint16_t RecordNumberUsaOffset = 0x30;
inline constexpr uint16_t FlagInUse = 0x0001;
inline constexpr uint16_t FlagFolder = 0x0002;
}  // namespace FileRecordHeader

// The header every attribute record starts with.
namespace AttrHeader {
inline constexpr RecordField Type{0x00, 4, "type", "0x%lx"};
inline constexpr RecordField Length{0x04, 4, "record length", "%lu"};
inline constexpr RecordField NonResident{0x08, 1, "non-resident", "%hu"};
inline constexpr RecordField NameLength{0x09, 1, "name length", "%hu"};  // UTF-16 units
inline constexpr RecordField NameOffset{0x0A, 2, "name offset", "0x%04hx"};
inline constexpr RecordField Flags{0x0C, 2, "flags", "%016hbb"};
inline constexpr RecordField AttrId{0x0E, 2, "attribute id", "%hu"};
inline constexpr RecordField Fields[] = {Type, Length, NonResident, NameLength, NameOffset, Flags, AttrId};
inline constexpr uint16_t FlagCompressed = 0x0001;
inline constexpr uint16_t FlagEncrypted = 0x4000;
inline constexpr uint16_t FlagSparse = 0x8000;
}  // namespace AttrHeader

// The rest of a resident attribute record's header.
namespace ResidentAttr {
inline constexpr RecordField ValueLength{0x10, 4, "value length", "%lu"};
inline constexpr RecordField ValueOffset{0x14, 2, "value offset", "0x%04hx"};
inline constexpr RecordField Indexed{0x16, 1, "indexed", "%hu"};
inline constexpr RecordField Fields[] = {ValueLength, ValueOffset, Indexed};
inline constexpr uint32_t HeaderSize = 24;
}  // namespace ResidentAttr

// The rest of a non-resident attribute record's header.
namespace NonResidentAttr {
inline constexpr RecordField StartVcn{0x10, 8, "start vcluster number", "%Id"};
inline constexpr RecordField LastVcn{0x18, 8, "end vcluster number", "%Id"};
inline constexpr RecordField PairsOffset{0x20, 2, "mapping pairs offset", "0x%04hx"};
// log2 of the clusters of a compression unit; 0 when not compressed.
inline constexpr RecordField CompressionUnit{0x22, 2, "cengine", "%hu"};
inline constexpr RecordField AllocatedSize{0x28, 8, "allocated", "%Id"};
inline constexpr RecordField DataSize{0x30, 8, "data size", "%Id"};
inline constexpr RecordField InitializedSize{0x38, 8, "initialized", "%Id"};
// Only in the longer header of a compressed attribute.
inline constexpr RecordField CompressedSize{0x40, 8, "compressed size", "%Id"};
inline constexpr RecordField Fields[] = {StartVcn,      LastVcn,  PairsOffset,     CompressionUnit,
                                         AllocatedSize, DataSize, InitializedSize, CompressedSize};
inline constexpr uint32_t HeaderSize = 64;
inline constexpr uint32_t CompressedHeaderSize = 72;
}  // namespace NonResidentAttr

// The value of $STANDARD_INFORMATION: 48 bytes, or 72 on NTFS 3.0 and later.
namespace StandardInformation {
inline constexpr RecordField Created{0x00, 8, "File creation time", NtTimeFormat, FieldKind::NtTime};
inline constexpr RecordField Modified{0x08, 8, "File modification time", NtTimeFormat, FieldKind::NtTime};
inline constexpr RecordField MftModified{0x10, 8, "Last MFT modification", NtTimeFormat, FieldKind::NtTime};
inline constexpr RecordField Accessed{0x18, 8, "Last access", NtTimeFormat, FieldKind::NtTime};
inline constexpr RecordField DosPermissions{0x20, 4, "MSDOS file permissions", "%032lbb"};
inline constexpr RecordField MaxVersions{0x24, 4, "Max number of versions", "0x%lx"};
inline constexpr RecordField Version{0x28, 4, "Version number", "0x%lx"};
inline constexpr RecordField ClassId{0x2C, 4, "Class Id", "0x%lx"};
inline constexpr RecordField OwnerId{0x30, 4, "Owner Id", "0x%lx"};
inline constexpr RecordField SecurityId{0x34, 4, "Security Id", "0x%lx"};
inline constexpr RecordField QuotaCharged{0x38, 8, "Quota Charged", "0x%Ix"};
inline constexpr RecordField Usn{0x40, 8, "Update Sequence Number", "0x%Ix"};
inline constexpr RecordField Fields[] = {Created, Modified, MftModified, Accessed, DosPermissions,
                                         MaxVersions, Version, ClassId, OwnerId, SecurityId,
                                         QuotaCharged, Usn};
inline constexpr uint32_t ShortSize = 48;
inline constexpr uint32_t LongSize = 72;
}  // namespace StandardInformation

// The value of $FILE_NAME, which is also the key of a folder ($I30) index.
namespace FileNameValue {
// Shown as the low 32 bits of the reference and its sequence number.
inline constexpr RecordField ParentReference{0x00, 8, "Folder, (seq. num)", "%lu (%lu)"};
inline constexpr RecordField Created{0x08, 8, "Creation time", NtTimeFormat, FieldKind::NtTime};
inline constexpr RecordField Modified{0x10, 8, "Last modified time", NtTimeFormat, FieldKind::NtTime};
inline constexpr RecordField MftModified{0x18, 8, "Last MFT modification", NtTimeFormat, FieldKind::NtTime};
inline constexpr RecordField Accessed{0x20, 8, "Last access", NtTimeFormat, FieldKind::NtTime};
inline constexpr RecordField AllocatedSize{0x28, 8, "Allocated size", "%Iu"};
inline constexpr RecordField DataSize{0x30, 8, "Size", "%Iu"};
inline constexpr RecordField FileAttributes{0x38, 4, "Attributes", "%032lbb"};
inline constexpr RecordField Reparse{0x3C, 4, "0x3C uint32", "0x%08lx"};
inline constexpr RecordField NameLength{0x40, 1, "name length", "%hu"};  // UTF-16 units
inline constexpr RecordField Namespace{0x41, 1, "POSIX", "%lu"};
inline constexpr RecordField Name{0x42, 0, "FileName", "%S", FieldKind::Utf16Name};
inline constexpr RecordField Fields[] = {ParentReference, Created,  Modified,       MftModified,
                                         Accessed,        AllocatedSize, DataSize, FileAttributes,
                                         Reparse,         NameLength, Namespace, Name};
inline constexpr uint32_t FixedSize = 0x42;
inline constexpr uint32_t MinSize = FixedSize + 2;  // the fixed part and one character
inline constexpr uint32_t FileAttrFolder = 0x10000000;
}  // namespace FileNameValue

// The value of $VOLUME_INFORMATION: 8 reserved bytes, the version and the
// volume flags; the word after them is shown where a value is that long.
namespace VolumeInformation {
inline constexpr RecordField Reserved00{0x00, 4, "0x00 uint32", "0x%lx"};
inline constexpr RecordField Reserved04{0x04, 4, "0x04 uint32", "0x%lx"};
inline constexpr RecordField MajorVersion{0x08, 1, "major version", "%hu"};
inline constexpr RecordField MinorVersion{0x09, 1, "minor version", "%hu"};
inline constexpr RecordField Flags{0x0A, 2, "Flags", "0x%016hb"};
inline constexpr RecordField Word0C{0x0C, 4, "0x0C uint32", "0x%lx"};
inline constexpr RecordField Fields[] = {Reserved00, Reserved04, MajorVersion, MinorVersion, Flags, Word0C};
inline constexpr uint32_t Size = 12;
}  // namespace VolumeInformation

// The value of $INDEX_ROOT: these fields, then an index node header.
namespace IndexRootValue {
inline constexpr RecordField IndexedType{0x00, 4, "indexed attribute type", "0x%lx"};
inline constexpr RecordField CollationRule{0x04, 4, "collation rule", "%lu"};
inline constexpr RecordField BlockSize{0x08, 4, "index block size", "%lu"};
inline constexpr RecordField ClustersPerBlock{0x0C, 1, "clusters per index block", "%hu"};
inline constexpr RecordField Fields[] = {IndexedType, CollationRule, BlockSize, ClustersPerBlock};
inline constexpr uint32_t NodeHeaderAt = 0x10;
// The smallest root a folder index has: the header and an end entry.
inline constexpr uint32_t MinFolderRootSize = 48;
}  // namespace IndexRootValue

// An INDX block of $INDEX_ALLOCATION: this header, then an index node header.
namespace IndexBlockHeader {
inline constexpr RecordField Magic{0x00, 4, "file ID (\"INDX\")", "%-4c"};
inline constexpr RecordField UsaOffset{0x04, 2, "fixups offset", "0x%04hx"};
inline constexpr RecordField UsaCount{0x06, 2, "fixups number", "%hu"};
inline constexpr RecordField LogSequence{0x08, 8, "$LogFile seq. num", "0x%016Ix"};
inline constexpr RecordField Vcn{0x10, 8, "index block vcn", "%Id"};
inline constexpr RecordField Fields[] = {Magic, UsaOffset, UsaCount, LogSequence, Vcn};
inline constexpr uint32_t NodeHeaderAt = 0x18;
}  // namespace IndexBlockHeader

// The header of an index node; its offsets count from the header itself.
namespace IndexNodeHeader {
inline constexpr RecordField FirstEntry{0x00, 4, "entries offset", "0x%lx"};
inline constexpr RecordField IndexLength{0x04, 4, "index length", "%lu"};  // the end of the last entry
inline constexpr RecordField AllocatedLength{0x08, 4, "allocated length", "%lu"};
inline constexpr RecordField Flags{0x0C, 4, "flags", "0x%lx"};
inline constexpr RecordField Fields[] = {FirstEntry, IndexLength, AllocatedLength, Flags};
inline constexpr uint32_t Size = 16;
inline constexpr uint32_t FlagHasChildren = 0x01;
}  // namespace IndexNodeHeader

// An entry of an index node. When FlagSubNode is set its last 8 bytes hold
// the child block's VCN.
namespace IndexEntry {
inline constexpr RecordField FileReference{0x00, 8, "file reference", "%lu"};
inline constexpr RecordField Length{0x08, 2, "entry length", "%hu"};
inline constexpr RecordField KeyLength{0x0A, 2, "key length", "%hu"};
inline constexpr RecordField Flags{0x0C, 4, "flags", "0x%lx"};
inline constexpr RecordField Key{0x10, 0, "key", "", FieldKind::Bytes};
inline constexpr RecordField Fields[] = {FileReference, Length, KeyLength, Flags, Key};
inline constexpr uint32_t HeaderSize = 0x10;
inline constexpr uint32_t ChildVcnSize = 8;
inline constexpr uint32_t FlagSubNode = 0x01;
inline constexpr uint32_t FlagLast = 0x02;
}  // namespace IndexEntry

// An entry of the $ATTRIBUTE_LIST value.
namespace AttrListEntry {
inline constexpr RecordField Type{0x00, 4, "type", "0x%lx"};
inline constexpr RecordField Length{0x04, 2, "entry length", "%hu"};
inline constexpr RecordField NameLength{0x06, 1, "name length", "%hu"};  // UTF-16 units
inline constexpr RecordField NameOffset{0x07, 1, "name offset", "%hu"};
inline constexpr RecordField StartVcn{0x08, 8, "start vcn", "%lu"};
inline constexpr RecordField Reference{0x10, 8, "file reference", "%lu (%lu)"};
inline constexpr RecordField AttrId{0x18, 2, "attribute id", "%hu"};
inline constexpr RecordField Name{0x1A, 0, "name", "%S", FieldKind::Utf16Name};
inline constexpr RecordField Fields[] = {Type, Length, NameLength, NameOffset, StartVcn, Reference, AttrId, Name};
inline constexpr uint32_t HeaderSize = 0x1A;
}  // namespace AttrListEntry

// Each table lists its rows in offset order, none overlapping the next.
template <std::size_t N>
constexpr bool RowsInOrder(const RecordField (&rows)[N]) {
  for (std::size_t i = 1; i < N; ++i)
    if (rows[i].Offset < rows[i - 1].End()) return false;
  return true;
}
static_assert(RowsInOrder(FileRecordHeader::Fields) && RowsInOrder(AttrHeader::Fields) &&
              RowsInOrder(ResidentAttr::Fields) && RowsInOrder(NonResidentAttr::Fields) &&
              RowsInOrder(StandardInformation::Fields) && RowsInOrder(FileNameValue::Fields) &&
              RowsInOrder(VolumeInformation::Fields) &&
              RowsInOrder(IndexRootValue::Fields) && RowsInOrder(IndexBlockHeader::Fields) &&
              RowsInOrder(IndexNodeHeader::Fields) && RowsInOrder(IndexEntry::Fields) &&
              RowsInOrder(AttrListEntry::Fields));
static_assert(AttrHeader::Fields[6].End() == ResidentAttr::ValueLength.Offset &&
              AttrHeader::Fields[6].End() == NonResidentAttr::StartVcn.Offset);
static_assert(ResidentAttr::Indexed.End() <= ResidentAttr::HeaderSize &&
              NonResidentAttr::InitializedSize.End() == NonResidentAttr::HeaderSize &&
              NonResidentAttr::CompressedSize.End() == NonResidentAttr::CompressedHeaderSize);
static_assert(StandardInformation::ClassId.End() == StandardInformation::ShortSize &&
              StandardInformation::Usn.End() == StandardInformation::LongSize);
static_assert(FileNameValue::Name.Offset == FileNameValue::FixedSize &&
              IndexEntry::Key.Offset == IndexEntry::HeaderSize &&
              AttrListEntry::Name.Offset == AttrListEntry::HeaderSize &&
              IndexNodeHeader::Flags.End() == IndexNodeHeader::Size);
