// The stream part of an object descriptor for NTFS: an attribute of an open
// file read record by record through the mounted volume. The records are,
// by the attribute: the MFT records of $MFT's (or $MFTMirr's) data, the INDX
// blocks of an index allocation, the holding MFT record of a resident
// attribute, or the sectors of any other data. A folder index is seen as one
// sequence (RootFirst): record 0 is the MFT record holding the $INDEX_ROOT,
// records 1 and up are the INDX blocks of its $INDEX_ALLOCATION (the
// companion). In sector mode the records are the sectors of the stream's
// clusters as its runs lay them out.
//
// The object's sector space: the attribute's data (a resident value
// included), or for RootFirst the sectors of the MFT record followed by the
// companion's clusters. Record numbers, sizes and sectors are multiplied in
// 64 bits; a position that a 32-bit sector cannot hold is "no sector".
#pragma once

#include <cstdint>

#include "ntfs/NtfsFile.h"
#include "ntfsui/NtfsVolumeLocator.h"
#include "viewer/ObjectDescriptor.h"

struct NtfsVolume;
struct PhysicalDisk;

class NtfsStreamContext final : public StreamContext {
 public:
  // Takes `file` over: its fields are copied and the caller's copy is
  // emptied. The sizes and counts are the opener's to set.
  NtfsStreamContext(NtfsVolume* volume, PhysicalDisk* disk, NtfsFile& file, uint16_t attrIndex,
                    int16_t companionIndex);
  NtfsStreamContext(const NtfsStreamContext&) = delete;
  NtfsStreamContext& operator=(const NtfsStreamContext&) = delete;
  // Closes the file.
  ~NtfsStreamContext() override;

  StreamContext* Clone() const override;
  VolumeLocator* Volume() override;

  int32_t RecordCount() override;
  int32_t SizeInSectors() override;
  int32_t RecordSize(int32_t record) override;
  bool HasData() override;
  bool IsSectorMapped() override;
  bool RecordInUse(int32_t record) override;
  bool SectorMode() const override { return Fields.SectorMode; }
  void SetSectorMode(bool on) override { Fields.SectorMode = on; }

  ObjectPosition RecordToObjectSector(int32_t record, int32_t offset) override;
  void ObjectSectorToRecord(ObjectPosition position, int32_t& record, int32_t& offset) override;
  ObjectPosition RecordToPhysicalSector(int32_t record, int32_t offset) override;

  ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override;
  ObjectStatus ReadSector(ObjectPosition position, uint32_t count, uint8_t* dest, uint32_t& read) override;

  // The main attribute, and the companion (nil without one).
  NtfsAttr* Attr() const;
  NtfsAttr* Companion() const;
  // The disk's sector size, the bytes of the MFT record, and the sectors
  // the MFT record takes at the start of a RootFirst object.
  uint32_t SectorSize() const;
  uint32_t FileRecordSize() const { return Fields.File.RecordSize; }
  uint32_t RootSectors() const;

  // The stream's own fields. The main attribute and the companion are
  // entries of the file's attribute table kept by index: the table never
  // grows while a descriptor holds the file.
  struct StreamFields {
    NtfsVolume* Volume = nullptr;  // not owned; nil for a raw record read without a volume
    PhysicalDisk* Disk = nullptr;
    NtfsFile File;  // owned
    uint16_t AttrIndex = 0;
    int16_t CompanionIndex = -1;  // -1: none
    bool RootFirst = false;
    uint32_t RecordSize = 0;   // bytes per record
    uint32_t RecordCount = 0;  // records outside sector mode
    uint32_t SectorCount = 0;  // the object's size in sectors (RootFirst and sector mode)
    bool SectorMode = false;
  } Fields;

 private:
  // The disk place of a byte of the sector space of sector mode (and of a
  // RootFirst object): the MFT record's sectors, then the companion's.
  ObjectPosition MapObjectSector(int64_t sector, int64_t offset) const;
  // The value's first byte in its MFT record, for a resident main attribute.
  int64_t ValueStart() const;

  NtfsVolumeLocator locator_;
};

// The NTFS stream that `descriptor` holds, or nil.
NtfsStreamContext* NtfsStreamOf(const ObjectDescriptor& descriptor);

// The inner steps. Positions are (sector, byte offset) with the offset
// normalised by the callee; a mapped result is an absolute (disk sector,
// offset), sector -1 when the place is on no sector of the disk.
//
// count bytes of the attribute from stream position (sector, offset):
// raw through the runs (a non-resident attribute, whatever its data size),
// else the attribute's data with its sizes, holes and compression. read is
// the bytes transferred; the result is the engine's.
ObjectStatus ReadStreamRecord(NtfsFile& file, PhysicalDisk* disk, NtfsVolume* volume, NtfsAttr& attr,
                              int64_t sector, int64_t offset, uint8_t* dest, uint32_t count, bool raw,
                              uint32_t& read);
// A stream position of an attribute on the disk. A resident attribute's
// positions count from the start of its holding MFT record.
ObjectPosition MapStreamPosition(PhysicalDisk* disk, NtfsVolume* volume, const NtfsFile& file,
                                 const NtfsAttr& attr, int64_t sector, int64_t offset);
// A position of a non-resident attribute through its runs, with the
// volume's own sector and cluster sizes.
ObjectPosition MapNonResidentPosition(const NtfsVolume* volume, const NtfsAttr& attr, int64_t sector,
                                      int64_t offset);
