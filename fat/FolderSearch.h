// Finding, in a folder, the entry whose chain starts at a given cluster.
#pragma once

#include <cstdint>

struct FatVolume;
struct FatDirEntry;
class RunList;

// The index of the 32-byte slot (from the start of the folder) of the entry
// whose start cluster is `cluster`, its entry copied to `*entry` when that
// is given; -1 when there is none (and for cluster 0). A live entry wins
// over a deleted one wherever it stands; of deleted ones the first counts.
// Labels, long-name pieces and "." entries are passed over; the end mark
// ends the search; a sector that cannot be read is skipped, its slots still
// counted. The folder's sectors come from the sector cache.
int32_t FindEntryOfCluster(FatVolume& volume, const RunList& folder, int32_t cluster, FatDirEntry* entry);
