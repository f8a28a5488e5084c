// The two lookups the views and the object openers make backwards: where a
// name stands in a folder's index (its node and its ordinal there), and
// which file's attribute uses a cluster. Both show their progress on the
// message line and stop when Esc is pressed.
#pragma once

#include <cstdint>

#include "ntfs/Utf16Name.h"

struct NtfsFile;
struct NtfsVolume;

// Searches the folder's index for `name` (without regard to case, an exact
// match first). True when found: `nodeNumber` is 0 for the root, else the
// block's VCN / VCNs per block + 1; `ordinal` is the number of entries before
// it in that node. False when absent, on a damaged index or on Esc.
bool LocateNameInFolder(NtfsFile& folder, Utf16Bytes name, int32_t& nodeNumber, int32_t& ordinal);

// The base record number of the file whose attribute maps cluster `lcn`, or
// -1 ("Not found" on the message line). Clusters of the $MFT's own data give
// 0, with `holdingRecord` the MFT record stored at `sectorInVolume` (counted
// from the volume's first sector). Any other cluster is looked for only with
// `searchAll`, over every MFT record: a record in use answers at once, a
// free one only when no record in use maps the cluster (the lowest such).
// `holdingRecord` is the record that holds the attribute record and
// `attributeId` its id.
int32_t FindClusterOwner(NtfsVolume* volume, int64_t lcn, int64_t sectorInVolume, int32_t& holdingRecord,
                         uint16_t& attributeId, bool searchAll);
