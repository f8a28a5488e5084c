// The object descriptor: what one object view shows and everything it needs
// to read it. An object is either a range of disk sectors or a stream of a
// file system; it is read record by record and has a sector space of its own
// numbered from 0. The descriptor carries the record buffer of the cursor
// record, the selection, the cursor and the kind of view that shows it.
//
// Ownership: a descriptor owns its record buffer and, for a stream, its
// stream context. It has exactly one owner at a time; it is handed over by
// plain copy (the giver then zero-fills its own copy) and freed once with
// FreeDescriptor. CopyDescriptor makes an independent copy.
#pragma once

#include <cstdint>

#include "core/MemBlock.h"
#include "viewer/VolumeLocator.h"

struct PhysicalDisk;
class StreamContext;

enum class ObjectKind : uint8_t {
  SectorRange = 0,
  Stream = 1,
};

// Which view class shows an object; 0 marks an empty (or handed-over) slot.
enum class ViewKind : uint8_t {
  None = 0,
  Hex = 5,
  Text = 6,
  PartitionTable = 7,
  FatBoot = 8,
  Fat32Boot = 9,
  Fat32BootCopy = 10,
  NtfsBoot = 11,
  NtfsBootCopy = 12,
  FatDirectory = 13,
  Fat12Table = 14,
  Fat16Table = 15,
  Fat32Table = 16,
  MftRecord = 17,
  NtfsDirectory = 18,
  AttributeList = 19,
  ClustersMap = 20,
};

// Result of the reads; the values are those of the file-system engines,
// whose own codes pass through unchanged.
using ObjectStatus = uint16_t;
constexpr ObjectStatus StatusOk = 0;
constexpr ObjectStatus StatusNoMemory = 0x8001;
constexpr ObjectStatus StatusNotMapped = 0x8004;  // the caller's buffer is zero-filled
constexpr ObjectStatus StatusReadError = 0x8005;  // read error or nothing to read

// A place in an object: (object sector, byte offset) or (record, byte
// offset), or an absolute (disk sector, byte offset); sector -1 for none.
struct ObjectPosition {
  int32_t Sector = 0;
  int32_t Offset = 0;
};

// The largest record that the views buffer (load, draw, count items from).
constexpr int32_t MaxBufferedRecord = 32768;

// The source of a sector range.
struct RangeContext {
  PhysicalDisk* RangeDisk = nullptr;
  VolumeLocator* RangeVolume = nullptr;  // the mounted volume the range belongs to, or nil
  int32_t FirstSector = 0;               // absolute
  int32_t SectorCount = 0;
};

// Plain data: copied by assignment, zero-filled by assigning {}.
struct ObjectDescriptor {
  uint32_t Capacity = 0;            // bytes of RecordBuffer
  uint8_t* RecordBuffer = nullptr;  // MemAlloc block, owned; may be nil
  ObjectStatus ReadStatus = 0;      // of the last record read into the buffer
  uint32_t RecordLength = 0;        // bytes valid in the buffer
  uint8_t Modified = 0;             // the buffer holds unsaved edits
  uint8_t Loaded = 0;               // the buffer holds the cursor record
  uint16_t DataStart = 0;           // the used part of the record in the buffer
  uint16_t DataEnd = 0;
  ObjectKind Kind = ObjectKind::SectorRange;
  PhysicalDisk* Disk = nullptr;  // not owned
  RangeContext Range;            // SectorRange
  StreamContext* Stream = nullptr;  // Stream: owned, closed by FreeDescriptor
  int32_t AnchorRecord = 0;  // the fixed end of a block selection
  int32_t AnchorOffset = 0;
  int32_t BlockBeginRecord = 0;  // the selected block, end exclusive
  int32_t BlockBeginOffset = 0;
  int32_t BlockEndRecord = 0;
  int32_t BlockEndOffset = 0;
  int32_t CursorRecord = 0;
  int32_t CursorOffset = 0;  // byte offset of the cursor item in its record
  int32_t CursorItem = 0;    // -1: derived from CursorOffset when a view is built
  ::ViewKind ViewKind = ::ViewKind::None;
};

// The source part of a Stream object: data of a file-system stream read
// through a mounted volume. Each program supplies its own (NTFS attributes,
// FAT chains); the descriptor owns it and sends every stream operation
// here. Records and positions are those of the object (see the functions
// of the same names below); arithmetic on record numbers and sizes must be
// done in 64 bits.
class StreamContext : public HeapObject {
 public:
  // Closes the stream (its open file, its run list).
  virtual ~StreamContext() = default;
  // An independent copy (its own open file or run list), or nil when that
  // cannot be made.
  virtual StreamContext* Clone() const = 0;
  // The volume for the record line, nil when none.
  virtual VolumeLocator* Volume() = 0;

