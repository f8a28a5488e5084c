// What the lines of the MFT record view are, by the detail rows they open,
// and the names the views show for the attribute types.
#pragma once

#include <cstdint>
#include <span>

enum class MftDetailKind : int16_t {
  None = -1,            // another type, a name where none belongs, an invalid record, the end marker
  Header = 1,           // the header line: the FILE record header's fields
  StdInfo = 2,          // resident unnamed $STANDARD_INFORMATION: its fields
  AttrList = 3,         // resident unnamed $ATTRIBUTE_LIST: one row per list entry
  FileName = 4,         // resident unnamed $FILE_NAME: its fields
  VolumeInfo = 5,       // resident unnamed $VOLUME_INFORMATION: its fields
  IndexRoot = 6,        // resident $INDEX_ROOT named "$I30": one row per index entry
  NonResident = 7,      // any non-resident attribute: its header values and runs
  HexDump = 8,          // opened only: any other resident attribute with a value
};

// The kind of the line of a sound attribute record (AttrRecord.h).
MftDetailKind DetailKindOf(std::span<const std::byte> attr);

// The name of an attribute type from $STANDARD_INFORMATION to
// $SYMBOLIC_LINK; nil for any other type.
const char* AttrTypeName(uint32_t type);
