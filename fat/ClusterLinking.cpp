// The linking walk and the owner of a cluster.
#include "fat/ClusterLinking.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "fat/ClusterLinkTable.h"
#include "fat/ClusterMarks.h"
#include "fat/FatDirEntry.h"
#include "fat/FatSectorCache.h"
#include "fat/FatTable.h"
#include "fat/FatVolume.h"
#include "fat/SectorRecognisers.h"

namespace {

using namespace FatDirEntryLayout;

// Ctrl+Break is looked at every so many folder slots and chain runs: each
// look is a service window of the machine.
constexpr uint32_t BreakCheckEvery = 64;
// Folders nested deeper than this are linked but not walked (the walk
// recurses once a level).
constexpr int MostFolderDepth = 1000;
constexpr int MostPath = 259;  // characters of the progress path
// A folder holds at most 65536 entries of 32 bytes.
constexpr uint64_t MostFolderBytes = 65536 * 32;

struct Linker {
  FatVolume& volume;
  ClusterLinkTable& table;
  ClusterMarks marks;
  char path[MostPath + 1] = "\\";
  int32_t pathLength = 1;
  int depth = 0;
  uint32_t steps = 0;
  bool stopped = false;
  int32_t deepFolders = 0;

  // True once Ctrl+Break was seen; the flag stays for every enclosing walk.
  bool Interrupted() {
    if (!stopped && ++steps % BreakCheckEvery == 0 && BreakPressed()) stopped = true;
    return stopped;
  }
};

int64_t MostFolderClusters(const FatVolume& v) {
  return v.BytesPerCluster ? int64_t((MostFolderBytes + v.BytesPerCluster - 1) / v.BytesPerCluster) : 1;
}

// The lowest cluster of [start, start + length) that the records from
// `first` on (the runs of the chain being linked) already hold; -1 when
// none does.
int64_t FirstInChain(ClusterLinkTable& table, int32_t first, int32_t start, int32_t length) {
  int64_t found = -1;
  const int64_t end = int64_t(start) + length;
  for (int32_t r = first; r < table.Count(); ++r) {
    const LinkRun run = table.ReadLinkRun(r);
    const int64_t lo = std::max<int64_t>(run.First, start);
    if (lo < std::min<int64_t>(int64_t(run.First) + run.Length, end) && (found < 0 || lo < found)) found = lo;
  }
  return found;
}

// Makes record `record` the last run of its chain; with `grow` clusters
// more (a chain continued contiguously to its file's size), marked too.
void EndChainAt(Linker& L, int32_t record, int64_t grow) {
  LinkRun run = L.table.ReadLinkRun(record);
  run.Owner |= LinkLastRun;
  if (grow > 0) {
    L.marks.Mark(int32_t(int64_t(run.First) + run.Length), grow);
    run.Length = int32_t(run.Length + grow);
  }
  L.table.WriteLinkRun(record, run);
}

// Stores the chain from `start` as consecutive records, the first owned by
// `holder` (a record number); the record of its first run, or -1 when
// nothing was stored. `expected` (clusters, 0 for a folder) cuts the chain
// after the run that passes it and continues a shorter chain contiguously
// up to it; a folder's chain is cut at `most` clusters. A run that comes
// back to a cluster of the chain ends the chain before that cluster.
int32_t LinkChain(Linker& L, int32_t start, uint32_t holder, int64_t expected, int64_t most) {
  FatVolume& v = L.volume;
  ClusterLinkTable& t = L.table;
  if (start < 2 || start > v.HighestCluster) return -1;
  const int32_t first = t.Count();
  int32_t previous = -1;
  uint32_t ordinal = 0;
  int64_t total = 0;
  int32_t c = start;
  // The clusters a run may grow by without passing the highest cluster.
  const auto room = [&](int64_t end) { return std::max<int64_t>(int64_t(v.HighestCluster) + 1 - end, 0); };
  for (;;) {
    if (ordinal > 0 && L.Interrupted()) {
      EndChainAt(L, previous, 0);
      return first;
    }
    int32_t next = c, cursor = -1;
    int32_t length = FatRunAt(v, next, cursor, 0, RunAllocated);
    bool last = next < 2 || next > v.HighestCluster || length <= 0;
    if (length <= 0) length = 1;
    // A folder's clusters are its own: it ends before any cluster linked
    // already. Other chains may share clusters (cross-linked files), but
    // none comes back to itself.
    const int64_t marked = L.marks.FirstMarked(c, length);
    if (marked >= 0) {
      const int64_t again = expected == 0 ? marked : ordinal > 0 ? FirstInChain(t, first, c, length) : -1;
      if (again >= 0) {
        last = true;
        length = int32_t(again - c);
      }
    }
    if (length == 0) {
      if (ordinal == 0) return -1;
      // The run before came straight back into the chain: it was the last.
      const LinkRun run = t.ReadLinkRun(previous);
      EndChainAt(L, previous, std::min(std::max<int64_t>(expected - total, 0), room(int64_t(run.First) + run.Length)));
      return first;
    }
    total += length;
    // A file's chain ends with the run that passes its size; a folder's
    // never passes the largest folder.
    if (expected > 0 ? total > expected : total >= most) last = true;
    if (expected == 0 && total > most) {
      length = int32_t(length - (total - most));
      total = most;
    }
    if (last && expected > total) {
      const int64_t grow = std::min(expected - total, room(int64_t(c) + length));
      length = int32_t(length + grow);
      total += grow;
    }
    uint32_t owner = ordinal == 0 ? (holder & LinkOwnerValue) | LinkFirstRun : ordinal;
    if (last) owner |= LinkLastRun;
    const int32_t record = t.AddLinkRun(c, length, owner);
    if (record < 0) {
      if (ordinal == 0) return -1;
      EndChainAt(L, previous, 0);
      return first;
    }
    L.marks.Mark(c, length);
    if (last) return first;
    previous = record;
    c = next;
    ++ordinal;
  }
}

void WalkFolder(Linker& L, int32_t folderRecord);

// Links one entry's chain and, for a folder, walks its entries.
void LinkDirectory(Linker& L, int32_t start, int32_t holder, uint8_t attributes, uint32_t size) {
  const FatVolume& v = L.volume;
  if (!(attributes & AttrFolder)) {
    const uint64_t bpc = v.BytesPerCluster ? v.BytesPerCluster : 1;
    LinkChain(L, start, uint32_t(holder), int64_t((uint64_t(size) + bpc - 1) / bpc), 0);
    return;
  }
  const int32_t record = LinkChain(L, start, uint32_t(holder), 0, MostFolderClusters(v));
  if (record >= 0) WalkFolder(L, record);
}

// Walks the entries of the folder whose runs start at record `folderRecord`.
void WalkFolder(Linker& L, int32_t folderRecord) {
  FatVolume& v = L.volume;
  ClusterLinkTable& t = L.table;
  if (L.depth >= MostFolderDepth) {
    ++L.deepFolders;
    return;
  }
  ++L.depth;
  const bool root = folderRecord == 0;
  const uint32_t bps = v.BytesPerSector;
  const uint32_t slotsPerSector = bps / Size;
  uint32_t counter = 0;    // slots passed that lie before the end mark
  uint64_t position = 0;   // bytes into the folder
  bool done = false;
  for (int32_t r = folderRecord; r < t.Count() && !done; ++r) {
    const LinkRun run = t.ReadLinkRun(r);
    if (r > folderRecord && (run.Owner & LinkFirstRun)) break;
    const bool rootRegion = run.First == 0;
    int64_t firstSector = 0, sectors = 0;
    if (rootRegion) {
      firstSector = v.RootSector;
      sectors = RootRegionSectors(v);
    } else {
      firstSector = FatClusterToSector(v, run.First);
      sectors = int64_t(run.Length) * v.SectorsPerCluster;
      if (firstSector < 0) break;
    }
    for (int64_t s = 0; s < sectors && !done; ++s, position += bps) {
      const int64_t sector = firstSector + s;
      if (sector > INT32_MAX) {
        done = true;
        break;
      }
      DiskStatus status = 0;
      const uint8_t* data = CachedSectorPtr(v.Disk, int32_t(sector), status);
      if (!data || status != 0) {
        // Passed over; the disk layer has shown its error.
        counter += slotsPerSector;
        continue;
      }
      // Past the folder's first cluster, a sector that is no folder sector,
      // or that starts another folder, ends it (as the folder reader has it).
      if (!rootRegion && position >= v.BytesPerCluster) {
        bool startsFolder = false;
        if (!IsDirectorySector(uint16_t(bps), std::span(data, bps), v.HighestCluster, &startsFolder, v.Type) ||
            startsFolder) {
          done = true;
          break;
        }
      }
      for (uint32_t slot = 0; slot < slotsPerSector; ++slot) {
        if (L.Interrupted()) {
          done = true;
          break;
        }
        const FatDirEntry e = FatDirEntry::From(std::span(data + slot * Size, Size));
        if (e.IsEnd()) {
          done = true;
          break;
        }
        const bool dotPlace = !root && counter < 2;
        const bool folder = e.Attributes() & AttrFolder;
        if (!dotPlace && !(e.Attributes() & AttrLabel) && !e.IsDeleted() && (folder || e.Size() != 0)) {
          const int32_t start = e.StartCluster(v.Type);
          if (!folder) {
            LinkDirectory(L, start, folderRecord, e.Attributes(), e.Size());
          } else if (start >= 2 && !L.marks.Any(start, 1)) {
            // A folder whose first cluster is linked already (the root, an
            // ancestor, any folder met before) is not walked again.
            char name[13];
            FormatShortName(std::span<const uint8_t, 11>(e.Bytes.data(), 11), name);
            const int32_t kept = L.pathLength;
            const auto n = int32_t(std::strlen(name));
            if (kept + 1 + n <= MostPath) {
              L.path[L.pathLength++] = '\\';
              std::memcpy(L.path + L.pathLength, name, std::size_t(n) + 1);
              L.pathLength += n;
            }
            ShowMessageLineF("%10ld %-.48S", FormatArgs().Push32(uint32_t(start)).PushText(L.path));
            LinkDirectory(L, start, folderRecord, e.Attributes(), e.Size());
            L.pathLength = kept;
            L.path[kept] = 0;
          }
          // The walk took other sectors through the cache.
          data = CachedSectorPtr(v.Disk, int32_t(sector), status);
          if (!data || status != 0) {
            counter += slotsPerSector - slot;
            break;
          }
        }
        ++counter;
        if (rootRegion && counter >= v.RootEntries) {
          done = true;
          break;
        }
      }
    }
    if (run.Owner & LinkLastRun) break;
  }
  --L.depth;
}

}  // namespace

