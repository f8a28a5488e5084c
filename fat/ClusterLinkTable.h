// The table that links every cluster run of a volume's live files and
// folders to the chain that holds it and to the folder whose entry starts
// that chain. It lives in extended memory (XMS): a record per run, in walk
// order, the runs of one chain always consecutive; and an index of the
// records ordered by first cluster. Once a volume holds one, every chain
// query (FatRunAt) is answered from it instead of from the allocation
// table, so chains read as they were linked; clusters that no linked run
// holds are still answered from the allocation table.
//
// Cluster numbers, lengths and owner values are 32-bit fields (28-bit
// clusters fit), and the table grows in extended memory as far as the
// driver gives: there is no fixed number of runs.
#pragma once

#include <cstdint>

#include "core/MemBlock.h"
#include "fat/XmsArray.h"

struct FatVolume;

// The owner word of a record: the first run of a chain carries
// LinkFirstRun and, as its value, the record of the first run of the
// folder whose entry starts the chain (record 0, the root, for the root
// itself); every later run carries its ordinal in the chain (1 for the
// second run), which is also the distance back to the chain's first
// record. The last run of a chain carries LinkLastRun.
inline constexpr uint32_t LinkFirstRun = 0x40000000;
inline constexpr uint32_t LinkLastRun = 0x80000000;
inline constexpr uint32_t LinkOwnerValue = 0x3FFFFFFF;

// The fields of a record, for ReadLinkField.
enum LinkField : uint16_t {
  LinkFirstCluster = 0,  // the run's first cluster (0: the FAT12/16 root region)
  LinkRunLength = 1,     // clusters
  LinkOwner = 2,         // the owner word
};

// One record as stored.
struct LinkRun {
  int32_t First = 0;
  int32_t Length = 0;
  uint32_t Owner = 0;
};

class ClusterLinkTable : public HeapObject {
 public:
  // A new empty table for `volume`, its first blocks of extended memory
  // allocated; nil without an XMS driver, when the driver refuses, or when
  // memory is short. The driver is looked for on every call until one is
  // found.
  static ClusterLinkTable* Init(FatVolume& volume);
  // A table with no extended memory, which stores nothing (for test
  // doubles that answer the queries themselves).
  ClusterLinkTable() = default;
  ClusterLinkTable(const ClusterLinkTable&) = delete;
  ClusterLinkTable& operator=(const ClusterLinkTable&) = delete;
  // Gives the extended memory back to the driver.
  virtual ~ClusterLinkTable();

  // The records stored, and the index entries that name them.
  int32_t Count() const { return count_; }
  // Drops every record; the extended memory stays for the next linking.
  void Empty();

  // Appends a record: the run (`first`, `length`) with its owner word. Its
  // record number, or -1 when the table cannot grow (the run is lost and
  // counted in LostRuns). The index takes the record at the next query.
  int32_t AddLinkRun(int32_t first, int32_t length, uint32_t owner);
  // Runs refused since the table was last emptied.
  int32_t LostRuns() const { return lost_; }
  // Rewrites record `record`; false outside 0 .. Count() - 1.
  bool WriteLinkRun(int32_t record, const LinkRun& run);

  // Record `record` (0 .. Count() - 1); zeros outside.
  LinkRun ReadLinkRun(int32_t record);
  uint32_t ReadLinkField(int32_t record, LinkField field);
  // The record at index position `position` (0 .. Count() - 1, ordered by
  // first cluster, equal first clusters by record); -1 outside.
  int32_t ReadLinkIndexEntry(int32_t position);
  // The first position whose run starts at or above `cluster` (Count()
  // when none does).
  int32_t LinkIndexLowerBound(int32_t cluster);
  // The last position whose run starts at or below `cluster`; 0 when every
  // run starts above it or the table holds at most one run.
  int32_t LinkIndexFloor(int32_t cluster);

  // The table's answer to FatRunAt, with its arguments (FatRunMode 0
  // decide, 1 allocated run, 2 free run); the count is at least 1 and does
  // not pass the highest cluster. `cursor` is the record that holds the
  // cluster, or -1 when the caller does not know it; a cluster is judged by
  // the cursor's run when it holds the cluster, else by the run with the
  // greatest first cluster not above it.
  // - In a linked run: mode 2 gives 0 with cluster -1; otherwise the rest
  //   of the run (not cut to the count), and `cluster` becomes the first
  //   cluster of the chain's next run with `cursor` on its record, or
  //   0FFFFFFFh after the chain's last run with `cursor` -1.
  // - In no linked run: the allocation table answers, as ReadFatRun does,
  //   for at most the clusters before the next linked run; `cursor` -1.
  virtual int32_t QueryLinkRun(int32_t& cluster, int32_t& cursor, int32_t count, uint16_t mode);

  // The first cluster of the chain whose linked run holds `cluster`, or -1
  // (cursor and holder -1 too) when no linked run holds it. `cursor` in:
  // the record that holds the cluster, or -1; out: the record of the first
  // run of the folder holding the chain's entry. `holder`: that folder's
  // first cluster (0 for the FAT12/16 root; the root cluster for the FAT32
  // root, which holds itself).
  int32_t FindLinkOwner(int32_t cluster, int32_t& cursor, int32_t& holder);

  // Builds the index of the records when they changed since it was last
  // built (queries build it themselves); false when a move failed.
  bool BuildLinkIndex();

  // Chains stored (first runs; the FAT12/16 root region is none) and the
  // data clusters their runs cover, each cluster once.
  int32_t ChainCount();
  int64_t LinkedClusters();

 private:
  // One index entry: a record's run and its number.
  struct IndexEntry {
    uint32_t First = 0;
    uint32_t Length = 0;
    uint32_t Record = 0;
  };
  // The index is built by writing the entries in record order, then
  // merge-sorting them in extended memory: sorted pieces of a conventional
  // buffer, then passes that merge pairs of pieces between the index and
  // the scratch array.
  bool SortIndex();
  bool Merge(const XmsArray& from, XmsArray& to, int64_t lo, int64_t mid, int64_t hi);
  IndexEntry ReadIndexEntry(int32_t position);
  // The record whose run holds `cluster`: the cursor's when it holds it,
  // else the index's floor; -1 when neither does, with `nextStart` the
  // first cluster of the lowest run above `cluster` (-1: none).
  int32_t RecordHolding(int32_t cluster, int32_t cursor, LinkRun& run, int64_t& nextStart);

  FatVolume* volume_ = nullptr;   // whose allocation table answers for unlinked clusters
  XmsArray records_{12, 131072};  // LinkRun records: first, length, owner (LE 32-bit)
  XmsArray index_{12, 131072};    // IndexEntry: first, length, record (LE 32-bit)
  XmsArray scratch_{12, 131072};  // the other half of each merge pass
  int32_t count_ = 0;
  int32_t lost_ = 0;
  bool indexed_ = true;           // the index names every record
};
