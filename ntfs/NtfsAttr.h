// The descriptor of one attribute record of an open file, an element of the
// file's sorted attribute table (NtfsFile.h), and the decoded runs of a
// loaded non-resident fragment.
#pragma once

#include <cstddef>
#include <cstdint>

// One run of a fragment: VCNs Vcn .. next run's Vcn - 1 map to clusters
// from Lcn on, or to none (RunSparse, RunUnmapped). A fragment's runs end
// with an entry that holds only the VCN after its last run.
struct CachedRun {
  int64_t Vcn = 0;
  int64_t Lcn = 0;
};
// A hole of a sparse or compressed attribute: reads as zeros.
inline constexpr int64_t RunSparse = -1;
// VCNs that a fragment claims but whose mapping pairs end (or break) before
// them: no data is known there.
inline constexpr int64_t RunUnmapped = -2;

// Descriptor states.
inline constexpr uint8_t AttrUnloaded = 0;
inline constexpr uint8_t AttrLoaded = 1;
inline constexpr uint8_t AttrChanged = 2;  // set by the write engine, cleared when flushed

struct NtfsAttr {
  uint32_t Type = 0;
  // UTF-16LE name (a MemBlock) or nil. The fragments of one attribute share
  // the first fragment's copy, which only the first fragment frees.
  std::byte* Name = nullptr;
  uint8_t NameLength = 0;       // UTF-16 units
  int32_t HoldingSector = -1;   // the file's source sector; -1 from an attribute list
  int32_t HoldingRecord = -1;   // MFT record holding the attribute record; -1 not placed
  uint16_t AttrId = 0;
  int64_t StartVcn = 0;
  uint8_t Continuation = 0;     // a later fragment of a non-resident attribute
  uint16_t FragmentCount = 0;   // on a first fragment: its fragments, itself included
  uint16_t LastLoadError = 0;   // NtfsResult of the last failed load
  uint8_t State = AttrUnloaded;
  uint64_t DataSize = 0;
  uint64_t AllocatedSize = 0;
  uint64_t InitializedSize = 0;
  uint8_t NonResident = 0;
  uint16_t Flags = 0;           // attribute flags: 1 compressed, 0x4000 encrypted, 0x8000 sparse
  uint16_t Indexed = 0;         // resident attributes
  uint32_t CompressionUnit = 0; // log2 of clusters per compression unit, 0 none
  // A copy of this fragment's attribute record while loaded (a MemBlock).
  std::byte* RecordCopy = nullptr;
  uint16_t OffsetInRecord = 0;  // of the attribute record in its FILE record; 0 not placed
  uint16_t LengthInRecord = 0;
  uint16_t FragmentsLoaded = 0; // on the first fragment
  uint16_t ValueOffset = 0;     // resident
  uint32_t TotalRuns = 0;       // non-resident, on the first fragment: runs over all fragments
  uint32_t RunsInFragment = 0;
  // This fragment's runs while loaded (a MemBlock of RunsInFragment + 1
  // entries), decoded once when the fragment is chained.
  CachedRun* Runs = nullptr;
};
