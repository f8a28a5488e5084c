// Recognition of the root folder's system files by name.
#include "ntfs/SystemFiles.h"

#include "ntfs/AttrRecord.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

// Matches a $FILE_NAME value against the names of records 0 to 7. The minimum size is checked
// before the fixed fields are read, and a name running past the value is rejected before any
// comparison.
int64_t SystemFileNumber(std::span<const std::byte> attr) {
  const RecordBytes value(ResidentValue(attr));
  if (value.Size() < FileNameValue::MinSize) return -1;
  if (RecordNumberOf(value.Get(FileNameValue::ParentReference)) != RootFolderNumber) return -1;
  const auto name = value.Bytes(FileNameValue::Name.Offset, 2 * value.Get(FileNameValue::NameLength));
  if (value.Fault()) return -1;
  for (std::size_t i = 0; i < SystemFileNames.size(); ++i)
    if (CompareNamesExact(name, SystemFileNames[i]) == 0) return int64_t(i);
  return -1;
}
