// Name position and cluster owner lookups.
#include "ntfs/ReverseLookups.h"

#include <algorithm>

#include "core/Events.h"
#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"

namespace {

// Takes one key event from the queue without waiting; true for Esc. Other
// kinds of events stay queued for the main loop.
bool EscPressed() {
  Event event;
  return WaitEvent(event, EvKeyDown, false) && event.what == EvKeyDown && event.keyCode == KbEsc;
}

// Both counts are capped at INT32_MAX before narrowing, since a 64-bit block count cast straight
// to int32_t could turn negative.
int32_t Percent64(int64_t part, int64_t total) {
  return Percent(int32_t(std::min<int64_t>(part, INT32_MAX)), int32_t(std::min<int64_t>(total, INT32_MAX)));
}

// The progress line and the Esc key are served once per this many records, so a cancel takes
// effect at the next multiple of 64.
constexpr int32_t RecordsPerProgress = 64;

}  // namespace

bool LocateNameInFolder(NtfsFile& folder, Utf16Bytes name, int32_t& nodeNumber, int32_t& ordinal) {
  IndexCursor cursor;
  NtfsResult error = NtfsOk;
  if (!FindFirstEntry(cursor, folder, name, error)) return false;
  bool ended = false;
  // State 1 means the search has more index blocks to go through, and each FindNextEntry call
  // advances it. A failed step or Esc sets ended, so an Esc taken right after the step that found
  // the name still makes the lookup answer false.
  while (cursor.State == 1 && !ended) {
    ended = !FindNextEntry(cursor, error);
    ShowMessageLineF(" Index record: %11lu %ld%%  Press <ESC> to cancel",
                     FormatArgs()
                         .Push32(cursor.BlocksFinished)
                         .Push32(uint32_t(Percent64(cursor.BlocksFinished, cursor.BlockCount))));
    if (EscPressed()) ended = true;
  }
  const bool found = !ended && cursor.State == 0;
  if (found) {
    // NodeVcn -1 stands for the root node. Otherwise, with 4 VCNs per block, a node at VCN 8 gives
    // 8 / 4 + 1 = 3.
    nodeNumber = cursor.NodeVcn == -1 ? 0 : int32_t(std::min<int64_t>(cursor.NodeVcn / cursor.VcnsPerBlock + 1, INT32_MAX));
    // The ordinal is counted in the node bytes the cursor holds, so this comes before
    // FindCloseEntry.
    ordinal = int32_t(CountEntriesBefore(cursor.NodeVcn, cursor.NodeBytes(), cursor.EntryOffset));
  }
  FindCloseEntry(cursor);
  ShowMessageLine("");
  return found;
}

int32_t FindClusterOwner(NtfsVolume* v, int64_t lcn, int64_t sectorInVolume, int32_t& holdingRecord,
                         uint16_t& attributeId, bool searchAll) {
  holdingRecord = -1;
  attributeId = 0;
  int index = 0;
  const NtfsAttr* mftData = v && v->SystemFiles ? FindAndLoadAttr(*v->Mft(), AttrData, {}, index) : nullptr;
  // The zero checks protect the divisions and the modulo below. This return leaves the message
  // line as it was.
  if (!mftData || lcn < 0 || v->MftRecordSize == 0 || v->BytesPerSector == 0 || v->SectorsPerCluster == 0) return -1;

  int32_t owner = -1;
  const int64_t mftVcn = LcnToVcn(mftData, lcn);
  if (mftVcn != -1) {
    // A cluster of the $MFT: the record stored at the sector.
    const uint64_t recordSize = v->MftRecordSize, clusterBytes = v->BytesPerCluster;
    // Byte offset of the sector within its cluster; a negative sector number selects the cluster's
    // start.
    const uint64_t inCluster = uint64_t(sectorInVolume < 0 ? 0 : sectorInVolume % v->SectorsPerCluster) * v->BytesPerSector;
    // A record may span several clusters or share one. With 4096-byte records and 1024-byte
    // clusters, VCN 9 lies in record 9 / 4 = 2. With 1024-byte records, 4096-byte clusters and
    // 512-byte sectors, VCN 5 and the fourth sector of the cluster give 5 * 4 + 1536 / 1024 = 21.
    const uint64_t record = recordSize >= clusterBytes ? uint64_t(mftVcn) / (recordSize / clusterBytes)
                                                        : uint64_t(mftVcn) * (clusterBytes / recordSize) + inCluster / recordSize;
    holdingRecord = int32_t(std::min<uint64_t>(record, INT32_MAX));
    attributeId = mftData->AttrId;
    owner = 0;
  } else if (searchAll) {
    auto* buffer = static_cast<std::byte*>(MemAlloc(v->MftRecordSize));
    if (buffer) {
      const std::span<const std::byte> record(buffer, v->MftRecordSize);
      // The first free record that maps the cluster is kept apart from owner, so the scan goes on
      // looking for a record in use.
      int32_t freeOwner = -1, freeHolding = -1;
      uint16_t freeId = 0;
      int32_t counter = 0;
      for (int32_t r = 0; r < v->MftRecordCount && owner == -1; ++r) {
        // A record that cannot be read is passed over but still counts towards the progress
        // interval.
        if (ReadMftRecord(v, r, buffer) == NtfsOk) {
          const RecordBytes in(record);
          const bool inUse = (in.Get(FileRecordHeader::Flags) & FileRecordHeader::FlagInUse) != 0;
          // Once a free record has answered, only records in use can change it.
          if (inUse || freeOwner == -1) {
            for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
              const std::span<const std::byte> attr = walk.Record();
              if (attr.empty() || IsResident(attr) || MappingPairsLcnToVcn(attr, lcn) == NoCluster) continue;
              const int64_t base = int64_t(RecordNumberOf(in.Get(FileRecordHeader::BaseRecord)));
              // An extension record names its base record, which is the file reported: a match in
              // record 40 with base 30 returns 30 and sets holdingRecord to 40. A base of 0 means
              // the record is itself the base.
              const int32_t file = base != 0 ? int32_t(std::min<int64_t>(base, INT32_MAX)) : r;
              const auto id = uint16_t(RecordBytes(attr).Get(AttrHeader::AttrId));
              if (inUse) {
                owner = file;
                holdingRecord = r;
                attributeId = id;
                break;
              }
              freeOwner = file;
              freeHolding = r;
              freeId = id;
            }
          }
        }
        if (++counter == RecordsPerProgress) {
          counter = 0;
          ShowMessageLineF(" MFT record: %11ld %ld%%  Press <ESC> to cancel",
                           FormatArgs().Push32(uint32_t(r)).Push32(uint32_t(Percent64(int64_t(r) + 1, v->MftRecordCount))));
          if (EscPressed()) {
            // The scan is incomplete, so a free record's answer is dropped: a later record in use
            // might have mapped the cluster. An owner already found in this pass is kept.
            freeOwner = -1;
            break;
          }
        }
      }
      if (owner == -1 && freeOwner != -1) {
        owner = freeOwner;
        holdingRecord = freeHolding;
        attributeId = freeId;
      }
      MemFree(buffer);
    }
  }
  if (owner == -1) {
    holdingRecord = -1;
    attributeId = 0;
    ShowMessageLine("Not found");
  } else {
    ShowMessageLine("");
  }
  return owner;
}
