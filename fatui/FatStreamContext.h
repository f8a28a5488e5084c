// The stream part of an object descriptor for FAT: a file, a folder or the
// root folder of a mounted volume, read through the run list of its chain.
// Every record is one sector: record r is the object's sector r, the
// sectors of its clusters in chain order (the FAT12/16 root: the sectors of
// the fixed root region). A folder has as many records as its chain has
// sectors; so has a file, so that the slack after its end can be seen, but
// its data end with its size: records past the size read with a used part
// of 0 bytes, and the object's size in sectors (what the recovery copies)
// is the size taken up to whole sectors.
//
// The shared descriptor routines (InitDescriptor, CopyDescriptor,
// FreeDescriptor, ObjectRecordCount, ReadObjectRecord, RecordToPhysicalSector
// and the rest) serve FAT objects through this context: a copy gets its own
// run list, freeing closes it.
#pragma once

#include <cstdint>

#include "fat/FatDirEntry.h"
#include "fat/RunList.h"
#include "fatui/FatVolumeLocator.h"
#include "viewer/ObjectDescriptor.h"

struct FatVolume;
struct PhysicalDisk;

// The longest name an object keeps, its NUL included.
inline constexpr int FatObjectNameSize = 260;

class FatStreamContext final : public StreamContext {
 public:
  explicit FatStreamContext(FatVolume* volume);
  FatStreamContext(const FatStreamContext&) = delete;
  FatStreamContext& operator=(const FatStreamContext&) = delete;
  // Frees the run list.
  ~FatStreamContext() override = default;

  StreamContext* Clone() const override;
  VolumeLocator* Volume() override;

  // The length in sectors.
  int32_t RecordCount() override;
  // A folder: its length; a file: its size in whole sectors.
  int32_t SizeInSectors() override;
  int32_t RecordSize(int32_t record) override;
  bool HasData() override;
  // Records are disk sectors, so they can be edited and saved in place.
  bool IsSectorMapped() override { return true; }
  bool RecordInUse(int32_t) override { return true; }
  // Always: the records are the sectors of the chain; the switch is ignored.
  bool SectorMode() const override { return true; }
  void SetSectorMode(bool) override {}

  // Records are object sectors: both conversions give the position back.
  ObjectPosition RecordToObjectSector(int32_t record, int32_t offset) override;
  void ObjectSectorToRecord(ObjectPosition position, int32_t& record, int32_t& offset) override;
  ObjectPosition RecordToPhysicalSector(int32_t record, int32_t offset) override;

  // The whole sector from the chain, the slack after a file's end
  // included; the used part ends with the file's size.
  ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override;
  // FatReadStreamRecord at the position's byte.
  ObjectStatus ReadSector(ObjectPosition position, uint32_t count, uint8_t* dest, uint32_t& read) override;

  // Attribute bit 10h of the entry copy.
  bool IsFolder() const;
  // The volume's bytes per sector, 0 without a volume.
  uint32_t BytesPerSector() const;

  struct StreamFields {
    // The long or 8.3 name of the object's entry, code page 866; empty when
    // none was given.
    char Name[FatObjectNameSize] = {};
    FatVolume* Volume = nullptr;  // not owned
    // 0 for the root folder (the FAT12/16 root region, or the FAT32 root
    // cluster).
    int32_t FirstCluster = 0;
    int32_t ParentCluster = -1;  // the first cluster of the parent folder: -1 unset, 0 the root
    FatDirEntry Entry;           // a copy; the root's has only attribute 10h
    // The FAT12/16 root region's sectors, otherwise the run list's
    // clusters times sectors per cluster.
    int32_t LengthInSectors = 0;
  } Fields;
  RunList Runs;  // of the chain, owned

 private:
  FatVolumeLocator locator_;
};

// The FAT stream that `descriptor` holds, or nil.
FatStreamContext* FatStreamOf(const ObjectDescriptor& descriptor);
// The mounted volume an object belongs to: a stream's, or the volume of the
// published locator that a sector range links to; nil for none.
FatVolume* FatVolumeOf(const ObjectDescriptor& descriptor);

// InitDescriptor for the FAT edition: a sector range of one sector at 0
// linked to the published locator of `volume` (nil for none), or a stream
// over `volume` with an empty chain (no records), its parent unset. False,
// with the descriptor zero-filled, when the stream context cannot be had.
bool FatInitDescriptor(ObjectDescriptor& descriptor, FatVolume* volume, PhysicalDisk* disk, ObjectKind kind);

// The inner steps. A position (record, byte offset) is normalised first (a
// negative offset moves back); a mapped result is an absolute (disk sector,
// offset), sector -1 when the place lies outside the chain, in a hole, or
// there is no volume.
ObjectPosition FatMapStreamPosition(const FatVolume* volume, const RunList& runs, int64_t record, int64_t offset);
// count bytes of the object from byte `byteOffset` into buffer. A folder
// gives what its chain holds (`valid`, the bytes that came back); a file
// gives nothing at or past its size, and otherwise up to its size: the
// bytes the chain lacks there are zeros with 8004h. What lies past `valid`
// in the buffer is zeros.
ObjectStatus FatReadStreamRecord(FatStreamContext& context, uint64_t byteOffset, uint8_t* buffer, uint32_t count,
                                 uint32_t& valid);