  virtual int32_t RecordCount() = 0;
  virtual int32_t SizeInSectors() = 0;
  virtual int32_t RecordSize(int32_t record) = 0;
  virtual bool HasData() = 0;
  virtual bool IsSectorMapped() = 0;
  virtual bool RecordInUse(int32_t record) = 0;
  // Whether records are the sectors of the stream's clusters; a stream
  // that has no such mode ignores the switch.
  virtual bool SectorMode() const = 0;
  virtual void SetSectorMode(bool on) = 0;

  virtual ObjectPosition RecordToObjectSector(int32_t record, int32_t offset) = 0;
  virtual void ObjectSectorToRecord(ObjectPosition position, int32_t& record, int32_t& offset) = 0;
  virtual ObjectPosition RecordToPhysicalSector(int32_t record, int32_t offset) = 0;

  // One record into buffer (size bytes); dataStart/dataEnd bound its used
  // part and never exceed the bytes actually read.
  virtual ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                                  uint16_t& dataEnd) = 0;
  // count bytes from an object-sector position; read gets the bytes given.
  virtual ObjectStatus ReadSector(ObjectPosition position, uint32_t count, uint8_t* dest, uint32_t& read) = 0;
};

// (sector + offset / sectorSize, offset mod sectorSize) with a floor
// division, so that a negative offset moves back; sector -1 when the result
// does not fit in 32 bits or sectorSize is 0.
ObjectPosition NormalisePosition(int64_t sector, int64_t offset, uint32_t sectorSize);

// Zero-fills the descriptor, then: cursor item -1, kind and disk; a sector
// range over one sector at 0 with `volume` as its volume (a stream gets its
// context from its opener, which stores it in Stream); a record buffer of
// one sector (nil when memory is short; Capacity and RecordLength hold the
// sector size all the same).
void InitDescriptor(ObjectDescriptor& descriptor, VolumeLocator* volume, PhysicalDisk* disk, ObjectKind kind);
// Closes a stream context, frees the record buffer and zero-fills the whole
// record (so its ViewKind reads None).
void FreeDescriptor(ObjectDescriptor& descriptor);
// dst := an independent copy of src without a record buffer (capacity kept,
// nothing loaded); a stream context is cloned. dst must own nothing. False,
// with dst zero-filled, when the clone cannot be made.
bool CopyDescriptor(ObjectDescriptor& dst, const ObjectDescriptor& src);

int32_t ObjectRecordCount(const ObjectDescriptor& descriptor);
int32_t ObjectSizeInSectors(const ObjectDescriptor& descriptor);
int32_t ObjectRecordSize(const ObjectDescriptor& descriptor, int32_t record);
bool ObjectHasData(const ObjectDescriptor& descriptor);
bool ObjectIsSectorMapped(const ObjectDescriptor& descriptor);
bool ObjectRecordInUse(const ObjectDescriptor& descriptor, int32_t record);
// The mounted volume whose sectors and clusters the record lines show, or nil.
VolumeLocator* ObjectVolume(const ObjectDescriptor& descriptor);

ObjectPosition RecordToObjectSector(const ObjectDescriptor& descriptor, int32_t record, int32_t offset);
void ObjectSectorToRecord(const ObjectDescriptor& descriptor, ObjectPosition position, int32_t& record,
                          int32_t& offset);
// The absolute (disk sector, offset) of a byte, sector -1 when it has none.
ObjectPosition RecordToPhysicalSector(const ObjectDescriptor& descriptor, int32_t record, int32_t offset);

// One record into buffer (size bytes). The part of the buffer that nothing
// was read into is zero-filled; dataStart <= dataEnd <= size always.
ObjectStatus ReadObjectRecord(const ObjectDescriptor& descriptor, int32_t record, uint8_t* buffer,
                              uint16_t size, uint16_t& dataStart, uint16_t& dataEnd);
// count bytes of the object from an object-sector position.
ObjectStatus ReadObjectSector(const ObjectDescriptor& descriptor, ObjectPosition position, uint32_t count,
                              uint8_t* dest, uint32_t& read);
// The reader of a sector range: the count is cut at the range's end; a
// position at or beyond it reads nothing with status 0; dest nil only
// measures.
ObjectStatus ReadRangeRecord(const RangeContext& range, ObjectPosition position, uint8_t* dest, uint32_t count,
                             uint32_t& read);
// Whole sectors of a sector range from object sector `sector` on, as
// ReadRangeRecord reads them (cut at the range's end, a failed sector as
// zeros), but with ReadDiskSectors: in BIOS calls of many sectors past the
// sector cache, what a scan through the range wants.
ObjectStatus ReadRangeSectors(const RangeContext& range, int32_t sector, uint32_t sectors, uint8_t* dest,
                              uint32_t& read);
