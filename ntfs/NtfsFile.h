// The engine's open file: one base FILE record in memory and the sorted
// table of its attribute descriptors, built from the base record and, when
// the file has an $ATTRIBUTE_LIST, from the list and the extension records
// it names. Also the reads of MFT records, through $MFT or from a raw
// sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "disk/IoRequest.h"
#include "ntfs/NtfsAttr.h"
#include "ntfs/NtfsResult.h"
#include "ntfs/Utf16Name.h"

struct NtfsVolume;
struct PhysicalDisk;

// Caller-owned; OpenFile or InitFile fill it, CloseFile frees what it
// points to.
struct NtfsFile {
  NtfsVolume* Volume = nullptr;  // not owned; nil for a record read from a raw sector
  int32_t BaseRecord = -1;       // -1 when read from a raw sector
  int32_t SourceSector = -1;     // -1 when read through $MFT
  uint16_t Sequence = 0;         // of the base record
  std::byte* Record = nullptr;   // the base record, fixed up (a MemBlock)
  uint16_t RecordSize = 0;
  int16_t AttrCount = 0;
  // Blocks of MemAllocLarge, grown by 8 entries and more once large: room
  // for as many entries as the heap allows.
  NtfsAttr* Attrs = nullptr;
  int16_t RecordCount = 0;
  int32_t* Records = nullptr;    // the file's records, base first

  std::span<NtfsAttr> Table() const { return {Attrs, std::size_t(AttrCount > 0 ? AttrCount : 0)}; }
};

// Reads MFT record `number` into `buffer` (the volume's record size) and
// fixes it up. ErrInvalid without $MFT or for a number outside the MFT;
// ErrIo for a short read; ErrBadRecord for a record failing its fix-ups.
NtfsResult ReadMftRecord(NtfsVolume* volume, int64_t number, std::byte* buffer);
// ApplyFixups with "FILE" over the volume's record size.
bool CheckFileRecord(NtfsVolume* volume, std::byte* buffer);
// Reads the FILE record at absolute `sector` (for lost files and the
// detection) into `buffer`, which holds 32768 bytes, or `size` bytes when
// `size` is given (non-zero); on return `size` is the record size. False
// when the sector is outside the disk or the record fails a check.
bool ReadFileRecordAtSector(int32_t sector, PhysicalDisk* disk, std::byte* buffer, uint16_t& size, bool uncached);

// Fills `file` with a record read elsewhere; the file takes the buffer (a
// MemBlock) over. With `buildTable` the attribute table is built; when
// memory is too short for it the file is closed again (the buffer freed
// with it) and the result is ErrNoMemory.
NtfsResult InitFile(NtfsFile& file, NtfsVolume* volume, int32_t number, int32_t sourceSector, std::byte* record,
                    uint16_t recordSize, bool buildTable);
NtfsResult OpenFile(NtfsFile& file, NtfsVolume* volume, int32_t number);
// A deep copy; false (with `dest` empty) when memory is short.
bool CloneFile(NtfsFile& dest, const NtfsFile& source);
// Frees everything the file points to and empties it; a file without
// record buffer is left alone.
void CloseFile(NtfsFile& file);

// The attribute table.
// Inserts a descriptor (type, name, start VCN) in sort order; with `exact`
// an equal one already there is answered instead (`existed`). The new
// entry's other fields are the caller's to fill.
NtfsResult InsertAttr(NtfsFile& file, uint32_t type, Utf16Bytes name, int64_t startVcn, int& index, bool& existed,
                      bool exact);
// The first fragment of (type, name), or nil. An empty name finds an unnamed
// attribute.
NtfsAttr* FindAttr(NtfsFile& file, uint32_t type, Utf16Bytes name, int& index);
NtfsAttr* FindAndLoadAttr(NtfsFile& file, uint32_t type, Utf16Bytes name, int& index);
NtfsAttr* FindAttrById(NtfsFile& file, int32_t record, uint16_t attrId, int& index);
// The first fragment of the attribute that entry `index` belongs to; index
// moves to it. Nil when the entries there do not form an attribute.
NtfsAttr* FirstFragment(NtfsFile& file, int& index);
// Loads the attribute at `index` (a first fragment): copies of its records,
// all fragments chained, runs decoded.
NtfsResult LoadAttr(NtfsFile& file, int index);
void UnloadAttr(NtfsAttr& attr);
void FreeAttr(NtfsAttr& attr);
// Copies `count` entries from `source` (an attribute with its continuation
// entries) to `dest`, with their own name and record copies. False when
// memory is short; nothing is then left allocated.
bool CloneAttr(NtfsAttr* dest, const NtfsAttr* source);
// Fills sizes and placement from an attribute record.
NtfsResult SetAttrFromHeader(NtfsAttr& attr, std::span<const std::byte> record, uint16_t offset, uint16_t length);
// The name of a descriptor.
inline Utf16Bytes AttrNameOf(const NtfsAttr& attr) {
  return attr.Name ? Utf16Bytes(attr.Name, std::size_t(attr.NameLength) * 2) : Utf16Bytes();
}

// Resident values: `count` bytes at `offset` of the loaded value. A read
// outside the value copies what lies inside and zero-fills the rest.
NtfsResult ReadResidentValue(const NtfsFile& file, const NtfsAttr& attr, uint32_t offset, uint32_t count,
                             std::byte* dest);
NtfsResult WriteResidentValue(NtfsFile& file, NtfsAttr& attr, uint32_t offset, uint32_t count,
                              const std::byte* source);
// The FILE record that holds the descriptor, into `buffer` (the file's
// record size; of a record of another size, what fits).
NtfsResult ReadRecordOfAttr(NtfsFile& file, const NtfsAttr& attr, std::byte* buffer);
// The best $FILE_NAME (Win32 before POSIX before DOS); its value is left in
// `buffer` (at least 1024 bytes). Nil when the file has none.
NtfsAttr* ChooseFileName(NtfsVolume* volume, NtfsFile& file, std::byte* buffer);
// Copies `count` bytes to the request's buffer and advances it.
void CopyToRequest(IoRequest& request, const std::byte* source, uint32_t count);

// Internal steps of the table's building, for the tests.
NtfsResult AddRecordNumber(NtfsFile& file, int32_t number);
// Walks the list entries in `data`; `length` comes back as the bytes at the
// end that hold no whole entry (to be parsed with what follows them).
NtfsResult ParseAttributeList(NtfsFile& file, std::span<const std::byte> data, uint32_t& length);
// ErrNoMemory when memory ran short (the table is then incomplete and the
// file must not be used); damaged lists and records only leave attributes
// out.
// With `useList` false the table holds the base record's attributes only
// (what $MFT's handle can be built from before its extension records can be
// read).
NtfsResult BuildAttrTable(NtfsFile& file, bool useList = true);
