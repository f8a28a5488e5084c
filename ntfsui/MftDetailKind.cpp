/*
 * Sorts an attribute record into the kind of detail rows it opens, from its non-resident flag, its
 * type and its name, and maps type codes to display names. Both are plain lookups without state,
 * and both have a result for what they do not recognise: None or a null pointer.
 */
#include "ntfsui/MftDetailKind.h"

#include "ntfs/AttrRecord.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

MftDetailKind DetailKindOf(std::span<const std::byte> attr) {
  const RecordBytes in(attr);
  if (attr.empty()) return MftDetailKind::None;
  // Tested before type and name, so a non-resident attribute gets this kind even when it is named
  // or its type is not listed below.
  if (in.Get(AttrHeader::NonResident) != 0) return MftDetailKind::NonResident;
  const bool unnamed = in.Get(AttrHeader::NameLength) == 0;
  switch (uint32_t(in.Get(AttrHeader::Type))) {
    case AttrStandardInformation: return unnamed ? MftDetailKind::StdInfo : MftDetailKind::None;
    case AttrAttributeList: return unnamed ? MftDetailKind::AttrList : MftDetailKind::None;
    case AttrFileName: return unnamed ? MftDetailKind::FileName : MftDetailKind::None;
    case AttrVolumeInformation: return unnamed ? MftDetailKind::VolumeInfo : MftDetailKind::None;
    case AttrIndexRoot:
      // Unlike the types above, this one needs a particular name, so an unnamed index root gives
      // None as well.
      return CompareNamesExact(AttrName(attr), I30Name) == 0 ? MftDetailKind::IndexRoot : MftDetailKind::None;
    default: return MftDetailKind::None;
  }
}

const char* AttrTypeName(uint32_t type) {
  switch (type) {
    case AttrStandardInformation: return "$STANDARD_INFORMATION";
    case AttrAttributeList: return "$ATTRIBUTE_LIST";
    case AttrFileName: return "$FILE_NAME";
    case AttrObjectId: return "$OBJECT_ID";
    case AttrSecurityDescriptor: return "$SECURITY_DESCRIPTOR";
    case AttrVolumeName: return "$VOLUME_NAME";
    case AttrVolumeInformation: return "$VOLUME_INFORMATION";
    case AttrData: return "$DATA";
    case AttrIndexRoot: return "$INDEX_ROOT";
    case AttrIndexAllocation: return "$INDEX_ALLOCATION";
    case AttrBitmap: return "$BITMAP";
    case AttrSymbolicLink: return "$SYMBOLIC_LINK";
    default: return nullptr;
  }
}
