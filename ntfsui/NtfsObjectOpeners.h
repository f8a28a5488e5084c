// The NTFS object openers: they fill an object descriptor (normally the disk
// window's hand-over slot) with an NTFS object to show: an attribute of a
// file as a stream (an $INDEX_ROOT joined with its $INDEX_ALLOCATION into
// one folder object), the MFT records of $MFT's data, a folder's index, a
// file's unnamed data, and FILE records found at a raw disk sector. Where
// the preferred way fails, several openers fall back to a sector range over
// the volume or the disk, so that the user lands near the object. A
// successful opener that names the view sets the descriptor's ViewKind.
//
// Ownership: every opener expects an empty descriptor (zero-filled). An
// opener that is given a file takes it over on success: the descriptor
// then owns it and the caller's NtfsFile is emptied (closing it is a no-op).
// On failure the caller keeps it. Whatever an opener opened itself is
// closed again when it fails, and a failed opener leaves the descriptor
// zero-filled.
//
// Record numbers and sectors are signed 32-bit, -1 for "none". An empty
// name span is "unnamed".
#pragma once

#include <cstdint>

#include "ntfs/NtfsFile.h"
#include "ntfs/Utf16Name.h"
#include "viewer/ObjectDescriptor.h"

struct NtfsVolume;
struct PhysicalDisk;

// A stream over attribute `attrIndex` of `file`, with `companionIndex` (an
// $INDEX_ALLOCATION joined to its $INDEX_ROOT) or -1. Refused for an
// attribute without data: a resident one of size 0, a non-resident one
// without runs. A resident attribute opens as its MFT record with the
// cursor on the value's first byte. ViewKind is left None.
bool InitStreamDescriptor(NtfsVolume* volume, PhysicalDisk* disk, NtfsFile& file, int attrIndex,
                          int companionIndex, ObjectDescriptor& descriptor);
// Attribute (type, name) of `file`; with a volume an index root and its
// allocation of the same name are joined, the root first.
bool OpenAttributeObject(NtfsVolume* volume, PhysicalDisk* disk, NtfsFile& file, uint32_t type, Utf16Bytes name,
                         ObjectDescriptor& descriptor);
// The attribute that holds attribute record `attributeId` in MFT record
// `holdingRecord` of `file`; with `pair`, joined as OpenAttributeObject
// joins.
bool OpenAttributeByIdObject(NtfsVolume* volume, PhysicalDisk* disk, NtfsFile& file, int32_t holdingRecord,
                             uint16_t attributeId, ObjectDescriptor& descriptor, bool pair);
// Opens MFT record `record` and its attribute (type, name).
bool OpenRecordAttributeObject(NtfsVolume* volume, int32_t record, uint32_t type, Utf16Bytes name,
                               ObjectDescriptor& descriptor);
// The attribute (type, name) of the FILE record at absolute `sector`: lost
// files that no mounted MFT reaches. The volume may be nil (then only
// resident attributes have data).
bool OpenAttributeAtSectorObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t sector, uint32_t type,
                                 Utf16Bytes name, ObjectDescriptor& descriptor);
// A sector range with the cursor on `sector`: the volume's range when the
// sector lies in it, else the whole disk. Always fills.
void InitVolumeSectorDescriptor(NtfsVolume* volume, PhysicalDisk* disk, int32_t sector,
                                ObjectDescriptor& descriptor);
// MFT record `record` as a record of $MFT's data (false at once for a
// record the volume's MFT does not hold, or a volume without one); else
// with a fallback sector the raw record there as a sector range. ViewKind
// MftRecord.
bool OpenMftRecordObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t record, int32_t fallbackSector,
                         ObjectDescriptor& descriptor);
// A file's unnamed $DATA (DefaultViewKind): by record, at a sector, or the
// first that works of the sector and the record, then its MFT record.
bool OpenDataObject(NtfsVolume* volume, int32_t record, ObjectDescriptor& descriptor);
bool OpenDataAtSectorObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t sector, ObjectDescriptor& descriptor);
bool OpenFileDataObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t record, int32_t sector,
                        ObjectDescriptor& descriptor);
// A folder's "$I30" index (NtfsDirectory): by record; or by record, then at
// a sector, then its MFT record.
bool OpenDirectoryObject(NtfsVolume* volume, int32_t record, ObjectDescriptor& descriptor);
bool OpenFolderObject(NtfsVolume* volume, PhysicalDisk* disk, int32_t record, int32_t sector,
                      ObjectDescriptor& descriptor);
// The entry `name` (the UTF-16 name of a $FILE_NAME value) in the index of
// folder `folderRecord` (NtfsDirectory): the cursor on its node (0 the
// root, k the INDX block k - 1) and on the entry there. False when the name
// is not found (or the search was cancelled with Esc).
bool OpenFolderEntryObject(NtfsVolume* volume, int32_t folderRecord, Utf16Bytes name, ObjectDescriptor& descriptor);
// The entry of file `record` in its parent folder, by its preferred name.
bool OpenEntryInParentObject(NtfsVolume* volume, int32_t record, ObjectDescriptor& descriptor);
// The MFT record of a file that is open elsewhere: by its record number, or
// at its source sector for one read at a raw sector. The file is only read.
bool OpenRecordRefObject(PhysicalDisk* disk, const NtfsFile& file, ObjectDescriptor& descriptor);

// The hex view's Enter on an NTFS stream: the MFT record of its file.
bool OpenStreamRecordRef(const ObjectDescriptor& stream, ObjectDescriptor& slot);
// Installs OpenStreamRecordRef as the hex view's record opener.
void InstallNtfsRecordRefOpener();