LinkOutcome LinkVolume(FatVolume& v) {
  ShowMessageLine(nullptr);
  // A Ctrl+Break from before the walk is not meant for it.
  ClearBreakPressed();
  ClusterLinkTable* table = v.LinkTable;
  v.LinkTable = nullptr;
  if (table)
    table->Empty();
  else
    table = ClusterLinkTable::Init(v);
  if (!table) return LinkOutcome::NoTable;
  Linker L{v, *table};
  if (!L.marks.Prepare(v.HighestCluster)) {
    delete table;
    return LinkOutcome::NoTable;
  }
  if (v.Type == Fat32) {
    if (LinkChain(L, v.RootCluster, 0, 0, MostFolderClusters(v)) == 0) WalkFolder(L, 0);
  } else if (table->AddLinkRun(0, 1, LinkFirstRun | LinkLastRun) == 0) {
    WalkFolder(L, 0);
  }
  L.marks.Free();
  table->BuildLinkIndex();
  v.LinkTable = table;
  ShowMessageLine(nullptr);
  ClearBreakPressed();
  if (table->LostRuns() > 0) {
    ShowMessageLineF("Cluster link table full: %lu runs not linked", FormatArgs().Push32(uint32_t(table->LostRuns())));
  } else if (L.deepFolders > 0) {
    ShowMessageLineF("%lu folders deeper than %u levels not linked",
                     FormatArgs().Push32(uint32_t(L.deepFolders)).Push16(uint16_t(MostFolderDepth)));
  }
  return L.stopped ? LinkOutcome::Interrupted : LinkOutcome::Linked;
}

bool IsLinked(const FatVolume& v) { return v.LinkTable != nullptr; }

int32_t OwnerOfCluster(FatVolume& v, int32_t cluster, int32_t& cursor, int32_t& holder) {
  if (!v.LinkTable || cluster < 0 || cluster > v.HighestCluster) {
    cursor = holder = -1;
    return -1;
  }
  return v.LinkTable->FindLinkOwner(cluster, cursor, holder);
}
