// Linking a mounted FAT volume: the walk from the root that stores every
// cluster run of every live file and folder in the volume's cluster link
// table, and the question of which chain owns a cluster.
#pragma once

#include <cstdint>

struct FatVolume;

enum class LinkOutcome : uint8_t {
  Linked,       // the whole volume was walked; the table is attached
  Interrupted,  // Ctrl+Break stopped the walk; what was stored is attached
  NoTable,      // no extended memory (no driver, or refused): the volume is not linked
};

// Builds the volume's cluster link table by walking its folders from the
// root, or rebuilds it in place (the old runs dropped, its extended memory
// reused). While the walk runs the volume has no table, so chains come
// from the allocation table. The walk shows its progress on the message
// line and stops on Ctrl+Break (BreakPressed, cleared at its start and its
// end). A folder entry that leads to a folder already walked (an ancestor,
// the root, or any folder met before) adds nothing; a chain that comes back
// to itself keeps each of its clusters once. Runs that the table could not
// take are reported on the message line at the end.
LinkOutcome LinkVolume(FatVolume& volume);

// Whether the volume holds a cluster link table.
bool IsLinked(const FatVolume& volume);

// The first cluster of the chain that owns `cluster` in the volume's link
// table, with `holder` the first cluster of the folder that holds the
// chain's entry (0 for the FAT12/16 root; the FAT32 root holds itself, so
// its clusters give the root cluster twice). `cursor` in: the record that
// holds the cluster, or -1 (pass -1 unless you know it); out: the record of
// the holding folder's first run. -1, with cursor and holder -1, when no
// linked chain holds the cluster (free, deleted, lost, bad) or the volume
// is not linked.
int32_t OwnerOfCluster(FatVolume& volume, int32_t cluster, int32_t& cursor, int32_t& holder);
