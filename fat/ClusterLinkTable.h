// The table that links every cluster run of a volume to the chain and the
// folder entry that own it. Once a volume holds one, every chain query
// (FatRunAt) is answered from it instead of from the allocation table. The
// linker that builds it derives from this class.
#pragma once

#include <cstdint>

#include "core/MemBlock.h"

class ClusterLinkTable : public HeapObject {
 public:
  virtual ~ClusterLinkTable() = default;
  // The table's answer to FatRunAt, with its arguments: the run length
  // from `cluster` in `mode` (FatRunMode), at most `count` clusters;
  // `cluster` receives the value after the run as ReadFatRun gives it.
  // `cursor` is the record that holds the run, or -1 when the caller does
  // not know it; it is left on the record found.
  virtual int32_t QueryLinkRun(int32_t& cluster, int32_t& cursor, int32_t count, uint16_t mode) = 0;
};
